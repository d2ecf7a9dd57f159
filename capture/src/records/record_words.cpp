// The words of the record's codes, as tables.
#include "records/record_words.h"

#include <span>

#include "records/iris_record.h"

namespace capture {

namespace {

struct CodeWord {
  uint8_t code;
  const char* word;
};

constexpr const char* kReserved = "reserved";

constexpr CodeWord kEyeLabels[] = {
    {kEyeUnknown, "undefined"}, {kEyeLabelRight, "right"}, {kEyeLabelLeft, "left"}};

constexpr CodeWord kImageTypes[] = {{1, "uncropped"},
                                    {static_cast<uint8_t>(RecordImageType::kVga), "vga"},
                                    {static_cast<uint8_t>(RecordImageType::kCropped), "cropped"},
                                    {7, "cropped and masked"}};

// A two-bit field's values 0, 1 and 2; 3 is reserved.
constexpr const char* kOrientations[] = {"undefined", "base", "flipped", kReserved};
// Indexed by the field's value, so the order of the words is the code itself.
constexpr const char* kCompressionHistories[] = {"undefined", "lossless or none", "lossy",
                                                 kReserved};

// Scans the table in order, which lets codes have gaps: image type 7 finds its word, while 5 falls
// through to "reserved".
const char* WordOf(std::span<const CodeWord> table, uint8_t code) {
  for (const CodeWord& entry : table) {
    if (entry.code == code) return entry.word;
  }
  return kReserved;
}

}  // namespace

const char* EyeLabelWord(uint8_t label) {
  return WordOf(kEyeLabels, label);
}

const char* ImageTypeWord(uint8_t type) {
  return WordOf(kImageTypes, type);
}

ImageProperties DescribeImageProperties(uint8_t properties) {
  // Each mask leaves 0 to 3, so no byte can index past the four words. 0x45 gives 1 in all three
  // fields: "base", "base" and "lossless or none". Bits 4-5 are not looked at.
  return {kOrientations[properties & 3], kOrientations[properties >> 2 & 3],
          kCompressionHistories[properties >> 6 & 3]};
}

}  // namespace capture
