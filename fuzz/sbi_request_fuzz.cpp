// Fuzz target for talsbi's request readers: any bytes as the body of a discovery, a capture
// and a stream request. A refusal's reason is one line; an accepted capture holds a valid
// transaction id, at least one eye of the two and a timeout within its bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/requests.h"
#include "stills/iris_pictures.h"

namespace {

void CheckReason(const sbi::protocol::Refusal& refusal) {
  if (refusal.reason.find('\n') != std::string::npos) __builtin_trap();
}

bool ValidEyes(int32_t eyes) {
  return eyes != 0 && (eyes & ~capture::kBothEyes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);  // exactly its own size
  using namespace sbi::protocol;
  bool iris = false;
  CheckReason(ParseDiscoveryRequest(body, iris));

  CaptureRequest capture;
  const Refusal refused = ParseCaptureRequest(body, capture);
  CheckReason(refused);
  if (!refused && (!ValidTransactionId(capture.transactionId) || !ValidEyes(capture.eyes) ||
                   capture.timeout.count() <= 0 || capture.timeout > kMostCaptureTimeout ||
                   capture.score < 0 || capture.score > 100))
    __builtin_trap();

  StreamRequest stream;
  const Refusal streamRefused = ParseStreamRequest(body, stream);
  CheckReason(streamRefused);
  if (!streamRefused && (!ValidEyes(stream.eyes) || stream.timeout.count() <= 0 ||
                         stream.timeout > kMostStreamTimeout))
    __builtin_trap();
  return 0;
}
