// Small iris records made for talctl record's tests, and writing bytes to a file.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "records/iris_record.h"

namespace talctltest {

// One representation of a raw image, `bytes` bytes in one row, each byte the eye's label.
struct RawImage {
  uint16_t number;
  uint8_t eye;
  size_t bytes;
};

inline capture::IrisRecord RawRecord(const std::vector<RawImage>& images) {
  capture::IrisRecord record;
  record.eyes = images.size() > 1 ? 2 : 1;
  for (const RawImage& image : images) {
    capture::IrisRepresentation& r = record.representations.emplace_back();
    r.number = image.number;
    r.eyeLabel = image.eye;
    r.imageType = static_cast<uint8_t>(capture::RecordImageType::kVga);
    r.imageFormat = static_cast<uint8_t>(capture::RecordImageFormat::kRaw);
    r.width = static_cast<uint16_t>(image.bytes);
    r.height = 1;
    r.image.assign(image.bytes, image.eye);
  }
  return record;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace talctltest
