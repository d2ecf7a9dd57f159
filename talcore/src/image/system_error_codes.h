// The system error codes the file exports return, and their mapping from errno. The numbers
// are the documented codes callers test for (3 for a missing folder, 5 for access denied, ...),
// whatever the errno behind them.
#pragma once

#include <cstdint>

namespace talcore {

inline constexpr int32_t kSystemSuccess = 0;
inline constexpr int32_t kSystemTooManyOpenFiles = 4;
inline constexpr int32_t kSystemPathNotFound = 3;
inline constexpr int32_t kSystemAccessDenied = 5;
inline constexpr int32_t kSystemNotEnoughMemory = 8;
inline constexpr int32_t kSystemInvalidData = 13;
inline constexpr int32_t kSystemGeneralFailure = 31;
inline constexpr int32_t kSystemSharingViolation = 32;
inline constexpr int32_t kSystemInvalidParameter = 87;
inline constexpr int32_t kSystemDiskFull = 112;
inline constexpr int32_t kSystemInvalidName = 123;
inline constexpr int32_t kSystemNameTooLong = 206;
inline constexpr int32_t kSystemFileTooLarge = 223;

// The code for an errno value of a failed open, write or close; anything unlisted is a
// general failure.
int32_t SystemErrorFromErrno(int error);

}  // namespace talcore
