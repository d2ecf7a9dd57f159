// Fuzz target for the iris record reader: any bytes, copied to a buffer of their own size so
// that a read past them is caught. A record the reader accepts must write back to exactly the
// bytes it was read from, since every field it keeps comes from them and every length it
// checked is recomputed by the writer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "records/iris_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::copy(data, data + size, bytes.get());
  const std::span<const uint8_t> record(bytes.get(), size);
  capture::IrisRecord parsed;
  const std::string reason = capture::ParseIrisRecord(record, parsed);
  if (reason.find('\n') != std::string::npos) __builtin_trap();
  if (reason.empty()) {
    const std::vector<uint8_t> written = capture::EncodeIrisRecord(parsed);
    if (written.size() != size || !std::equal(written.begin(), written.end(), record.begin()))
      __builtin_trap();
  }
  return 0;
}
