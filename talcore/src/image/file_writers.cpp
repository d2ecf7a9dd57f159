// Files are written with plain POSIX calls so that every failure carries its errno, which is
// mapped to the code the caller sees.
#include "image/file_writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

#include "image/jfif_header.h"
#include "image/system_error_codes.h"

namespace talcore {

namespace {

struct Piece {
  const uint8_t* data;
  size_t size;
};

bool WriteAll(int fd, Piece piece) {
  while (piece.size > 0) {
    const ssize_t written = ::write(fd, piece.data, piece.size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    piece.data += written;
    piece.size -= static_cast<size_t>(written);
  }
  return true;
}

// Creates or replaces `path` and writes the pieces in order. On a failed write or close the
// file is removed again - but only a regular file: a device or pipe named by the caller is
// never unlinked.
int32_t WriteFile(const char* path, std::initializer_list<Piece> pieces) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return SystemErrorFromErrno(errno);
  int failure = 0;
  for (const Piece& piece : pieces) {
    if (!WriteAll(fd, piece)) {
      failure = errno;
      break;
    }
  }
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == 0) return kSystemSuccess;
  if (regular) ::unlink(path);
  return SystemErrorFromErrno(failure);
}

void PutLittleEndian32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

int32_t SaveBmp(const char* path, const uint8_t* pixels, uint32_t pixelBytes, const uint8_t* header,
                uint32_t headerBytes) {
  if (!path || (!pixels && pixelBytes > 0) || (!header && headerBytes > 0)) {
    return kSystemInvalidParameter;
  }
  const uint64_t fileBytes = uint64_t{kBmpFileHeaderBytes} + headerBytes + pixelBytes;
  if (fileBytes > UINT32_MAX) return kSystemFileTooLarge;

  uint8_t fileHeader[kBmpFileHeaderBytes] = {'B', 'M'};
  PutLittleEndian32(fileHeader + 2, static_cast<uint32_t>(fileBytes));
  PutLittleEndian32(fileHeader + 10, kBmpFileHeaderBytes + headerBytes);
  return WriteFile(path,
                   {{fileHeader, sizeof fileHeader}, {header, headerBytes}, {pixels, pixelBytes}});
}

int32_t SaveJpg(const char* path, const uint8_t* frame, uint32_t frameBytes) {
  if (!path || !frame) return kSystemInvalidParameter;
  if (frameBytes < kCompressedFrameSkipBytes) return kSystemInvalidData;
  return WriteFile(
      path, {{kJfifHeader.data(), kJfifHeader.size()},
             {frame + kCompressedFrameSkipBytes, frameBytes - size_t{kCompressedFrameSkipBytes}}});
}

}  // namespace talcore
