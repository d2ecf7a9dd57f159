// A heap buffer of exactly the size a call is told, followed by guard bytes that a call must
// never touch. Under AddressSanitizer the guard is poisoned too, so a stray write or read is
// reported where it happens; elsewhere GuardIntact() finds the write afterwards.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GUARD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GUARD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GUARD_POISON(p, n) ((void)(p), (void)(n))
#define GUARD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace testsupport {

class GuardedBuffer {
 public:
  static constexpr size_t kGuardBytes = 64;
  static constexpr uint8_t kGuard = 0xA5;

  explicit GuardedBuffer(size_t size, uint8_t fill = 0xFF)
      : size_(size), bytes_(size + kGuardBytes, kGuard) {
    std::fill(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(size), fill);
    GUARD_POISON(bytes_.data() + size_, kGuardBytes);
  }
  ~GuardedBuffer() { GUARD_UNPOISON(bytes_.data() + size_, kGuardBytes); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return bytes_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(size_); }
  uint8_t& operator[](size_t i) { return bytes_[i]; }

  bool GuardIntact() {
    GUARD_UNPOISON(bytes_.data() + size_, kGuardBytes);
    const bool intact = std::all_of(bytes_.begin() + static_cast<ptrdiff_t>(size_), bytes_.end(),
                                    [](uint8_t b) { return b == kGuard; });
    GUARD_POISON(bytes_.data() + size_, kGuardBytes);
    return intact;
  }

 private:
  size_t size_;
  std::vector<uint8_t> bytes_;
};

}  // namespace testsupport
