// Small helpers for tests that drive the library through its exports only: identity reads,
// and a second process that holds the camera.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "talcore.h"

namespace testsupport {

inline std::u16string ReadWide(uint32_t control) {
  char16_t text[256];
  uint32_t n = 0;
  EXPECT_EQ(OcGetControlValue(control, text, sizeof text, &n), OC_SUCCESS) << control;
  return text;
}

inline uint16_t ReadWord(uint32_t control) {
  uint16_t value = 0xFFFF;
  EXPECT_EQ(OcGetControlValue(control, &value, sizeof value, nullptr), OC_SUCCESS) << control;
  return value;
}

// A second process that opens the camera, reports its status through a pipe, and keeps the
// camera until told to let go.
class Holder {
 public:
  Holder() {
    int up[2], down[2];
    EXPECT_EQ(pipe(up), 0);
    EXPECT_EQ(pipe(down), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);  // else the child's own copy keeps the release pipe open
      const char status = static_cast<char>(OcOpen());
      (void)!write(up[1], &status, 1);
      char go;
      (void)!read(down[0], &go, 1);
      OcClose();
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    release_ = down[1];
    char status = -1;
    EXPECT_EQ(read(up[0], &status, 1), 1);
    close(up[0]);
    status_ = status;
  }
  ~Holder() { LetGo(); }
  int Status() const { return status_; }
  void LetGo() {
    if (pid_ <= 0) return;
    close(release_);
    int ignored;
    waitpid(pid_, &ignored, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int release_ = -1;
  int status_ = -1;
};

}  // namespace testsupport
