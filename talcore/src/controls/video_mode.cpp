// Video modes and the full re-send of a channel record.
#include "controls/video_mode.h"

#include "controls/control_dispatch.h"
#include "controls/infrared.h"
#include "controls/resolution_table.h"
#include "talcore.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

// An LED colour of 8 makes ApplyChannelModes skip the LED write, so the register keeps whatever it
// last held.
constexpr uint16_t kAutomaticLed = 8;

// Distance thresholds of the iris exposure control around the nominal working distance.
constexpr int32_t kDistanceOffsets[4] = {220, 240, -70, -90};

// Takes plain values instead of the channel record, so a quarter turn can send swapped sizes while
// the cached geometry stays as the caller set it.
void SendGeometry(DeviceState& state, uint16_t windowW, uint16_t windowH, uint16_t sourceW,
                  uint16_t sourceH, uint16_t aoiX, uint16_t aoiY) {
  WriteRegister(state, REG_WINDOW_WIDTH, windowW);
  WriteRegister(state, REG_WINDOW_HEIGHT, windowH);
  WriteRegister(state, REG_SOURCE_WIDTH, sourceW);
  WriteRegister(state, REG_SOURCE_HEIGHT, sourceH);
  WriteRegister(state, REG_AOI_X, aoiX);
  WriteRegister(state, REG_AOI_Y, aoiY);
}

// The offsets go out as zero because both callers have just cleared AoiX and AoiY.
void SendModeGeometry(DeviceState& state) {
  const ChannelConfig& c = state.Channel();
  SendGeometry(state, c.WindowWidth, c.WindowHeight, c.SourceWidth, c.SourceHeight, 0, 0);
}

// The basic settings in the order the camera takes them at a full apply.
constexpr struct {
  // Settings go through their controls, not straight to registers, so the handlers' rules apply
  // again. With AGC on, for example, the iris brightness is only cached and the shutter row is
  // refused. Backlight needs no row: the gamma handler builds the whole tone curve from both
  // values.
  uint8_t control;
  uint16_t ChannelConfig::*field;
} kBasicResend[] = {
    {OC_CONTROL_AGC, &ChannelConfig::Agc},
    {OC_CONTROL_BRIGHTNESS, &ChannelConfig::Brightness},
    {OC_CONTROL_REG48, &ChannelConfig::Reg48},
    {OC_CONTROL_BLUE_BALANCE, &ChannelConfig::BlueBalance},
    {OC_CONTROL_COMPRESSED_TX, &ChannelConfig::CompressedTx},
    {OC_CONTROL_COMPRESSION_QUALITY, &ChannelConfig::CompressionQuality},
    {OC_CONTROL_CONTRAST, &ChannelConfig::Contrast},
    {OC_CONTROL_FLICKER_FREQUENCY, &ChannelConfig::FlickerFrequency},
    {OC_CONTROL_REG15, &ChannelConfig::Reg15},
    {OC_CONTROL_GAMMA, &ChannelConfig::Gamma},
    {OC_CONTROL_INVERT, &ChannelConfig::Invert},
    {OC_CONTROL_MIRROR, &ChannelConfig::Mirror},
    {OC_CONTROL_REG20, &ChannelConfig::Reg20},
    {OC_CONTROL_RED_BALANCE, &ChannelConfig::RedBalance},
    {OC_CONTROL_SATURATION, &ChannelConfig::Saturation},
    {OC_CONTROL_SHARPNESS, &ChannelConfig::Sharpness},
    {OC_CONTROL_SHUTTER, &ChannelConfig::Shutter},
    {OC_CONTROL_WHITE_BALANCE, &ChannelConfig::WhiteBalance},
};

}  // namespace

// Refused while the channel captures. An id that is unknown, or whose size exceeds the channel's
// maximum, ends in OC_ERR_FORMAT with nothing changed. Success also resets zoom to 1.
int SetResolution(DeviceState& state, uint16_t id) {
  ChannelConfig& c = state.Channel();
  if (c.Capture != 0) return OC_ERR_STATE;
  for (const ResolutionEntry& entry : kResolutionTable) {
    // Stopping at the zero-width end row keeps id 0 from matching it.
    if (entry.width == 0) break;
    if (entry.id != id || entry.width > c.MaxWidth || entry.height > c.MaxHeight) continue;
    c.WindowWidth = c.SourceWidth = entry.width;
    c.WindowHeight = c.SourceHeight = entry.height;
    c.Zoom = 1;
    c.AoiX = c.AoiY = 0;
    c.Resolution = id;
    SendModeGeometry(state);
    return OC_SUCCESS;
  }
  return OC_ERR_FORMAT;
}

// The window keeps its size and the source area grows: a 640x480 window at factor 2 takes a
// 1280x960 source.
int SetZoom(DeviceState& state, uint16_t factor) {
  ChannelConfig& c = state.Channel();
  if (c.Capture != 0) return OC_ERR_STATE;
  // The products are ints, so 200 x 640 = 128000 is compared whole instead of wrapping at 16 bits;
  // this check is what makes the narrowing casts below lossless.
  if (factor == 0 || factor * c.WindowWidth > c.MaxWidth || factor * c.WindowHeight > c.MaxHeight) {
    return OC_ERR_VALUE;
  }
  c.Zoom = factor;
  c.SourceWidth = static_cast<uint16_t>(factor * c.WindowWidth);
  c.SourceHeight = static_cast<uint16_t>(factor * c.WindowHeight);
  c.AoiX = c.AoiY = 0;
  SendModeGeometry(state);
  return OC_SUCCESS;
}

