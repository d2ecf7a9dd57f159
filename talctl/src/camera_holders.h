// More than one camera through a library that opens one: the library opens the first camera it
// can and passes over one that another process holds, so child processes that each open and
// hold one see every camera in turn, and a camera can be picked by its serial number by
// holding the others while talctl opens it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talctl {

// A camera as the child that opened it told of it.
struct SeenCamera {
  std::string transport;  // "usb" or "vcam"; empty when the search was not limited to one
  std::string serialNumber, manufacturer, product;
  int32_t vendorId = 0, productId = 0;
};

// Child processes holding cameras, each until the set lets it go.
class CameraHolders {
 public:
  CameraHolders() = default;
  ~CameraHolders();  // lets every camera go and waits for the children
  CameraHolders(const CameraHolders&) = delete;
  CameraHolders& operator=(const CameraHolders&) = delete;

  // A child opens the next camera nobody holds (of `transport` only, when given) and keeps it:
  // what it saw, or the library's status when the open failed (no camera left: 16 or 17).
  int32_t HoldNext(const std::string& transport, SeenCamera& seen);
  // The last camera held goes back (its child closes it and ends).
  void ReleaseLast();

 private:
  struct Holder {
    pid_t pid;
    int release;  // closing it tells the child to close its camera and end
  };
  void Release(Holder& holder);
  std::vector<Holder> holders_;
};

// Every camera the library can open now, USB cameras first, then virtual ones
// ($TALCORE_TRANSPORT limits the search as it limits the library's); cameras another program
// holds are not among them.
std::vector<SeenCamera> ListCameras();

// Runs `open` (this process's opening of the library) while every other camera is held, once
// a child has found the camera whose serial number is `serial`: its status, or 16 when no
// camera has that serial number, with the serial numbers seen in `others`.
int32_t OpenBySerial(const std::string& serial, const std::function<int32_t()>& open,
                     std::vector<std::string>& others);

}  // namespace talctl
