// A USB camera in a umockdev testbed whose usbfs requests a running orvanta-vcam answers: the
// device's sysfs entry carries the camera's own descriptors, and every URB a client submits on
// the device node is forwarded over the camera's wire protocol (control transfers on its
// control connection, bulk reads of the image pipe on its bulk connection). The camera stays
// the one model of the device's behaviour; this only translates usbfs to its wire.
#pragma once

#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class UsbCameraBridge {
 public:
  struct Id {
    uint16_t vendor;
    uint16_t product;
  };

  // Adds the device as the only device of usbfs bus `bus`, with its sysfs descriptors read
  // from the camera at `cameraSocket`; `id`, when given, replaces the vendor and product ids
  // that enumeration and the device descriptor show.
  UsbCameraBridge(UMockdevTestbed* testbed, std::string cameraSocket, int bus,
                  std::optional<Id> id = std::nullopt);
  ~UsbCameraBridge();
  UsbCameraBridge(const UsbCameraBridge&) = delete;
  UsbCameraBridge& operator=(const UsbCameraBridge&) = delete;

  const std::string& DevNode() const { return devNode_; }
  // Pulls the plug: the device leaves sysfs, its URBs in flight end as a disconnected
  // device's do, and every later request on an open node fails with ENODEV.
  void Unplug();

  struct Client;
  struct Urb;

 private:
  static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
  void ForgetClosedNodes();
  bool Handle(UMockdevIoctlClient* client);
  std::shared_ptr<Client> ClientOf(UMockdevIoctlClient* client);
  void Claim(const std::shared_ptr<Client>& c, UMockdevIoctlClient* client);
  void Release(const std::shared_ptr<Client>& c);
  void Submit(const std::shared_ptr<Client>& c, UMockdevIoctlClient* client);
  void SetInterface(const std::shared_ptr<Client>& c, UMockdevIoctlClient* client);
  void Reap(Client& c, UMockdevIoctlClient* client, bool wait);
  void Discard(Client& c, UMockdevIoctlClient* client);
  void ForwardControl(Client* c, const std::shared_ptr<Urb>& urb);
  void ForwardBulk(Client* c, const std::shared_ptr<Urb>& urb);
  void Finish(Client& c, const std::shared_ptr<Urb>& urb, int status,
              const std::vector<uint8_t>& data);
  void Deliver(Client& c);
  void ExpireReaps();
  void PatchIds(std::vector<uint8_t>& deviceDescriptor) const;

  UMockdevTestbed* testbed_;
  const std::string cameraSocket_;
  const std::optional<Id> id_;
  std::string sysPath_;
  std::string devNode_;
  UMockdevIoctlBase* handler_ = nullptr;

  std::mutex mutex_;
  std::condition_variable reapWake_;
  bool unplugged_ = false;
  bool stopping_ = false;
  Client* claimant_ = nullptr;
  std::map<UMockdevIoctlClient*, std::shared_ptr<Client>> clients_;
  std::thread reapTimer_;
};

}  // namespace testsupport
