// The per-camera settings record: 53 signed 32-bit fields in a fixed order, and the two
// cameras' defaults.
#pragma once

#include <cstddef>
#include <cstdint>

namespace capture {

enum VideoSourceId : int32_t { kIrisCamera = 0, kFaceCamera = 1 };

struct CameraSettings {
  int32_t MaxResolution;
  int32_t MaxWidth;
  int32_t MaxHeight;
  int32_t PreviewRes;
  int32_t PreviewResDestWidth;
  int32_t PreviewResDestHeight;
  int32_t PreviewResSrcWidth;
  int32_t PreviewResSrcHeight;
  int32_t PreviewAoiX;
  int32_t PreviewAoiY;
  int32_t PreviewFormat;
  int32_t PreviewZoom;
  int32_t StillRes;
  int32_t StillResDestWidth;
  int32_t StillResDestHeight;
  int32_t StillResSrcWidth;
  int32_t StillResSrcHeight;
  int32_t StillAoiX;
  int32_t StillAoiY;
  int32_t StillFormat;
  int32_t StillZoom;
  int32_t Agc;
  int32_t Backlight;
  int32_t BlueBalance;
  int32_t Brightness;
  int32_t CompressedTx;
  int32_t CompressionQuality;
  int32_t Contrast;
  int32_t FlickerFrequency;
  int32_t Gamma;
  int32_t ShutterRate;
  int32_t Invert;
  int32_t Mirror;
  int32_t RedBalance;
  int32_t Saturation;
  int32_t Sharpness;
  int32_t Shutter;
  int32_t ShutterFrequency;
  int32_t WhiteBalance;
  int32_t AudioOutMode;
  int32_t AudioOutVolume;
  int32_t AutoAcquire;
  int32_t AutoAcquireHoldTime;
  int32_t CaptureCrossIllumination;
  int32_t CaptureSequenced;
  int32_t DefectivePixelCorrection;
  int32_t FlashIllumination;
  int32_t FlashMode;
  int32_t IrIllumination;
  int32_t Overlay;
  int32_t RgbLed;
  int32_t WhiteIllumination;
  int32_t VivoraDetection;
};
static_assert(sizeof(CameraSettings) == 53 * sizeof(int32_t));

// Every field not listed in a camera's table is 0 by default.
extern const CameraSettings kIrisDefaults;
extern const CameraSettings kFaceDefaults;

// Defaults of a camera: the iris table for 0, the face table for 1, all zero otherwise.
CameraSettings DefaultSettings(int32_t source);

}  // namespace capture
