// The codes every file the capture layer writes is answered with: the library's file writers'
// own (0, or the system error code its README tables, mapped from errno), so that one failure
// - a full disk, a missing folder - reads the same whether it met a picture or a record.
#pragma once

#include <cstdint>

namespace capture {

inline constexpr int32_t kFileWritten = 0;
inline constexpr int32_t kFileAccessDenied = 5;
inline constexpr int32_t kFileInvalidData = 13;
inline constexpr int32_t kFileDiskFull = 112;

// The code for the errno of a failed create, write, flush or rename; anything the library does
// not list is its general failure, 31.
int32_t FileErrorFromErrno(int error);

// The code in a few words ("disk full"), for the line that reports it.
const char* FileErrorMeaning(int32_t code);

}  // namespace capture
