// The camera's register vocabulary: every register number the host may use, with its
// direction, whether each image channel keeps its own copy, and the values it accepts.
#pragma once

#include <cstdint>

namespace vcam::device {

// Names the register numbers and describes each one in kRegisterMap, which is the single place for
// access rights and value limits. FindRegister looks a number up there, and AcceptsValue then
// tests a word against the entry it returned. RegisterFile::Set relies on the same entry to decide
// whether a write reaches one channel or both. A new register needs a number here and a row in the
// map, and kHighestRegister must still name the largest number.
enum Register : uint16_t {
  REG_AGC = 1,
  REG_WHITE_BALANCE = 2,
  REG_BLUE_BALANCE = 4,
  REG_BRIGHTNESS = 5,
  // The mask lets 0 to 3 through and the maximum of 2 then rules out 3.
  REG_STREAM_MODE = 6,
  REG_CONTRAST = 7,
  REG_FIRMWARE_VERSION = 8,
  REG_FLICKER = 9,
  // Only bit 4 may be set, so the accepted words are 0 and 16.
  REG_COMPRESSION = 10,
  // Held as a 256-byte table in RegisterFile, apart from the register words, as is
  // REG_QUANT_TABLE.
  REG_TONE_CURVE = 13,
  REG_SHUTTER_RATE = 14,
  REG_PASS_15 = 15,
  REG_HARDWARE_VERSION = 16,
  REG_FLIP = 17,
  // Only bits 8 to 10 may be set, so 0x0700 is accepted and 0x0001 is not.
  REG_RGB_LED = 18,
  REG_MIRROR = 19,
  REG_PASS_20 = 20,
  REG_APPLY_21 = 21,
  REG_HOST_ACTIVE = 23,
  REG_QUANT_TABLE = 25,
  REG_RED_BALANCE = 26,
  REG_SOURCE_WIDTH = 27,
  REG_SOURCE_HEIGHT = 28,
  REG_WINDOW_WIDTH = 29,
  REG_WINDOW_HEIGHT = 30,
  REG_AOI_X = 31,
  REG_AOI_Y = 32,
  REG_MAX_WIDTH = 33,
  REG_MAX_HEIGHT = 34,
  REG_SATURATION = 35,
  REG_SHARPNESS = 36,
  REG_SHUTTER = 37,
  // Device-wide, so RegisterFile stores the same word under both channels.
  REG_CHANNEL = 38,
  REG_PASS_42 = 42,
  REG_APPLY_46 = 46,
  REG_PASS_48 = 48,
  REG_IR_ILLUMINATION = 49,
  REG_OVERLAY = 50,
  REG_AUTO_ACQUIRE = 52,
  REG_FLASH_MODE = 53,
  REG_FLASH_ILLUMINATION = 54,
  REG_AUTO_ACQUIRE_HOLD_TIME = 56,
  REG_AUDIO_OUT = 58,
  REG_WHITE_ILLUMINATION = 59,
  REG_DISTANCE = 60,
  REG_NOMINAL_DISTANCE = 61,
  REG_STATUS_62 = 62,
  REG_AUDIO_VOLUME = 63,
  REG_INDIRECT_ADDRESS = 64,
  // The one entry with kTransfer, next to word reads and writes.
  REG_INDIRECT_DATA = 65,
  REG_STATUS_66 = 66,
  REG_BUTTON = 67,
  REG_FLASH_STATUS = 68,
  REG_DEFECT_CORRECTION = 69,
};

// Indirect registers reached through REG_INDIRECT_ADDRESS / REG_INDIRECT_DATA.
enum IndirectRegister : uint16_t {
  // These numbers form a space of their own and overlap the enum above: 9 is also REG_FLICKER and
  // 32 is also REG_AOI_Y. They must not be looked up with FindRegister, which would return the
  // wrong entry.
  IND_MEMORY_ADDRESS = 9,
  IND_MEMORY_COMMAND = 10,
  IND_MEMORY_DATA = 11,
  IND_SENSOR_ADDRESS = 32,
  IND_SENSOR_DATA = 33,
};

// Memory commands written to IND_MEMORY_COMMAND.
inline constexpr uint16_t kMemoryCommandWrite = 1;
inline constexpr uint16_t kMemoryCommandRead = 2;

// Sensor register that holds the analogue gain step.
inline constexpr uint16_t kSensorAnalogGain = 53;

// Single bits, so that an entry can combine them: kRead | kWrite is 3.
enum Access : uint8_t {
  kRead = 1,        // word read
  kWrite = 2,       // word write
  kBlockWrite = 4,  // 256-byte table write
  kTransfer = 8,    // block moves of any length (indirect data)
};

// A word written to a register is accepted when (value & ~mask) == 0 and value <= maxValue.
struct RegisterInfo {
  // The lookup key. FindRegister returns the first match, so a second row with the same number
  // would never be found.
  uint16_t number;
  const char* name;
  // Access bits joined with |. Neither FindRegister nor AcceptsValue looks at them, so the caller
  // has to check the direction itself.
  uint8_t access;
  // When false, RegisterFile::Set writes the word to every channel, so a read gives the same value
  // whichever channel is asked.
  bool perChannel;
  // Bits that may be set; the default allows all sixteen.
  uint16_t mask = 0xFFFF;
  // Needed where a mask alone cannot express the range, such as 0 to 2.
  uint16_t maxValue = 0xFFFF;
};

// Rows that leave out the last two fields accept any word. The rows follow the register numbers,
// but the lookup does not depend on their order.
inline constexpr RegisterInfo kRegisterMap[] = {
    {REG_AGC, "REG_AGC", kWrite, true, 0x0003},
    {REG_WHITE_BALANCE, "REG_WHITE_BALANCE", kWrite, true, 0x0001},
    {REG_BLUE_BALANCE, "REG_BLUE_BALANCE", kRead | kWrite, true},
    {REG_BRIGHTNESS, "REG_BRIGHTNESS", kWrite, true},
    {REG_STREAM_MODE, "REG_STREAM_MODE", kWrite, false, 0x0003, 2},
    {REG_CONTRAST, "REG_CONTRAST", kWrite, true},
    {REG_FIRMWARE_VERSION, "REG_FIRMWARE_VERSION", kRead, false},
    {REG_FLICKER, "REG_FLICKER", kWrite, true, 0x0001},
    {REG_COMPRESSION, "REG_COMPRESSION", kWrite, true, 0x0010},
    {REG_TONE_CURVE, "REG_TONE_CURVE", kBlockWrite, true},
    {REG_SHUTTER_RATE, "REG_SHUTTER_RATE", kRead, true},
    {REG_PASS_15, "REG_PASS_15", kWrite, true},
    {REG_HARDWARE_VERSION, "REG_HARDWARE_VERSION", kRead, false},
    {REG_FLIP, "REG_FLIP", kWrite, true, 0x0001},
    {REG_RGB_LED, "REG_RGB_LED", kWrite, false, 0x0700},
    {REG_MIRROR, "REG_MIRROR", kWrite, true, 0x0001},
    {REG_PASS_20, "REG_PASS_20", kWrite, true},
    {REG_APPLY_21, "REG_APPLY_21", kWrite, false},
    {REG_HOST_ACTIVE, "REG_HOST_ACTIVE", kWrite, false, 0x0001},
    {REG_QUANT_TABLE, "REG_QUANT_TABLE", kBlockWrite, true},
    {REG_RED_BALANCE, "REG_RED_BALANCE", kRead | kWrite, true},
    {REG_SOURCE_WIDTH, "REG_SOURCE_WIDTH", kWrite, true},
    {REG_SOURCE_HEIGHT, "REG_SOURCE_HEIGHT", kWrite, true},
    {REG_WINDOW_WIDTH, "REG_WINDOW_WIDTH", kWrite, true},
    {REG_WINDOW_HEIGHT, "REG_WINDOW_HEIGHT", kWrite, true},
    {REG_AOI_X, "REG_AOI_X", kWrite, true},
    {REG_AOI_Y, "REG_AOI_Y", kWrite, true},
    {REG_MAX_WIDTH, "REG_MAX_WIDTH", kRead, true},
    {REG_MAX_HEIGHT, "REG_MAX_HEIGHT", kRead, true},
    {REG_SATURATION, "REG_SATURATION", kWrite, true},
    {REG_SHARPNESS, "REG_SHARPNESS", kWrite, true},
    {REG_SHUTTER, "REG_SHUTTER", kRead | kWrite, true},
    {REG_CHANNEL, "REG_CHANNEL", kWrite, false, 0x0001},
    {REG_PASS_42, "REG_PASS_42", kRead | kWrite, true},
    {REG_APPLY_46, "REG_APPLY_46", kWrite, false},
    {REG_PASS_48, "REG_PASS_48", kWrite, true},
    {REG_IR_ILLUMINATION, "REG_IR_ILLUMINATION", kWrite, false, 0xE0F8},
    {REG_OVERLAY, "REG_OVERLAY", kWrite, true, 0x0001},
    {REG_AUTO_ACQUIRE, "REG_AUTO_ACQUIRE", kWrite, false, 0x0001},
    {REG_FLASH_MODE, "REG_FLASH_MODE", kWrite, false, 0x0003, 2},
    {REG_FLASH_ILLUMINATION, "REG_FLASH_ILLUMINATION", kWrite, false},
    {REG_AUTO_ACQUIRE_HOLD_TIME, "REG_AUTO_ACQUIRE_HOLD_TIME", kWrite, false},
    {REG_AUDIO_OUT, "REG_AUDIO_OUT", kRead | kWrite, false},
    {REG_WHITE_ILLUMINATION, "REG_WHITE_ILLUMINATION", kWrite, false},
    {REG_DISTANCE, "REG_DISTANCE", kRead, false},
    {REG_NOMINAL_DISTANCE, "REG_NOMINAL_DISTANCE", kRead, false},
    {REG_STATUS_62, "REG_STATUS_62", kRead, false},
    {REG_AUDIO_VOLUME, "REG_AUDIO_VOLUME", kWrite, false},
    {REG_INDIRECT_ADDRESS, "REG_INDIRECT_ADDRESS", kWrite, false},
    {REG_INDIRECT_DATA, "REG_INDIRECT_DATA", kRead | kWrite | kTransfer, false},
    {REG_STATUS_66, "REG_STATUS_66", kRead, false},
    {REG_BUTTON, "REG_BUTTON", kRead, false},
    {REG_FLASH_STATUS, "REG_FLASH_STATUS", kRead, false},
    {REG_DEFECT_CORRECTION, "REG_DEFECT_CORRECTION", kWrite, true, 0x0001},
};

// Sizes the arrays in RegisterFile, which are indexed directly by register number: 69 gives 70
// slots, including unused ones for the gaps in the numbering.
inline constexpr uint16_t kHighestRegister = REG_DEFECT_CORRECTION;

// The entry for a register number, or null for a number the map does not list.
inline constexpr const RegisterInfo* FindRegister(uint16_t number) {
  // A plain scan over the short table. Numbers in the gaps, such as 3, give null, so the result
  // must be tested before use.
  for (const RegisterInfo& info : kRegisterMap) {
    if (info.number == number) return &info;
  }
  return nullptr;
}

inline constexpr bool AcceptsValue(const RegisterInfo& info, uint16_t value) {
  // For REG_FLASH_MODE, 4 fails the mask, 3 passes the mask but exceeds the maximum, and 2 is
  // accepted.
  return (value & ~info.mask) == 0 && value <= info.maxValue;
}

}  // namespace vcam::device
