/* A full disk for one process, preloaded into talctl: once WRITE_FAULT_BYTES bytes in all have
 * gone to regular files (standard output and error aside), every later write() to one fails
 * with ENOSPC, after writing what still fits, as a file system that runs out of room does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

typedef ssize_t (*WriteFunction)(int, const void*, size_t);

static atomic_llong written;

ssize_t write(int fd, const void* data, size_t size) {
  static WriteFunction real;
  if (!real) real = (WriteFunction)dlsym(RTLD_NEXT, "write");
  const char* limitText = getenv("WRITE_FAULT_BYTES");
  struct stat info;
  if (!limitText || fd <= 2 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return real(fd, data, size);
  const long long limit = atoll(limitText);
  const long long before = atomic_fetch_add(&written, (long long)size);
  if (before >= limit) {
    errno = ENOSPC;
    return -1;
  }
  const size_t room = (size_t)(limit - before);
  return real(fd, data, size < room ? size : room);
}
