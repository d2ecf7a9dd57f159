// Iris record files.
#include "records/record_file.h"

#include "files/file_errors.h"
#include "files/whole_file.h"

namespace capture {

int32_t WriteRecordFile(const std::string& path, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return kFileInvalidData;
  return WriteWholeFile(path, bytes);
}

}  // namespace capture
