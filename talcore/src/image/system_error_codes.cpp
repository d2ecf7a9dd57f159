// errno to system error code: one row per errno value the file writers can meet.
#include "image/system_error_codes.h"

#include <cerrno>

namespace talcore {

namespace {

struct ErrnoMapping {
  int error;
  int32_t code;
};

constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, kSystemPathNotFound},   // a folder of the path is missing (or the name is empty)
    {ENOTDIR, kSystemPathNotFound},  // a folder of the path is a file
    {ELOOP, kSystemPathNotFound},    // the path's links do not resolve
    {EACCES, kSystemAccessDenied},
    {EPERM, kSystemAccessDenied},
    {EROFS, kSystemAccessDenied},
    {EISDIR, kSystemAccessDenied},  // the name is a folder
    {ETXTBSY, kSystemSharingViolation},
    {EBUSY, kSystemSharingViolation},
    {EMFILE, kSystemTooManyOpenFiles},
    {ENFILE, kSystemTooManyOpenFiles},
    {ENOMEM, kSystemNotEnoughMemory},
    {ENOSPC, kSystemDiskFull},
    {EDQUOT, kSystemDiskFull},
    {EFBIG, kSystemFileTooLarge},
    {ENAMETOOLONG, kSystemNameTooLong},
    {EINVAL, kSystemInvalidName},  // the file system refuses the name's characters
    {EILSEQ, kSystemInvalidName},
};

}  // namespace

int32_t SystemErrorFromErrno(int error) {
  for (const ErrnoMapping& mapping : kErrnoMappings) {
    if (mapping.error == error) return mapping.code;
  }
  return kSystemGeneralFailure;
}

}  // namespace talcore
