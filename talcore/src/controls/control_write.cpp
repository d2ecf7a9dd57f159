// The write side of the control catalogue: a write-through cache. Each row names the cached
// field and the register it reaches, and the handler that runs its checks and side effects.
// A failed single register write is not reported: the cached value is re-sent at the next
// channel selection.
#include <algorithm>
#include <cstring>

#include "controls/channel_select.h"
#include "controls/control_dispatch.h"
#include "controls/defect_list.h"
#include "controls/infrared.h"
#include "controls/shutter_steps.h"
#include "controls/tone_curve.h"
#include "controls/video_mode.h"
#include "iris/illum_control.h"
#include "stream/stream_control.h"
#include "talcore.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

using C = ChannelConfig;
struct WriteRow;
using Handler = int (*)(DeviceState&, const WriteRow&, uint16_t value);

struct WriteRow {
  uint8_t id;
  Handler handler;
  uint16_t C::*field = nullptr;
  DeviceRegister reg = 0;
};

constexpr uint16_t kAgcBrightness = 128;

bool StreamRunning(const DeviceState& state) {
  return state.Channels[state.SelectedChannel].Capture != 0;
}

int CacheAndSend(DeviceState& state, const WriteRow& row, uint16_t value) {
  state.Channel().*(row.field) = value;
  WriteRegister(state, row.reg, value);
  return OC_SUCCESS;
}

int CacheOnly(DeviceState& state, const WriteRow& row, uint16_t value) {
  state.Channel().*(row.field) = value;
  return OC_SUCCESS;
}

int SendOnly(DeviceState& state, const WriteRow& row, uint16_t value) {
  WriteRegister(state, row.reg, value);
  return OC_SUCCESS;
}

// On the iris channel the host runs the exposure itself, so the camera's AGC stays off and
// its brightness sits at the middle.
int WriteAgc(DeviceState& state, const WriteRow&, uint16_t value) {
  state.Channel().Agc = value;
  if (state.SelectedChannel == kFaceChannel || value == 0) {
    WriteRegister(state, REG_AGC, value);
  } else {
    WriteRegister(state, REG_AGC, 0);
    WriteRegister(state, REG_BRIGHTNESS, kAgcBrightness);
  }
  return OC_SUCCESS;
}

int WriteAoiX(DeviceState& state, const WriteRow& row, uint16_t value) {
  if (value % 16 != 0) return OC_ERR_VALUE;
  return CacheAndSend(state, row, value);
}

int WriteBrightness(DeviceState& state, const WriteRow& row, uint16_t value) {
  state.Channel().Brightness = value;
  if (state.SelectedChannel == kIrisChannel && state.Channel().Agc != 0) return OC_SUCCESS;
  WriteRegister(state, row.reg, value);
  return OC_SUCCESS;
}

int WriteFormat(DeviceState& state, const WriteRow& row, uint16_t value) {
  switch (value) {
    case OC_FORMAT_RGB24:
    case OC_FORMAT_RGB565:
    case OC_FORMAT_RGB8:
    case OC_FORMAT_YUYV:
    case OC_FORMAT_MJPG:
    case OC_FORMAT_JPEG:
    case OC_FORMAT_RAW:
      return CacheOnly(state, row, value);
  }
  return OC_ERR_FORMAT;
}

constexpr uint16_t kMaxTableLevel = 255;
constexpr uint16_t kMaxQuality = 100;

int WriteBacklight(DeviceState& state, const WriteRow&, uint16_t value) {
  return SendToneCurve(state, state.Channel().Gamma, std::min(value, kMaxTableLevel));
}

int WriteGamma(DeviceState& state, const WriteRow&, uint16_t value) {
  return SendToneCurve(state, std::min(value, kMaxTableLevel), state.Channel().Backlight);
}

int WriteCompressionQuality(DeviceState& state, const WriteRow&, uint16_t value) {
  return SendQuantTables(state, std::min(value, kMaxQuality));
}

// The shutter rate follows the mains frequency; the exposure steps follow the rate.
int WriteFlicker(DeviceState& state, const WriteRow& row, uint16_t value) {
  ChannelConfig& c = state.Channel();
  c.FlickerFrequency = value;
  WriteRegister(state, row.reg, value);
  ReadRegister(state, REG_SHUTTER_RATE, &c.ShutterRate);
  BuildShutterSteps(c);
  return OC_SUCCESS;
}

int WriteCapture(DeviceState& state, const WriteRow&, uint16_t value) {
  return SetStreamMode(state, value);
}

int WriteResolution(DeviceState& state, const WriteRow&, uint16_t value) {
  return SetResolution(state, value);
}

int WriteZoom(DeviceState& state, const WriteRow&, uint16_t value) {
  return SetZoom(state, value);
}

