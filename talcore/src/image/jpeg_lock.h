// Taking DeviceState.JpegLock, which serialises every user of the one JPEG decoder: OcGetImage's
// compressed-transfer path and OcDecompressMjpg, on any threads.
#pragma once

#include <chrono>
#include <mutex>

namespace talcore {

// How long a user of the decoder waits for the lock before giving up.
inline constexpr std::chrono::milliseconds kJpegLockWait{3000};

// The lock, owned on return unless kJpegLockWait passed first. The deadline is on the system
// clock so that the wait is a plain timed lock, which ThreadSanitizer follows (it does not
// follow the steady-clock form of this toolchain); a step of the wall clock during a wait only
// lengthens or shortens that one wait.
inline std::unique_lock<std::timed_mutex> LockJpegDecoder(std::timed_mutex& lock) {
  std::unique_lock<std::timed_mutex> held(lock, std::try_to_lock);
  if (!held.owns_lock()) {
    held =
        std::unique_lock<std::timed_mutex>(lock, std::chrono::system_clock::now() + kJpegLockWait);
  }
  return held;
}

}  // namespace talcore
