// The read side of the control catalogue: one row per readable id saying where its value
// comes from - the selected channel's cache, a live register, a DeviceState field, a device
// string or a constant.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

#include "controls/control_dispatch.h"
#include "talcore.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

// A read looks up the id in a constant table, and the source named in its row decides how the
// value is fetched. Strings, the 32-bit frame size and block reads of the indirect data register
// leave ReadControl early; the other sources produce one 16-bit word that is stored at the end.
// Cached values belong to the selected channel, so the same id can read differently after a
// channel change. The caller's buffer is zeroed before the lookup, and the string and word paths
// rely on that.
constexpr uint16_t kLibraryVersion = 0x0113;
// Limits the converted text without its terminator; the working array in ReadStringA is larger, so
// the terminator still fits after exactly 512 bytes.
constexpr size_t kMaxMultibyteBytes = 512;

enum class Source : uint8_t {
  kCache,       // ChannelConfig field
  kRegister,    // live register read
  kButton,      // register 67: pressed when bit 0 or 1 is set
  kFlashReady,  // register 68 bit 0
  kDeviceWord,  // DeviceState field
  kConstant,
  kLastFrameBytes,  // the one 32-bit value
  kIrIllumination,  // cached, or the automatic level while the host's exposure control runs
  kIndirectData,    // register 65, word or block
  kStringA,
  kStringW,
};

enum class DeviceWord : uint8_t {
  kNone,
  kVendorId,
  kProductId,
  kHostActive,
  kDriverVersion,
  kVideoSource,
  kNominalDistance,
  kAutoAcquireReady,
};

enum class Text : uint8_t { kNone, kManufacturer, kProduct, kSerialNumber };

// A row fills just the members its source uses and leaves the others at their defaults. The
// helpers below initialise by position, so reordering these members means changing the helpers
// too.
struct ReadRow {
  uint8_t id;
  Source source;
  // A pointer to member names the field without a channel; ReadControl applies it to the channel
  // selected at the time of the read.
  uint16_t ChannelConfig::*field = nullptr;
  DeviceRegister reg = 0;
  DeviceWord word = DeviceWord::kNone;
  uint16_t constant = 0;
  Text text = Text::kNone;
};

using C = ChannelConfig;
using S = Source;

constexpr ReadRow Cache(uint8_t id, uint16_t C::*field) {
  return {id, S::kCache, field};
}
// The source can be overridden because the button and flash-ready rows also need a register, but
// reduce what they read to 0 or 1.
constexpr ReadRow Reg(uint8_t id, DeviceRegister reg, Source s = S::kRegister) {
  return {id, s, nullptr, reg};
}
constexpr ReadRow Word(uint8_t id, DeviceWord word) {
  return {id, S::kDeviceWord, nullptr, 0, word};
}
constexpr ReadRow Constant(uint8_t id, uint16_t value) {
  return {id, S::kConstant, nullptr, 0, DeviceWord::kNone, value};
}
constexpr ReadRow String(uint8_t id, Source s, Text text) {
  return {id, s, nullptr, 0, DeviceWord::kNone, 0, text};
}

// An id without a row, such as 126 or 138, cannot be read and gives OC_ERR_CONTROL. The search
// takes the first match, so ids must stay unique, while their order does not matter.
constexpr ReadRow kReadTable[] = {
    Cache(1, &C::Agc),
    Cache(2, &C::AoiX),
    Cache(3, &C::AoiY),
    Cache(4, &C::Backlight),
    Cache(5, &C::Reg48),
    Reg(6, REG_BLUE_BALANCE),
    Cache(7, &C::Brightness),
    Cache(8, &C::Capture),
    Cache(9, &C::CompressedTx),
    Cache(10, &C::CompressionQuality),
    Cache(11, &C::Contrast),
    Cache(12, &C::FlickerFrequency),
    Cache(13, &C::Format),
    Cache(14, &C::Gamma),
    Reg(15, REG_PASS_42),
    Cache(16, &C::ShutterRate),
    Cache(17, &C::Reg15),
    Cache(18, &C::Invert),
    Word(20, DeviceWord::kVendorId),
    String(21, S::kStringA, Text::kManufacturer),
    String(22, S::kStringW, Text::kManufacturer),
    Cache(23, &C::Mirror),
    Cache(24, &C::Reg20),
    Word(25, DeviceWord::kHostActive),
    Word(26, DeviceWord::kProductId),
    String(27, S::kStringA, Text::kProduct),
    String(28, S::kStringW, Text::kProduct),
    Reg(29, REG_RED_BALANCE),
    Cache(30, &C::Resolution),
    Cache(31, &C::WindowWidth),
    Cache(32, &C::WindowHeight),
    Cache(33, &C::SourceWidth),
    Cache(34, &C::SourceHeight),
    Cache(35, &C::MaxResolution),
    Cache(36, &C::MaxWidth),
    Cache(37, &C::MaxHeight),
    Cache(38, &C::Saturation),
    String(39, S::kStringA, Text::kSerialNumber),
    String(40, S::kStringW, Text::kSerialNumber),
    Cache(41, &C::Sharpness),
    Reg(42, REG_SHUTTER),
    Word(43, DeviceWord::kDriverVersion),
    Reg(44, REG_FIRMWARE_VERSION),
    Reg(45, REG_HARDWARE_VERSION),
    Cache(46, &C::WhiteBalance),
    Cache(47, &C::Zoom),
    {48, S::kLastFrameBytes},
    Word(49, DeviceWord::kVideoSource),
    Reg(50, REG_BUTTON, S::kButton),
    Constant(51, kLibraryVersion),
    Cache(52, &C::Rotation),
    Reg(125, REG_PASS_66),
    {127, S::kIndirectData},
    Cache(128, &C::AutoAcquire),
    {129, S::kIrIllumination},
    Cache(130, &C::Overlay),
    Cache(132, &C::FlashIllumination),
    Cache(133, &C::FlashMode),
    Cache(134, &C::AutoAcquireHoldTime),
    Constant(135, 0),
    Cache(137, &C::AudioOutMode),
    Cache(139, &C::WhiteIllumination),
    Cache(140, &C::IrIlluminationMode),
    Reg(141, REG_DISTANCE),
    Word(142, DeviceWord::kNominalDistance),
    Word(143, DeviceWord::kAutoAcquireReady),
    Reg(144, REG_FLASH_STATUS, S::kFlashReady),
    Reg(145, REG_PASS_62),
    Cache(146, &C::RgbLed),
    Cache(149, &C::AudioOutVolume),
    Cache(150, &C::DefectivePixelCorrection),
};