int WriteHostActive(DeviceState& state, const WriteRow& row, uint16_t value) {
  state.HostActive = value;
  WriteRegister(state, row.reg, value);
  return OC_SUCCESS;
}

// Direct geometry writes describe a custom mode, taken up at the next stream start.
int WriteGeometry(DeviceState& state, const WriteRow& row, uint16_t value) {
  if (StreamRunning(state)) return OC_ERR_STATE;
  const bool horizontal = row.field == &C::WindowWidth || row.field == &C::SourceWidth;
  const ChannelConfig& c = state.Channel();
  if (value > (horizontal ? c.MaxWidth : c.MaxHeight)) return OC_ERR_FORMAT;
  state.Channel().*(row.field) = value;
  state.Channel().Resolution = OC_RESOLUTION_CUSTOM;
  return OC_SUCCESS;
}

int WriteShutter(DeviceState& state, const WriteRow& row, uint16_t value) {
  if (state.Channel().Agc != 0) return OC_ERR_STATE;
  return CacheAndSend(state, row, value);
}

int WriteVideoSource(DeviceState& state, const WriteRow&, uint16_t value) {
  if (value > kFaceChannel) return OC_ERR_VALUE;
  return SelectChannel(state, value);
}

int WriteRotation(DeviceState& state, const WriteRow& row, uint16_t value) {
  if (value != 0 && value != 90 && value != 180 && value != 270) return OC_ERR_FORMAT;
  return CacheOnly(state, row, value);
}

int WriteIrIllumination(DeviceState& state, const WriteRow&, uint16_t value) {
  ChannelConfig& c = state.Channel();
  if (state.SelectedChannel != kIrisChannel || c.Agc != 0) return OC_ERR_STATE;
  if (value >= 32) return OC_ERR_VALUE;
  c.IrIllumination = value;
  SendInfraredRegister(state, static_cast<uint16_t>((c.IrIlluminationMode * 1024 + value) * 8));
  return OC_SUCCESS;
}

int WriteIrIlluminationMode(DeviceState& state, const WriteRow&, uint16_t value) {
  if (state.SelectedChannel != kIrisChannel || value > 7) return OC_ERR_STATE;
  state.Channel().IrIlluminationMode = value;
  SendInfraredRegister(state, InfraredRegisterValue(state));
  return OC_SUCCESS;
}

// The camera draws the face overlay; the iris overlay is drawn by the library.
int WriteOverlay(DeviceState& state, const WriteRow& row, uint16_t value) {
  state.Channel().Overlay = value;
  WriteRegister(state, row.reg, state.SelectedChannel == kFaceChannel ? value : 0);
  return OC_SUCCESS;
}

// A pulse of n x 256 + 128 plays the capture sound; the audio mode is restored right after.
int PlayAudio(DeviceState& state, const WriteRow& row, uint16_t value) {
  uint16_t previous = 0;
  ReadRegister(state, row.reg, &previous);
  WriteRegister(state, row.reg, static_cast<uint16_t>(value * 256 + 128));
  WriteRegister(state, row.reg, previous);
  return OC_SUCCESS;
}

constexpr uint16_t kAutomaticLed = 8;

// Colour 8 leaves the LED to the library, which follows the subject's distance.
int WriteRgbLed(DeviceState& state, const WriteRow& row, uint16_t value) {
  state.Channel().RgbLed = value;
  if (value != kAutomaticLed) WriteRegister(state, row.reg, static_cast<uint16_t>(value * 256));
  return OC_SUCCESS;
}

