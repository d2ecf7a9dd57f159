// ChannelConfig: the library's cached copy of every setting of one camera channel (0 iris,
// 1 face), its video-mode geometry, its exposure step table and its defect list.
#pragma once

#include <cstdint>

namespace talcore {

inline constexpr int kMaxShutterSteps = 512;
inline constexpr int kDefectListWords = 2044;

struct ChannelConfig {
  uint16_t Agc;
  uint16_t AoiX;
  uint16_t AoiY;
  uint16_t Backlight;
  uint16_t Reg48;
  uint16_t BlueBalance;
  uint16_t Brightness;
  uint16_t Capture;
  uint16_t CompressedTx;
  uint16_t CompressionQuality;
  uint16_t Contrast;
  uint16_t FlickerFrequency;
  uint16_t Format;
  uint16_t Gamma;
  uint16_t ShutterRate;
  uint16_t Reg15;
  uint16_t Invert;
  uint16_t Mirror;
  uint16_t Reg20;
  uint16_t RedBalance;
  uint16_t Resolution;
  uint16_t WindowWidth;
  uint16_t WindowHeight;
  uint16_t SourceWidth;
  uint16_t SourceHeight;
  uint16_t MaxResolution;
  uint16_t MaxWidth;
  uint16_t MaxHeight;
  uint16_t Rotation;
  uint16_t Saturation;
  uint16_t Sharpness;
  uint16_t Shutter;
  uint16_t WhiteBalance;
  uint16_t Zoom;
  uint16_t AudioOutMode;
  uint16_t AudioOutVolume;
  uint16_t AutoAcquire;
  uint16_t AutoAcquireHoldTime;
  uint16_t DefectivePixelCorrection;
  uint16_t FlashIllumination;
  uint16_t FlashMode;
  uint16_t IrIllumination;
  uint16_t IrIlluminationMode;
  uint16_t Overlay;
  uint16_t RgbLed;
  uint16_t WhiteIllumination;
  uint16_t SensorRotation;
  uint16_t ExposureStep;
  int32_t ShutterSteps[kMaxShutterSteps];
  int32_t ShutterStepCount;
  int32_t ShutterStepIndex;
  uint16_t DefectList[kDefectListWords];
  // 1 once DefectList holds what the camera's memory gave since open, so that later frames of
  // the channel do not read the table again.
  int32_t DefectListLoaded;
};

enum ChannelIndex : uint16_t { kIrisChannel = 0, kFaceChannel = 1 };

// Puts the open-time defaults into the channel record `channel` (which OcOpen has zeroed).
// hardwareVersion decides the iris channel's starting exposure step.
void ApplyChannelDefaults(ChannelConfig& channel, uint16_t index, uint16_t hardwareVersion);

}  // namespace talcore