const ReadRow* FindRow(uint32_t id) {
  for (const ReadRow& row : kReadTable) {
    // The 8-bit row id is widened for the comparison, so an id of 257 does not wrap round to match
    // row 1.
    if (row.id == id) return &row;
  }
  return nullptr;
}

uint16_t DeviceValue(const DeviceState& state, DeviceWord word) {
  switch (word) {
    case DeviceWord::kVendorId:
      return state.VendorId;
    case DeviceWord::kProductId:
      return state.ProductId;
    case DeviceWord::kHostActive:
      return state.HostActive;
    case DeviceWord::kDriverVersion:
      return state.DriverVersion;
    case DeviceWord::kVideoSource:
      return state.SelectedChannel;
    case DeviceWord::kNominalDistance:
      return state.NominalDistance;
    case DeviceWord::kAutoAcquireReady:
      return static_cast<uint16_t>(state.AutoAcquireReady);
    case DeviceWord::kNone:
      break;
  }
  return 0;
}

// Hands out a pointer without copying, so the text must be used while the state still holds it.
const char16_t* TextOf(const DeviceState& state, Text text) {
  switch (text) {
    case Text::kManufacturer:
      return state.Manufacturer;
    case Text::kProduct:
      return state.Product;
    case Text::kSerialNumber:
      return state.SerialNumber;
    case Text::kNone:
      break;
  }
  return u"";
}

// Counts UTF-16 units up to the terminator; a surrogate pair counts as two.
size_t Length(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int ReadStringW(const char16_t* s, uint8_t* buffer, uint32_t bufferBytes, uint32_t* bytesOut) {
  const uint32_t needed = static_cast<uint32_t>(2 * (Length(s) + 1));
  // A buffer of one byte cannot even hold the terminator: report the size it needs.
  if (bufferBytes == 1) {
    if (bytesOut) *bytesOut = needed;
    return OC_ERR_BUFFER;
  }
  // Sizes 0 and 1 were dealt with earlier, so the subtraction cannot wrap. When the text is cut,
  // the last two bytes keep the zeros ReadControl put there and end the string: 8 units need 18
  // bytes, and a 10-byte buffer gets 4 units plus the terminator, still with OC_SUCCESS.
  const uint32_t copied = bufferBytes >= needed ? needed : bufferBytes - 2;
  std::memcpy(buffer, s, copied);
  if (bytesOut) *bytesOut = bufferBytes >= needed ? needed : bufferBytes;
  return OC_SUCCESS;
}

// Converts to the multibyte encoding of the process's current locale.
int ReadStringA(const char16_t* s, uint8_t* buffer, uint32_t bufferBytes, uint32_t* bytesOut) {
  char converted[kMaxMultibyteBytes + MB_LEN_MAX];
  size_t produced = 0;
  // Kept across the whole loop, because a stateful encoding depends on the characters already
  // converted.
  std::mbstate_t shift{};
  for (size_t i = 0; s[i]; ++i) {
    char32_t c = s[i];
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. Looking one unit ahead stays inside the string, since the current unit is not the
    // terminator.
    if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    char bytes[MB_LEN_MAX];
    const size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(c), &shift);
    // A character the locale cannot express fails the whole read; *bytesOut is then not set and
    // the buffer stays zeroed.
    if (n == static_cast<size_t>(-1) || produced + n > kMaxMultibyteBytes) return OC_ERROR;
    std::memcpy(converted + produced, bytes, n);
    produced += n;
  }
  converted[produced++] = 0;
  // Set before the size check, so a caller whose buffer is too small learns the size to retry
  // with. Unlike the wide form, this one does not deliver cut text.
  if (bytesOut) *bytesOut = static_cast<uint32_t>(produced);
  if (produced > bufferBytes) return OC_ERROR;
  std::memcpy(buffer, converted, produced);
  return OC_SUCCESS;
}

