/* A second process that holds the camera, for tests: opens it, writes the status as one byte
 * on standard output, and keeps the camera until standard input closes. A program of its own,
 * not a fork of the test, so that the test's threads (umockdev's, the sanitizers') cannot leave
 * it a lock held by nobody. */
#include <unistd.h>

#include "talcore.h"

int main(void) {
  const char status = (char)OcOpen();
  if (write(STDOUT_FILENO, &status, 1) != 1) return 1;
  char ignored;
  while (read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  OcClose();
  return 0;
}
