// The per-call image pipeline: take the newest frame, bring it into the output format
// (copy, JPEG framing, conversion, rotation) straight into the caller's buffer, repair known
// defective pixels on the way, give the frame back.
#include "stream/get_image.h"

#include <cstring>
#include <mutex>

#include "controls/defect_list.h"
#include "image/jfif_header.h"
#include "image/jpeg_decoder.h"
#include "image/jpeg_lock.h"
#include "image/pixel_convert.h"
#include "image/rotation.h"
#include "iris/defect_correction.h"
#include "iris/iris_preview.h"
#include "stream/frame_ring.h"
#include "talcore.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

constexpr uint16_t kAutomaticLed = 8;
constexpr int kFocusTolerance = 12;
constexpr uint16_t kLedRed = 0x100, kLedGreen = 0x200, kLedBlue = 0x400;
constexpr uint8_t kJpegMarkerByte = 0xFF, kJpegEndOfImage = 0xD9;
// Black in the camera's YUYV: no light, neutral colour.
constexpr uint8_t kBlackLuma = 0, kNeutralChroma = 128;

using Converter = void (*)(uint8_t*, int32_t, int32_t, const uint8_t*);

Converter ConverterFor(uint16_t format) {
  switch (format) {
    case OC_FORMAT_RGB24:
      return ConvertYuyvToBgr24;
    case OC_FORMAT_RGB565:
      return ConvertYuyvToRgb565;
    case OC_FORMAT_RGB8:
      return ConvertYuyvToGray8;
  }
  return nullptr;
}

// Whether the decoder's picture is the running stream's: the window, or the window transposed
// when the camera sends quarter-turned frames. Another size (a frame from before a mode
// change, a corrupt header) is refused rather than clipped, so the decode can never write past
// DecodeBuffer or, for the YUYV layouts, past the caller's buffer, which holds the window's
// bytes.
bool DecodesToWindow(const DeviceState& state) {
  const StreamSetup& s = state.Stream;
  const bool quarterTurn = state.RotationAngle == 90 || state.RotationAngle == 270;
  const int32_t width = quarterTurn ? s.Height : s.Width;
  const int32_t height = quarterTurn ? s.Width : s.Height;
  const JpegDecoder& d = *state.Jpeg;
  return d.ImageWidth == width && d.ImageHeight == height &&
         d.OutputImageBytes <= state.DecodeBufferSize;
}

// A compressed frame ends with its end-of-image marker. One that fills the whole transfer
// without it went on past the buffer and was cut there: it is never handed out as a picture.
bool CutByTheBuffer(const StreamSetup& s, const Frame& frame) {
  const bool ended = frame.bytes >= 2 && frame.data[frame.bytes - 2] == kJpegMarkerByte &&
                     frame.data[frame.bytes - 1] == kJpegEndOfImage;
  return frame.bytes >= s.TransferBytes && !ended;
}

// A raw frame shorter than its window (the window is larger than the source, or the transfer
// ended early) leaves the rest of the slot holding an earlier frame's bytes, or none written
// at all. That part is made black before the frame is converted, so no byte of the picture
// comes from anywhere but this frame.
void BlackenMissing(const Frame& frame, uint64_t windowBytes) {
  for (uint64_t i = frame.bytes; i < windowBytes; ++i) {
    frame.data[i] = i % 2 == 0 ? kBlackLuma : kNeutralChroma;
  }
}

