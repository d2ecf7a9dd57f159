// The per-call image pipeline: take the newest frame, bring it into the output format
// (copy, JPEG framing, conversion, rotation) straight into the caller's buffer, repair known
// defective pixels on the way, give the frame back.
#include "stream/get_image.h"

#include <cstring>

#include "image/jfif_header.h"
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

// Produces the output from a borrowed frame; the caller releases the frame.
int Produce(DeviceState& state, const Frame& frame, uint8_t* buffer, uint32_t capacity,
            uint32_t* imageBytes) {
  const ChannelConfig& c = state.Channel();
  const uint16_t format = c.Format;
  const bool passThrough =
      ((format == OC_FORMAT_YUYV || format == OC_FORMAT_RAW) && c.CompressedTx == 0) ||
      format == OC_FORMAT_MJPG;
  uint8_t* image = frame.data;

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
  } else if (c.CompressedTx == 1) {
    // Compressed transfer needs the JPEG decoder, which this build does not carry yet.
    return OC_ERROR;
  } else {
    *imageBytes = static_cast<uint32_t>(state.OutputImageSize);
  }

  if (format != OC_FORMAT_MJPG && c.CompressedTx == 0 && c.DefectivePixelCorrection != 0) {
    CorrectDefects(c, image);
  }

  if (const Converter convert = ConverterFor(format)) {
    if (capacity < static_cast<uint32_t>(state.OutputImageSize)) return OC_ERR_BUFFER;
    if (state.RotationAngle == 90 || state.RotationAngle == 270) {
      // The camera sent the frame transposed: convert at its own shape, then turn it back.
      convert(state.RotateBuffer, c.WindowHeight, c.WindowWidth, image);
      RotateQuarterTurn(state, buffer);
    } else {
      convert(buffer, c.WindowWidth, c.WindowHeight, image);
    }
  }
  // The iris preview is analysed on an 8-bit picture: the output itself in format 6, else a
  // grey copy taken here, while the frame is still borrowed.
  if (IsIrisPreview(state) && format != OC_FORMAT_RGB8) {
    ConvertYuyvToGray8(state.GrayBuffer, c.WindowWidth, c.WindowHeight, image);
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
  Frame frame{};
  if (TakeFrame(state, &frame) != 0) return OC_ERROR;
  uint32_t bytes = 0;
  const int status = Produce(state, frame, buffer, capacity, &bytes);
  ReleaseFrame(state, frame.data);
  if (status != OC_SUCCESS) return status;

  if (IsIrisPreview(state)) {
    AnalyseIrisPreview(state, c.Format == OC_FORMAT_RGB8 ? buffer : state.GrayBuffer, buffer);
  }

  if (state.SelectedChannel == kFaceChannel && c.Capture == 1 && c.RgbLed == kAutomaticLed) {
    SteerFaceLed(state);
  }
  *imageBytes = bytes;
  state.LastFrameBytes = frame.bytes;
  return OC_SUCCESS;
}

}  // namespace talcore
