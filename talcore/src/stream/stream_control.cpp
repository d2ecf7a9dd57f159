// Stream start and stop.
#include "stream/stream_control.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "controls/video_mode.h"
#include "iris/illum_control.h"
#include "stream/frame_ring.h"
#include "talcore.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

constexpr uint16_t kCompressionOn = 16;

// Every byte count of a stream lives in the library's 32-bit fields and the caller's 32-bit
// capacity. The window's sides reach the camera's own maxima, so sizes are worked out in 64
// bits and a window whose buffers would not fit is refused before anything is allocated.
constexpr int64_t kLargestBuffer = INT32_MAX;

// The byte counts of every buffer a stream start sizes.
struct StreamSizes {
  int64_t transfer, decode, gray, output, rotate;

  bool Fit() const {
    for (const int64_t bytes : {transfer, decode, gray, output, rotate}) {
      if (bytes > kLargestBuffer) return false;
    }
    return true;
  }
};

StreamSizes SizesFor(const DeviceState& state, const ChannelConfig& c, bool compressed) {
  const int64_t w = c.WindowWidth, h = c.WindowHeight;
  const bool quarterTurn = state.RotationAngle == 90 || state.RotationAngle == 270;
  const int64_t output = OutputImageSizeFor(c.Format, w, h, state.OutputImageSize);
  return {.transfer = TransferBytesFor(compressed, state.FrameWidth, state.FrameHeight),
          .decode = c.CompressedTx == 1 ? w * h * 2 : 0,
          .gray = w * h,
          .output = output,
          .rotate = quarterTurn ? output : 0};
}

// A size of 0 needs no buffer.
bool Allocate(uint8_t*& buffer, int32_t& size, int64_t bytes) {
  delete[] buffer;
  buffer = nullptr;
  size = 0;
  if (bytes == 0) return true;
  buffer = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
  if (buffer) size = static_cast<int32_t>(bytes);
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

int64_t OutputImageSizeFor(uint16_t format, int64_t width, int64_t height, int64_t previous) {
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

int64_t TransferBytesFor(bool compressed, int64_t width, int64_t height) {
  if (!compressed) return width * height * 2;
  // The scan codes whole blocks whatever the window, so a tiny window's frame is mostly
  // headers and tables (a 16-bit quantisation table pair and all come to 377 bytes). Three
  // bytes a pixel of the blocks, half as much again as the frame sent raw, holds the scan of
  // any picture the camera's quantisation passes. Rounded up alike both ways, the room does
  // not depend on whether the frame comes quarter-turned.
  return static_cast<int64_t>(OC_MAX_COMPRESSED_FRAME_BYTES(width, height));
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
  const StreamSizes sizes = SizesFor(state, c, compressed);
  if (!sizes.Fit()) return FailStart(state);
  WriteRegister(state, REG_COMPRESSION, compressed ? kCompressionOn : 0);
  const auto transferBytes = static_cast<uint32_t>(sizes.transfer);
  if (StartRing(state, mode, transferBytes) != 0) return FailStart(state);

  if (!Allocate(state.DecodeBuffer, state.DecodeBufferSize, sizes.decode) ||
      !Allocate(state.GrayBuffer, state.GrayBufferSize, sizes.gray) ||
      !Allocate(state.RotateBuffer, state.RotateBufferSize, sizes.rotate)) {
    return FailStart(state);
  }
  state.OutputImageSize = static_cast<int32_t>(sizes.output);
  state.Stream = {.Mode = mode,
                  .Channel = state.SelectedChannel,
                  .Format = c.Format,
                  .CompressedTx = c.CompressedTx,
                  .Width = c.WindowWidth,
                  .Height = c.WindowHeight,
                  .TransferBytes = transferBytes};
  if (state.SelectedChannel == kIrisChannel) IllumControlReset(state);
  return OC_SUCCESS;
}

}  // namespace talcore
