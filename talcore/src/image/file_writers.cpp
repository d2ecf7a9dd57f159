// Files are written with plain POSIX calls so that every failure carries its errno, which is
// mapped to the code the caller sees.
//
// A picture file is never written where it will be read: the bytes go to a new file beside
// it, which replaces the old one by rename only once it is whole and on disk. A full disk, a
// size limit or an I/O error part-way therefore leaves the old picture byte for byte as it
// was, and the new file is removed again.
#include "image/file_writers.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "image/jfif_header.h"
#include "image/system_error_codes.h"

namespace talcore {

namespace {

struct Piece {
  const uint8_t* data;
  size_t size;
};

// The kernel's own limit on links followed in one path.
constexpr int kMaxLinkHops = 40;
// Names are random, so a clash means someone is guessing; a few fresh draws settle it.
constexpr int kTemporaryNameAttempts = 16;
constexpr mode_t kPermissionBits = 0777;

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

// Everything up to and including the last '/', or nothing for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name the bytes belong under: where the symbolic links at the path's last component lead,
// so that saving through a link replaces the file it names and leaves the link in place. 0 or
// an errno; a name that does not exist yet is not an error.
int FinalName(const char* path, std::string& name) {
  name = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) return 0;
    char target[4096];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == sizeof target) return ENAMETOOLONG;
    std::string next(target, static_cast<size_t>(length));
    // A relative link is relative to the folder it lies in.
    if (next.empty() || next[0] != '/') next = FolderOf(name) + next;
    name = std::move(next);
  }
  return ELOOP;
}

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    // Unpredictable names only keep others from guessing; exclusive creation keeps the file
    // ours either way.
    bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(::getpid()) << 40);
  }
  return bits;
}

std::string TemporaryName(const std::string& folder) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = folder + ".talcore-";
  uint64_t bits = RandomBits();
  for (int i = 0; i < 16; ++i, bits >>= 4) name += kHex[bits & 15];
  return name;
}

// A new file in `folder` that nobody else can have prepared: exclusive creation never opens
// an existing file or follows a link planted under the name. Created with the mode a plain
// create gives (0666 less the umask and the folder's default permissions).
int CreateTemporary(const std::string& folder, std::string& name) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    name = TemporaryName(folder);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int WritePieces(int fd, std::initializer_list<Piece> pieces) {
  for (const Piece& piece : pieces) {
    if (!WriteAll(fd, piece)) return errno;
  }
  return 0;
}

// A device, a pipe or a folder under the name: there is no picture to keep whole, and it must
// never be replaced by a file, so it is opened and written as it is (a folder refuses).
int32_t WriteInPlace(const std::string& name, std::initializer_list<Piece> pieces) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return SystemErrorFromErrno(errno);
  int failure = WritePieces(fd, pieces);
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  return failure == 0 ? kSystemSuccess : SystemErrorFromErrno(failure);
}

// The new file takes the place of an old one as the old one was: the same owner where the
// caller may give it, and the same permissions (set-id bits aside, which a write would clear).
void TakeOverAttributes(int fd, const struct stat& old) {
  // Only a privileged caller, or an owner keeping one of its own groups, can; otherwise the
  // file is the caller's, as any file it creates.
  [[maybe_unused]] const bool ownerKept = ::fchown(fd, old.st_uid, old.st_gid) == 0;
  ::fchmod(fd, old.st_mode & kPermissionBits);
}

int32_t ReplaceWhole(const std::string& name, const struct stat* old,
                     std::initializer_list<Piece> pieces) {
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(name), temporary);
  if (fd < 0) return SystemErrorFromErrno(errno);
  if (old) TakeOverAttributes(fd, *old);
  int failure = WritePieces(fd, pieces);
  // On disk before it replaces anything: after a crash the name holds the old or the new
  // picture, never an empty file.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), name.c_str()) != 0) failure = errno;
  if (failure == 0) return kSystemSuccess;
  ::unlink(temporary.c_str());
  return SystemErrorFromErrno(failure);
}

int32_t WriteFile(const char* path, std::initializer_list<Piece> pieces) {
  std::string name;
  if (const int error = FinalName(path, name)) return SystemErrorFromErrno(error);
  struct stat old {};
  const bool exists = ::lstat(name.c_str(), &old) == 0;
  if ((exists && !S_ISREG(old.st_mode)) || name.empty() || name.back() == '/') {
    return WriteInPlace(name, pieces);
  }
  // Replacing works through the folder, but a file the caller may not write stays refused,
  // as writing it in place would be.
  if (exists && ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    return SystemErrorFromErrno(errno);
  }
  return ReplaceWhole(name, exists ? &old : nullptr, pieces);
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
