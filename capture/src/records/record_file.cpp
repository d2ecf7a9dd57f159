// Iris record files.
#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_errors.h"
#include "files/whole_file.h"
#include "records/iris_record.h"

namespace capture {

namespace {

// A file descriptor closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Appends up to `size` bytes, fewer only at the end of the file; 0 or the errno of the read.
int ReadUpTo(int fd, size_t size, std::vector<uint8_t>& bytes) {
  const size_t start = bytes.size();
  bytes.resize(start + size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.data() + start + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(start + got);
  return 0;
}

std::string NotReadable(int error) {
  return std::string("cannot read it: ") + std::strerror(error);
}

}  // namespace

int32_t WriteRecordFile(const std::string& path, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return kFileInvalidData;
  return WriteWholeFile(path, bytes);
}

std::string ReadRecordFile(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  // Without O_NONBLOCK a pipe with no writer would hold the open for good; a regular file
  // reads the same either way.
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd() < 0) return NotReadable(errno);
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return NotReadable(errno);
  if (S_ISDIR(info.st_mode)) return "a folder, not a record file";
  if (!S_ISREG(info.st_mode)) return "not a regular file (a device, pipe or socket)";
  if (const int error = ReadUpTo(file.fd(), kRecordHeaderBytes, bytes)) return NotReadable(error);
  uint32_t length = 0;
  if (std::string error = ParseIrisRecordHeader(bytes, length); !error.empty()) return error;
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (length > kMaxRecordFileBytes)
    return "the record claims " + std::to_string(length) + " bytes, more than the " +
           std::to_string(kMaxRecordFileBytes) + " a record may have";
  if (length != size)
    return "the record claims " + std::to_string(length) + " bytes, the file has " +
           std::to_string(size);
  if (const int error = ReadUpTo(file.fd(), length - bytes.size(), bytes))
    return NotReadable(error);
  return {};
}

}  // namespace capture