int ReadString(const ReadRow& row, const DeviceState& state, uint8_t* buffer, uint32_t bufferBytes,
               uint32_t* bytesOut) {
  const char16_t* s = TextOf(state, row.text);
  const bool wide = row.source == S::kStringW;
  // A zero-sized buffer is a size query, the one case where buffer may be null; for wide text, 8
  // units report 18 bytes.
  if (bufferBytes == 0) {
    const uint32_t n = static_cast<uint32_t>(Length(s) + 1);
    if (bytesOut) *bytesOut = wide ? 2 * n : n;
    return OC_SUCCESS;
  }
  if (!buffer) return OC_ERROR;
  return wide ? ReadStringW(s, buffer, bufferBytes, bytesOut)
              : ReadStringA(s, buffer, bufferBytes, bytesOut);
}

// The infrared level the host's exposure control runs while the iris channel's Agc is on.
uint16_t IrIlluminationValue(const DeviceState& state) {
  const ChannelConfig& c = state.Channels[state.SelectedChannel];
  // Both conditions matter: the face channel reports its cached level even with its Agc on.
  if (state.SelectedChannel == kIrisChannel && c.Agc != 0) {
    // The running level is reported as a quarter with the fraction dropped, so 103 reads as 25.
    return static_cast<uint16_t>(state.AutoIrLevel / 4);
  }
  return c.IrIllumination;
}

}  // namespace

int ReadControl(DeviceState& state, uint32_t id, uint8_t* buffer, uint32_t bufferBytes,
                uint32_t* bytesOut) {
  if (!buffer && bufferBytes > 0) return OC_ERROR;
  // Happens before the id is looked up, so even an unknown id leaves a cleared buffer.
  if (bufferBytes) std::memset(buffer, 0, bufferBytes);
  const ReadRow* row = FindRow(id);
  if (row && (row->source == S::kStringA || row->source == S::kStringW)) {
    return ReadString(*row, state, buffer, bufferBytes, bytesOut);
  }
  if (row && row->source == S::kLastFrameBytes) {
    // This path returns before the general size report, so a refusal here leaves *bytesOut unset.
    if (bufferBytes < 4) return OC_ERR_BUFFER;
    std::memcpy(buffer, &state.LastFrameBytes, 4);
    if (bytesOut) *bytesOut = bufferBytes;
    return OC_SUCCESS;
  }

  // Reports the caller's own buffer size, not the two bytes of the value, and does so even when
  // one of the following checks fails.
  if (bytesOut) *bytesOut = bufferBytes;
  if (!row) return OC_ERR_CONTROL;
  // Must come before the two-byte minimum, which would refuse a one-byte block. Exactly 2 bytes go
  // through the word path below instead.
  if (row->source == S::kIndirectData && bufferBytes != 2) {
    return VendorTransfer(state, 0, REQ_REGISTER_READ, REG_INDIRECT_DATA, buffer, bufferBytes,
                          nullptr);
  }
  // Every other value is one 16-bit word; a smaller buffer cannot take it.
  if (bufferBytes < 2) return OC_ERR_BUFFER;

  uint16_t value = 0;
  int status = OC_SUCCESS;
  switch (row->source) {
    case S::kCache:
      value = state.Channel().*(row->field);
      break;
    case S::kDeviceWord:
      value = DeviceValue(state, row->word);
      break;
    case S::kConstant:
      value = row->constant;
      break;
    case S::kIrIllumination:
      value = IrIlluminationValue(state);
      break;
    case S::kRegister:
      status = ReadRegister(state, row->reg, &value);
      break;
    case S::kIndirectData:
      status = ReadRegister(state, REG_INDIRECT_DATA, &value);
      break;
    case S::kButton:
      status = ReadRegister(state, row->reg, &value);
      // Either bit counts as pressed: 0x2 reads as 1 and 0x4 as 0.
      value = (value & 0x3) != 0;
      break;
    case S::kFlashReady:
      status = ReadRegister(state, row->reg, &value);
      value = value & 0x1;
      break;
    // These sources have already returned above; they are listed so that the switch names each
    // enumerator.
    case S::kLastFrameBytes:
    case S::kStringA:
    case S::kStringW:
      break;
  }
  // Whatever status a register read failed with, the caller sees OC_ERROR and a buffer that is
  // still zero.
  if (status != OC_SUCCESS) return OC_ERROR;
  // Stored low byte first whatever the host's byte order: 0x0113 becomes 13 01. In a larger buffer
  // the remaining bytes stay zero.
  buffer[0] = static_cast<uint8_t>(value);
  buffer[1] = static_cast<uint8_t>(value >> 8);
  return OC_SUCCESS;
}

}  // namespace talcore
