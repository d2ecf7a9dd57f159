// A second process that opens the camera, reports its status, and keeps the camera until told
// to let go.
#pragma once

#include <sys/types.h>

namespace testsupport {

class Holder {
 public:
  Holder();  // returns once the other process has tried to open the camera
  ~Holder() { LetGo(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  int Status() const { return status_; }  // what its OcOpen returned; -1: it did not say
  void LetGo();                           // closes the camera there and waits for the process

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  int status_ = -1;
};

}  // namespace testsupport