uint16_t MaxResolution(uint16_t maxWidth, uint16_t maxHeight, uint16_t current) {
  uint16_t result = current;
  for (const ResolutionEntry& entry : kResolutionTable) {
    // Neither dimension shrinks from row to row, so the first size that does not fit ends the
    // search. A 1280x1024 limit gives id 10; if even 160x120 is too large, current is returned.
    if (entry.width == 0 || entry.width > maxWidth || entry.height > maxHeight) break;
    result = entry.id;
  }
  return result;
}

void ProgramStreamWindow(DeviceState& state) {
  const ChannelConfig& c = state.Channel();
  int angle = c.SensorRotation + c.Rotation;
  // One subtraction is enough while each part is below 360: 180 + 270 = 450 becomes 90.
  if (angle >= 360) angle -= 360;
  state.RotationAngle = static_cast<uint16_t>(angle);
  // Width and height trade places, and the new vertical offset is the window's distance from the
  // right edge of the source: source 1280, AoiX 160 and window 640 give 480.
  if (angle != 0 && angle != 180) {
    // The camera sends the picture a quarter turned; the library turns it back.
    SendGeometry(state, c.WindowHeight, c.WindowWidth, c.SourceHeight, c.SourceWidth, c.AoiY,
                 static_cast<uint16_t>(c.SourceWidth - c.AoiX - c.WindowWidth));
    WriteRegister(state, REG_FLIP, c.Invert);
    WriteRegister(state, REG_MIRROR, c.Mirror);
    state.FrameWidth = c.WindowHeight;
    state.FrameHeight = c.WindowWidth;
    return;
  }
  SendGeometry(state, c.WindowWidth, c.WindowHeight, c.SourceWidth, c.SourceHeight, c.AoiX, c.AoiY);
  state.FrameWidth = c.WindowWidth;
  state.FrameHeight = c.WindowHeight;
  // Half a turn is a flip both ways.
  const bool halfTurn = angle == 180;
  // (v - 1) & 1 swaps 0 and 1. Only the register gets the swapped value; the cached Invert and
  // Mirror keep the user's choice.
  WriteRegister(state, REG_FLIP, halfTurn ? (c.Invert - 1) & 1 : c.Invert);
  WriteRegister(state, REG_MIRROR, halfTurn ? (c.Mirror - 1) & 1 : c.Mirror);
}

void ApplyChannelSettings(DeviceState& state) {
  ChannelConfig& c = state.Channel();
  // The limits are read first because MaxResolution depends on them.
  ReadRegister(state, REG_MAX_WIDTH, &c.MaxWidth);
  ReadRegister(state, REG_MAX_HEIGHT, &c.MaxHeight);
  c.MaxResolution = MaxResolution(c.MaxWidth, c.MaxHeight, c.MaxResolution);
  for (const auto& setting : kBasicResend) {
    // Results are ignored, so a refused setting does not stop the ones after it.
    WriteControlValue(state, setting.control, c.*(setting.field), 2);
  }
  WriteRegister(state, REG_APPLY_END_1, 0);
  WriteRegister(state, REG_APPLY_END_2, 0);
  ReadRegister(state, REG_SHUTTER_RATE, &c.ShutterRate);
}

void ApplyChannelModes(DeviceState& state) {
  ChannelConfig& c = state.Channel();
  WriteRegister(state, REG_AUDIO_OUT, c.AudioOutMode);
  WriteRegister(state, REG_AUDIO_VOLUME, c.AudioOutVolume);
  WriteRegister(state, REG_AUTO_ACQUIRE, c.AutoAcquire);
  WriteRegister(state, REG_AUTO_ACQUIRE_HOLD_TIME, c.AutoAcquireHoldTime);
  WriteRegister(state, REG_DEFECT_CORRECTION, c.DefectivePixelCorrection);
  WriteRegister(state, REG_FLASH_MODE, c.FlashMode);
  WriteRegister(state, REG_FLASH_ILLUMINATION, c.FlashIllumination);

  const bool iris = state.SelectedChannel == kIrisChannel;
  if (iris) {
    // Mode 3 with level 20 gives (3072 + 20) * 8 = 24736.
    if (c.Agc == 0 && c.IrIllumination < 32) {
      SendInfraredRegister(
          state, static_cast<uint16_t>((c.IrIlluminationMode * 1024 + c.IrIllumination) * 8));
    }
    // With AGC off this yields the value just sent and the shadow drops it; with AGC on, only this
    // call runs and it sends the automatic level.
    if (c.IrIlluminationMode <= 7) SendInfraredRegister(state, InfraredRegisterValue(state));
  }
  WriteRegister(state, REG_OVERLAY, iris ? 0 : c.Overlay);
  if (c.RgbLed != kAutomaticLed)
    WriteRegister(state, REG_RGB_LED, static_cast<uint16_t>(c.RgbLed * 256));
  WriteRegister(state, REG_WHITE_ILLUMINATION, c.WhiteIllumination);

  if (iris) {
    ReadRegister(state, REG_NOMINAL_DISTANCE, &state.NominalDistance);
    // A nominal distance of 350 gives limits of 570, 590, 280 and 260.
    for (int i = 0; i < 4; ++i)
      state.DistanceLimits[i] = state.NominalDistance + kDistanceOffsets[i];
  } else if (state.IrRegisterShadow != 0) {
    // The infrared light stays off while the face camera is selected.
    state.IrRegisterShadow = 0;
    // Since the shadow is now zero too, returning to the iris channel sends any nonzero composite
    // again.
    WriteRegister(state, REG_IR_ILLUMINATION, 0);
  }
}

}  // namespace talcore
