// The whole-file writer, on plain POSIX calls so that each failure carries its errno.
#include "files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "files/file_errors.h"

namespace capture {

namespace {

// Names are random, so a clash means someone is guessing; a few fresh draws settle it.
constexpr int kTemporaryNameAttempts = 16;

// Everything up to and including the last '/', or nothing for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new file in `folder` that nobody else can have prepared: exclusive creation never opens an
// existing file or follows a link planted under the name. Its mode is what a plain create
// gives, 0666 less the umask.
int CreateTemporary(const std::string& folder, std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    name = folder + ".capture-";
    for (int i = 0; i < 4; ++i) {
      for (unsigned bits = random(), k = 0; k < 4; ++k, bits >>= 4) name += kHex[bits & 15];
    }
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// 0 or the errno of the write that failed.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

int32_t WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty()) return FileErrorFromErrno(ENOENT);
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return kFileAccessDenied;
  } else if (errno != ENOENT) {
    return FileErrorFromErrno(errno);
  }
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(path), temporary);
  if (fd < 0) return FileErrorFromErrno(errno);
  int failure = WriteAll(fd, bytes);
  // On disk before it takes the name: after a crash the name holds the old file or the new
  // one, never a part of it.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure == 0) return kFileWritten;
  ::unlink(temporary.c_str());
  return FileErrorFromErrno(failure);
}

}  // namespace capture