// Produces the output from a borrowed frame; the caller releases the frame.
int Produce(DeviceState& state, const Frame& frame, uint8_t* buffer, uint32_t capacity,
            uint32_t* imageBytes) {
  const StreamSetup& s = state.Stream;
  const uint16_t format = s.Format;
  const bool yuyvLayout = format == OC_FORMAT_YUYV || format == OC_FORMAT_RAW;
  const bool passThrough = (yuyvLayout && s.CompressedTx == 0) || format == OC_FORMAT_MJPG;
  const bool compressed =
      format == OC_FORMAT_MJPG || format == OC_FORMAT_JPEG || s.CompressedTx == 1;
  const uint64_t windowBytes = uint64_t{s.Width} * s.Height * 2;
  uint8_t* image = frame.data;

  if (compressed && CutByTheBuffer(s, frame)) return OC_ERROR;
  if (passThrough) {
    if (capacity < frame.bytes) return OC_ERR_BUFFER;
    std::memcpy(buffer, frame.data, frame.bytes);
    *imageBytes = frame.bytes;
    image = buffer;
  } else if (format == OC_FORMAT_JPEG) {
    if (frame.bytes < static_cast<uint32_t>(kCompressedFrameSkipBytes) ||
        capacity < frame.bytes + kJfifGrowthBytes) {
      return OC_ERR_BUFFER;
    }
    std::memcpy(buffer, kJfifHeader.data(), kJfifHeaderBytes);
    std::memcpy(buffer + kJfifHeaderBytes, frame.data + kCompressedFrameSkipBytes,
                frame.bytes - kCompressedFrameSkipBytes);
    *imageBytes = frame.bytes + kJfifGrowthBytes;
    return OC_SUCCESS;
  } else if (s.CompressedTx == 1) {
    const std::unique_lock<std::timed_mutex> lock = LockJpegDecoder(*state.JpegLock);
    if (!lock.owns_lock()) return OC_ERROR;
    int32_t width = 0, height = 0;
    // A frame the decoder refuses (a corrupt transfer, or one still in flight from before the
    // stream was restarted with compression on) is failed like a transfer, not decoded.
    if (ParseJpegHeaders(state.Jpeg, frame.data, static_cast<int32_t>(frame.bytes), &width,
                         &height) != 0 ||
        !DecodesToWindow(state)) {
      return OC_ERROR;
    }
    // Raw frames sent compressed come out decoded, like YUYV: a raw picture is the camera's
    // YUYV, and reporting bytes that were never written would hand the caller garbage.
    const uint32_t decodedBytes = static_cast<uint32_t>(state.Jpeg->OutputImageBytes);
    image = state.DecodeBuffer;
    if (yuyvLayout) {
      if (capacity < decodedBytes) return OC_ERR_BUFFER;
      image = buffer;
    }
    DecodeJpegImage(state.Jpeg, image);
    *imageBytes = yuyvLayout ? decodedBytes : static_cast<uint32_t>(state.OutputImageSize);
  } else {
    BlackenMissing(frame, windowBytes);
    *imageBytes = static_cast<uint32_t>(state.OutputImageSize);
  }

  // Listed defects are window positions: a frame shorter than the window (the camera clipped
  // it to a smaller source) has no pixel at most of them, so it is left as it came.
  if (format != OC_FORMAT_MJPG && s.CompressedTx == 0 && frame.bytes == windowBytes &&
      state.Channel().DefectivePixelCorrection != 0) {
    LoadDefectList(state);
    CorrectDefects(state.Channel(), image);
  }

  if (const Converter convert = ConverterFor(format)) {
    if (capacity < static_cast<uint32_t>(state.OutputImageSize)) return OC_ERR_BUFFER;
    if (state.RotationAngle == 90 || state.RotationAngle == 270) {
      // The camera sent the frame transposed: convert at its own shape, then turn it back.
      convert(state.RotateBuffer, s.Height, s.Width, image);
      RotateQuarterTurn(state, buffer);
    } else {
      convert(buffer, s.Width, s.Height, image);
    }
  }
  // The iris preview is analysed on an 8-bit picture: the output itself in format 6, else a
  // grey copy taken here, while the frame is still borrowed.
  if (IsIrisPreview(state) && format != OC_FORMAT_RGB8) {
    ConvertYuyvToGray8(state.GrayBuffer, s.Width, s.Height, image);
  }
  return OC_SUCCESS;
}

void SteerFaceLed(DeviceState& state) {
  uint16_t distance = 0;
  ReadRegister(state, REG_DISTANCE, &distance);
  WriteRegister(state, REG_RGB_LED, FaceLedColour(distance, state.NominalDistance));
}

}  // namespace

uint16_t FaceLedColour(int distance, int nominal) {
  if (distance < nominal - kFocusTolerance) return kLedRed;
  if (distance > nominal + kFocusTolerance) return kLedBlue;
  return kLedGreen;
}

int GetImage(DeviceState& state, uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes) {
  ChannelConfig& c = state.Channel();
  if (c.Capture == 0) return OC_ERR_STATE;
  if (!buffer || !imageBytes) return OC_ERROR;
  // The ring holds another channel's frames (this channel's own start failed after the other
  // one's stream was left running): they have that channel's geometry, not this one's.
  if (state.Stream.Mode != 0 && state.Stream.Channel != state.SelectedChannel) {
    return OC_ERR_STATE;
  }
  Frame frame{};
  if (TakeFrame(state, &frame) != 0) return OC_ERROR;
  uint32_t bytes = 0;
  const int status = Produce(state, frame, buffer, capacity, &bytes);
  ReleaseFrame(state, frame.data);
  if (status != OC_SUCCESS) return status;

  if (IsIrisPreview(state)) {
    AnalyseIrisPreview(state, state.Stream.Format == OC_FORMAT_RGB8 ? buffer : state.GrayBuffer,
                       buffer);
  }

  if (state.Stream.Channel == kFaceChannel && state.Stream.Mode == 1 && c.RgbLed == kAutomaticLed) {
    SteerFaceLed(state);
  }
  *imageBytes = bytes;
  state.LastFrameBytes = frame.bytes;
  return OC_SUCCESS;
}

}  // namespace talcore
