// Stream start and stop.
#include "stream/stream_control.h"

#include <new>

#include "controls/video_mode.h"
#include "iris/illum_control.h"
#include "stream/frame_ring.h"
#include "talcore.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

constexpr uint16_t kCompressionOn = 16;

bool Allocate(uint8_t*& buffer, int32_t& size, int32_t bytes) {
  delete[] buffer;
  buffer = new (std::nothrow) uint8_t[bytes];
  size = buffer ? bytes : 0;
  return buffer != nullptr;
}

int FailStart(DeviceState& state) {
  StopRing(state);
  FreeImageBuffers(state);
  return OC_ERROR;
}

}  // namespace

bool SendsCompressed(const ChannelConfig& c) {
  return c.Format == OC_FORMAT_MJPG || c.Format == OC_FORMAT_JPEG || c.CompressedTx == 1;
}

int32_t OutputImageSizeFor(uint16_t format, int32_t width, int32_t height, int32_t previous) {
  switch (format) {
    case OC_FORMAT_RGB24:
      return width * height * 3;
    case OC_FORMAT_RGB565:
    case OC_FORMAT_YUYV:
      return width * height * 2;
    case OC_FORMAT_RGB8:
      return width * height;
    case OC_FORMAT_MJPG:
    case OC_FORMAT_JPEG:
      return 0;
  }
  return previous;
}

int SetStreamMode(DeviceState& state, uint16_t mode) {
  ChannelConfig& c = state.Channel();
  c.Capture = mode;
  if (mode == 0) {
    StopStream(state);
    return OC_SUCCESS;
  }
  ProgramStreamWindow(state);

  if (!state.Ring || state.Ring->mode != RING_IDLE) return FailStart(state);
  const bool compressed = SendsCompressed(c);
  WriteRegister(state, REG_COMPRESSION, compressed ? kCompressionOn : 0);
  const uint32_t transferSize =
      static_cast<uint32_t>(state.FrameWidth) * state.FrameHeight * (compressed ? 3 : 2);
  if (StartRing(state, mode, transferSize) != 0) return FailStart(state);

  const int32_t w = c.WindowWidth, h = c.WindowHeight;
  if (c.CompressedTx == 1 && !Allocate(state.DecodeBuffer, state.DecodeBufferSize, w * h * 2)) {
    return FailStart(state);
  }
  if (!Allocate(state.GrayBuffer, state.GrayBufferSize, w * h)) return FailStart(state);
  state.OutputImageSize = OutputImageSizeFor(c.Format, w, h, state.OutputImageSize);
  const bool quarterTurn = state.RotationAngle == 90 || state.RotationAngle == 270;
  if (quarterTurn && state.OutputImageSize != 0 &&
      !Allocate(state.RotateBuffer, state.RotateBufferSize, state.OutputImageSize)) {
    return FailStart(state);
  }
  state.Stream = {.Mode = mode,
                  .Channel = state.SelectedChannel,
                  .Format = c.Format,
                  .CompressedTx = c.CompressedTx,
                  .Width = c.WindowWidth,
                  .Height = c.WindowHeight};
  if (state.SelectedChannel == kIrisChannel) IllumControlReset(state);
  return OC_SUCCESS;
}

}  // namespace talcore
