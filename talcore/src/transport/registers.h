// The camera's register vocabulary: every device register and indirect register the library
// uses, and the request codes and I/O control codes that reach them. No other numbers are used.
#pragma once

#include <cstdint>

namespace talcore {

using DeviceRegister = uint16_t;

// Direct registers.
inline constexpr DeviceRegister REG_AGC = 1;
inline constexpr DeviceRegister REG_WHITE_BALANCE = 2;
inline constexpr DeviceRegister REG_BLUE_BALANCE = 4;
inline constexpr DeviceRegister REG_BRIGHTNESS = 5;
inline constexpr DeviceRegister REG_STREAM_MODE = 6;
inline constexpr DeviceRegister REG_CONTRAST = 7;
inline constexpr DeviceRegister REG_FIRMWARE_VERSION = 8;
inline constexpr DeviceRegister REG_FLICKER = 9;
inline constexpr DeviceRegister REG_COMPRESSION = 10;
inline constexpr DeviceRegister REG_TONE_CURVE = 13;
inline constexpr DeviceRegister REG_SHUTTER_RATE = 14;
inline constexpr DeviceRegister REG_PASS_15 = 15;  // pass-through of control Reg15
inline constexpr DeviceRegister REG_HARDWARE_VERSION = 16;
inline constexpr DeviceRegister REG_FLIP = 17;
inline constexpr DeviceRegister REG_RGB_LED = 18;
inline constexpr DeviceRegister REG_MIRROR = 19;
inline constexpr DeviceRegister REG_PASS_20 = 20;      // pass-through of control Reg20
inline constexpr DeviceRegister REG_APPLY_END_1 = 21;  // written 0 at the end of a full apply
inline constexpr DeviceRegister REG_HOST_ACTIVE = 23;
inline constexpr DeviceRegister REG_QUANT_TABLE = 25;
inline constexpr DeviceRegister REG_RED_BALANCE = 26;
inline constexpr DeviceRegister REG_SOURCE_WIDTH = 27;
inline constexpr DeviceRegister REG_SOURCE_HEIGHT = 28;
inline constexpr DeviceRegister REG_WINDOW_WIDTH = 29;
inline constexpr DeviceRegister REG_WINDOW_HEIGHT = 30;
inline constexpr DeviceRegister REG_AOI_X = 31;
inline constexpr DeviceRegister REG_AOI_Y = 32;
inline constexpr DeviceRegister REG_MAX_WIDTH = 33;
inline constexpr DeviceRegister REG_MAX_HEIGHT = 34;
inline constexpr DeviceRegister REG_SATURATION = 35;
inline constexpr DeviceRegister REG_SHARPNESS = 36;
inline constexpr DeviceRegister REG_SHUTTER = 37;
inline constexpr DeviceRegister REG_CHANNEL = 38;
inline constexpr DeviceRegister REG_PASS_42 = 42;  // pass-through of control Reg42, never cached
inline constexpr DeviceRegister REG_APPLY_END_2 = 46;  // written 0 after REG_APPLY_END_1
inline constexpr DeviceRegister REG_PASS_48 = 48;      // pass-through of control Reg48
inline constexpr DeviceRegister REG_IR_ILLUMINATION = 49;
inline constexpr DeviceRegister REG_OVERLAY = 50;
inline constexpr DeviceRegister REG_AUTO_ACQUIRE = 52;
inline constexpr DeviceRegister REG_FLASH_MODE = 53;
inline constexpr DeviceRegister REG_FLASH_ILLUMINATION = 54;
inline constexpr DeviceRegister REG_AUTO_ACQUIRE_HOLD_TIME = 56;
inline constexpr DeviceRegister REG_AUDIO_OUT = 58;
inline constexpr DeviceRegister REG_WHITE_ILLUMINATION = 59;
inline constexpr DeviceRegister REG_DISTANCE = 60;
inline constexpr DeviceRegister REG_NOMINAL_DISTANCE = 61;
inline constexpr DeviceRegister REG_PASS_62 = 62;  // read by control Reg62
inline constexpr DeviceRegister REG_AUDIO_VOLUME = 63;
inline constexpr DeviceRegister REG_INDIRECT_ADDRESS = 64;
inline constexpr DeviceRegister REG_INDIRECT_DATA = 65;
inline constexpr DeviceRegister REG_PASS_66 = 66;  // read by control Reg66
inline constexpr DeviceRegister REG_BUTTON = 67;
inline constexpr DeviceRegister REG_FLASH_STATUS = 68;
inline constexpr DeviceRegister REG_DEFECT_CORRECTION = 69;

// Indirect registers, selected through REG_INDIRECT_ADDRESS and reached through
// REG_INDIRECT_DATA.
inline constexpr uint16_t IND_MEMORY_ADDRESS = 9;
inline constexpr uint16_t IND_MEMORY_COMMAND = 10;
inline constexpr uint16_t IND_MEMORY_DATA = 11;
inline constexpr uint16_t IND_SENSOR_ADDRESS = 32;
inline constexpr uint16_t IND_SENSOR_DATA = 33;

// Vendor request codes (bRequest).
inline constexpr uint8_t REQ_REGISTER_WRITE = 0x60;
inline constexpr uint8_t REQ_REGISTER_READ = 0x61;

// Kernel-driver I/O control codes: device type 0x22, functions 0x800/0x801, buffered,
// read and write access.
constexpr uint32_t MakeIoctl(uint32_t function) {
  return (0x22u << 16) | (3u << 14) | (function << 2) | 0u;
}
inline constexpr uint32_t IOCTL_OC_VENDOR_REQUEST = MakeIoctl(0x800);
inline constexpr uint32_t IOCTL_OC_DEVICE_INFO = MakeIoctl(0x801);
static_assert(IOCTL_OC_VENDOR_REQUEST == 0x22E000);
static_assert(IOCTL_OC_DEVICE_INFO == 0x22E004);

// Bulk IN endpoint of the image stream.
inline constexpr uint8_t kImagePipe = 0x81;

}  // namespace talcore
