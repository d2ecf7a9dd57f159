// errno to the library's file-writer codes, one row per errno a writer can meet, in the
// library's order and with its numbers, and the words for each code.
#include "files/file_errors.h"

#include <cerrno>

namespace capture {

namespace {

struct FileError {
  int32_t code;
  const char* meaning;
  int errors[4];  // the errno values behind it, 0 after the last
};

constexpr int32_t kGeneralFailure = 31;

constexpr FileError kFileErrors[] = {
    {3, "path not found", {ENOENT, ENOTDIR, ELOOP}},
    {kFileAccessDenied, "access denied", {EACCES, EPERM, EROFS, EISDIR}},
    {32, "in use by another program", {ETXTBSY, EBUSY}},
    {4, "too many open files", {EMFILE, ENFILE}},
    {8, "not enough memory", {ENOMEM}},
    {kFileDiskFull, "disk full", {ENOSPC, EDQUOT}},
    {223, "file too large", {EFBIG}},
    {206, "file name too long", {ENAMETOOLONG}},
    {123, "invalid name", {EINVAL, EILSEQ}},
    {kFileInvalidData, "invalid data", {}},
    {87, "invalid parameter", {}},
    {kGeneralFailure, "general failure", {}},
};

}  // namespace

int32_t FileErrorFromErrno(int error) {
  for (const FileError& row : kFileErrors) {
    for (const int e : row.errors) {
      if (e != 0 && e == error) return row.code;
    }
  }
  return kGeneralFailure;
}

const char* FileErrorMeaning(int32_t code) {
  for (const FileError& row : kFileErrors) {
    if (row.code == code) return row.meaning;
  }
  return "unexpected error";
}

}  // namespace capture