constexpr WriteRow kWriteTable[] = {
    {1, WriteAgc},
    {2, WriteAoiX, &C::AoiX, REG_AOI_X},
    {3, CacheAndSend, &C::AoiY, REG_AOI_Y},
    {4, WriteBacklight},
    {5, CacheAndSend, &C::Reg48, REG_PASS_48},
    {6, CacheAndSend, &C::BlueBalance, REG_BLUE_BALANCE},
    {7, WriteBrightness, &C::Brightness, REG_BRIGHTNESS},
    {8, WriteCapture},
    {9, CacheOnly, &C::CompressedTx},
    {10, WriteCompressionQuality},
    {11, CacheAndSend, &C::Contrast, REG_CONTRAST},
    {12, WriteFlicker, nullptr, REG_FLICKER},
    {13, WriteFormat, &C::Format},
    {14, WriteGamma},
    {15, SendOnly, nullptr, REG_PASS_42},
    {17, CacheAndSend, &C::Reg15, REG_PASS_15},
    {18, CacheAndSend, &C::Invert, REG_FLIP},
    {23, CacheAndSend, &C::Mirror, REG_MIRROR},
    {24, CacheAndSend, &C::Reg20, REG_PASS_20},
    {25, WriteHostActive, nullptr, REG_HOST_ACTIVE},
    {29, CacheAndSend, &C::RedBalance, REG_RED_BALANCE},
    {30, WriteResolution},
    {31, WriteGeometry, &C::WindowWidth},
    {32, WriteGeometry, &C::WindowHeight},
    {33, WriteGeometry, &C::SourceWidth},
    {34, WriteGeometry, &C::SourceHeight},
    {38, CacheAndSend, &C::Saturation, REG_SATURATION},
    {41, CacheAndSend, &C::Sharpness, REG_SHARPNESS},
    {42, WriteShutter, &C::Shutter, REG_SHUTTER},
    {46, CacheAndSend, &C::WhiteBalance, REG_WHITE_BALANCE},
    {47, WriteZoom},
    {49, WriteVideoSource},
    {52, WriteRotation, &C::Rotation},
    {126, SendOnly, nullptr, REG_INDIRECT_ADDRESS},
    {128, CacheAndSend, &C::AutoAcquire, REG_AUTO_ACQUIRE},
    {129, WriteIrIllumination},
    {130, WriteOverlay, nullptr, REG_OVERLAY},
    {132, CacheAndSend, &C::FlashIllumination, REG_FLASH_ILLUMINATION},
    {133, CacheAndSend, &C::FlashMode, REG_FLASH_MODE},
    {134, CacheAndSend, &C::AutoAcquireHoldTime, REG_AUTO_ACQUIRE_HOLD_TIME},
    {137, CacheAndSend, &C::AudioOutMode, REG_AUDIO_OUT},
    {138, PlayAudio, nullptr, REG_AUDIO_OUT},
    {139, CacheAndSend, &C::WhiteIllumination, REG_WHITE_ILLUMINATION},
    {140, WriteIrIlluminationMode},
    {146, WriteRgbLed, nullptr, REG_RGB_LED},
    {149, CacheAndSend, &C::AudioOutVolume, REG_AUDIO_VOLUME},
    {150, CacheAndSend, &C::DefectivePixelCorrection, REG_DEFECT_CORRECTION},
};

constexpr uint32_t kIndirectAddressControl = 126;
constexpr uint32_t kIndirectDataControl = 127;

// A control can reach the shutter or LED register (itself, through a channel selection or a
// register pass-through): the preview's exposure control sends both again. The indirect
// registers can also write the camera's memory, which holds the defect tables.
void ForgetWhatTheWriteMayChange(DeviceState& state, uint32_t id) {
  ForgetSentRegisters(state);
  if (id == kIndirectAddressControl || id == kIndirectDataControl) ForgetDefectLists(state);
}

const WriteRow* FindRow(uint32_t id) {
  for (const WriteRow& row : kWriteTable) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

int WriteIndirectData(DeviceState& state, const uint8_t* data, uint32_t bytes) {
  if (bytes == 2) {
    WriteRegister(state, REG_INDIRECT_DATA, static_cast<uint16_t>(data[0] | data[1] << 8));
    return OC_SUCCESS;
  }
  return VendorTransfer(state, 1, REQ_REGISTER_WRITE, REG_INDIRECT_DATA, const_cast<uint8_t*>(data),
                        bytes, nullptr);
}

}  // namespace

int WriteControlBlock(DeviceState& state, uint32_t id, const uint8_t* data, uint32_t dataBytes) {
  ForgetWhatTheWriteMayChange(state, id);
  if (id == kIndirectDataControl) {
    if (!data && dataBytes > 0) return OC_ERROR;
    return WriteIndirectData(state, data, dataBytes);
  }
  const WriteRow* row = FindRow(id);
  if (!row) return OC_ERR_CONTROL;
  // The value is the block's first two bytes; a shorter block gives only what it holds.
  if (!data) return OC_ERROR;
  const uint16_t value =
      static_cast<uint16_t>((dataBytes > 0 ? data[0] : 0) | (dataBytes > 1 ? data[1] << 8 : 0));
  return row->handler(state, *row, value);
}

int WriteControlValue(DeviceState& state, uint32_t id, int32_t value, uint32_t valueBytes) {
  uint8_t cell[4];
  std::memcpy(cell, &value, sizeof cell);
  ForgetWhatTheWriteMayChange(state, id);
  if (id == kIndirectDataControl) {
    // The value travels by copy: it holds four bytes and no more.
    if (valueBytes > sizeof cell) return OC_ERR_BUFFER;
    return WriteIndirectData(state, cell, valueBytes);
  }
  return WriteControlBlock(state, id, cell, sizeof cell);
}

}  // namespace talcore
