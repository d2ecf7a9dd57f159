// Open-time defaults of both channel records: the basic settings, then the extended group
// that OcOpen sets on top of them.
#include "device/channel_config.h"

namespace talcore {

namespace {
// Hardware up to 1.1 has the slower iris sensor; its exposure starts at 1/91 s.
constexpr uint16_t kLastSlowIrisHardware = 0x0101;
}  // namespace

void ApplyChannelDefaults(ChannelConfig& c, uint16_t index, uint16_t hardwareVersion) {
  c.Agc = 1;
  c.AoiX = 0;
  c.AoiY = 0;
  c.Backlight = 0;
  c.Reg48 = 0;
  c.BlueBalance = 125;
  c.Brightness = 125;
  c.Capture = 0;
  c.CompressedTx = 0;
  c.CompressionQuality = 75;
  c.Contrast = 125;
  c.FlickerFrequency = 1;
  c.Format = 4;
  c.Gamma = 70;
  c.Reg15 = 0;
  c.Invert = 0;
  c.Mirror = 0;
  c.Reg20 = 0;
  c.RedBalance = 125;
  c.Resolution = 1;
  c.Rotation = 0;
  c.Saturation = 125;
  c.Sharpness = 125;
  c.Shutter = 256;
  c.WhiteBalance = 1;
  c.Zoom = 1;

  c.AudioOutMode = 1;
  c.AudioOutVolume = 148;
  c.AutoAcquire = 0;
  c.AutoAcquireHoldTime = 400;
  c.DefectivePixelCorrection = 1;
  c.FlashIllumination = 0;
  c.FlashMode = 2;
  c.IrIllumination = 0;
  c.IrIlluminationMode = 0;
  c.Overlay = 0;
  c.RgbLed = 0;
  c.WhiteIllumination = 0;

  c.SensorRotation = 0;
  if (index == kIrisChannel) {
    c.ExposureStep = hardwareVersion <= kLastSlowIrisHardware ? 91 : 140;
  } else {
    c.ExposureStep = 60;
  }
}

}  // namespace talcore
