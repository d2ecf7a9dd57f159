// usbfs as libusb drives it (claim, set interface, submit, reap, discard) in front of the
// camera's wire protocol. umockdev calls OnIoctl on its own thread; control transfers and
// bulk reads go to one worker thread each per open node, so a bulk read waiting for a frame
// never holds up a control transfer, and they come back as reapable URBs.
#include "usb_camera_bridge.h"

#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <vector>

#include "vcam_client.h"

namespace testsupport {

namespace {

// libusb reaps in a loop while the node polls ready, and a testbed node always does. An empty
// reap held this long before it answers "nothing yet" keeps that loop off the processor; a
// URB that completes meanwhile answers it at once.
constexpr auto kEmptyReapHold = std::chrono::milliseconds(2);
constexpr uint32_t kCapabilities = USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                   USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
constexpr uint8_t kImagePipe = 0x81;
constexpr size_t kSetupBytes = 8;
constexpr uint8_t kSetInterfaceType = 0x01;  // host to device, standard, interface
constexpr uint8_t kSetInterface = 11;
constexpr uint8_t kStandardIn = 0x80;
constexpr uint8_t kGetDescriptor = 6;

// Runs jobs in order on its own thread; destruction runs what is queued, then joins.
class Worker {
 public:
  Worker() : thread_([this] { Run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

UMockdevIoctlData* Resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
  GError* error = nullptr;
  UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data, offset, length, &error);
  if (error) {
    ADD_FAILURE() << "usbfs argument unreadable: " << error->message;
    g_error_free(error);
  }
  return resolved;
}

void Complete(UMockdevIoctlClient* client, long result, int error) {
  umockdev_ioctl_client_complete(client, result, error);
}

// Device and full configuration descriptor, as the camera gives them.
std::vector<uint8_t> ReadDescriptors(const std::string& socket) {
  vcamtest::Host camera;
  if (!camera.Open(socket)) {
    ADD_FAILURE() << "camera at " << socket << " refused the bridge";
    return {};
  }
  std::vector<uint8_t> out = camera.control.Control(kStandardIn, kGetDescriptor, 0x0100, 0, 18).data;
  const auto head = camera.control.Control(kStandardIn, kGetDescriptor, 0x0200, 0, 9).data;
  if (out.size() != 18 || head.size() != 9) {
    ADD_FAILURE() << "camera gave no descriptors";
    return {};
  }
  const uint16_t total = static_cast<uint16_t>(head[2] | head[3] << 8);
  const auto config = camera.control.Control(kStandardIn, kGetDescriptor, 0x0200, 0, total).data;
  out.insert(out.end(), config.begin(), config.end());
  camera.bulk.Close();
  camera.control.Close();
  return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (const uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}

}  // namespace

struct UsbCameraBridge::Urb {
  std::unique_ptr<UMockdevIoctlData, GObjectUnref> data;  // the client's usbdevfs_urb
  std::unique_ptr<UMockdevIoctlData, GObjectUnref> buffer;
  usbdevfs_urb& Fields() const { return *reinterpret_cast<usbdevfs_urb*>(data->data); }
};

struct UsbCameraBridge::Client {
  explicit Client(UMockdevIoctlClient* c)
      : ioctlClient(static_cast<UMockdevIoctlClient*>(g_object_ref(c))) {}

  std::unique_ptr<UMockdevIoctlClient, GObjectUnref> ioctlClient;
  // The camera, held from the claim of the interface to its release; the bridge's mutex
  // guards the pointer, each connection belongs to its worker.
  std::shared_ptr<vcamtest::Host> host;
  int bulkFd = -1;  // the bulk connection the reads use; -1: connect afresh first
  std::vector<std::shared_ptr<Urb>> inFlight;
  std::deque<std::shared_ptr<Urb>> reapable;
  std::unique_ptr<UMockdevIoctlData, GObjectUnref> parkedReap;  // a reap waiting for a URB
  std::chrono::steady_clock::time_point parkedUntil;
  // Last, so that they finish their jobs while everything above still exists.
  Worker control;
  Worker bulk;

  bool Owns(const std::shared_ptr<Urb>& urb) const {
    return std::find(inFlight.begin(), inFlight.end(), urb) != inFlight.end();
  }
};

UsbCameraBridge::UsbCameraBridge(UMockdevTestbed* testbed, std::string cameraSocket, int bus,
                                 std::optional<Id> id)
    : testbed_(testbed), cameraSocket_(std::move(cameraSocket)), id_(id) {
  std::vector<uint8_t> descriptors = ReadDescriptors(cameraSocket_);
  PatchIds(descriptors);
  char busNumber[8];
  std::snprintf(busNumber, sizeof busNumber, "%03d", bus);
  const std::string node = std::string("bus/usb/") + busNumber + "/001";
  devNode_ = "/dev/" + node;
  sysPath_ = "/sys/devices/usb" + std::to_string(bus);

  handler_ = umockdev_ioctl_base_new();
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
  GError* error = nullptr;
  // The handler first, so that the node is answered from the moment it exists.
  if (!umockdev_testbed_attach_ioctl(testbed_, devNode_.c_str(), handler_, &error)) {
    ADD_FAILURE() << "attach_ioctl: " << error->message;
    g_clear_error(&error);
  }
  const std::string description = "P: /devices/usb" + std::to_string(bus) + "\nN: " + node +
                                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" +
                                  devNode_ + "\nE: BUSNUM=" + busNumber +
                                  "\nE: DEVNUM=001\nA: busnum=" + std::to_string(bus) +
                                  "\\n\nA: devnum=1\\n\nA: bConfigurationValue=1\\n\n"
                                  "A: speed=480\\n\nH: descriptors=" +
                                  Hex(descriptors) + "\n";
  if (!umockdev_testbed_add_from_string(testbed_, description.c_str(), &error)) {
    ADD_FAILURE() << "add_from_string: " << error->message;
    g_clear_error(&error);
  }
  reapTimer_ = std::thread([this] { ExpireReaps(); });
}

UsbCameraBridge::~UsbCameraBridge() {
  bool present;
  {
    std::lock_guard lock(mutex_);
    present = !unplugged_;
  }
  if (present) umockdev_testbed_remove_device(testbed_, sysPath_.c_str());
  umockdev_testbed_detach_ioctl(testbed_, devNode_.c_str(), nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  reapWake_.notify_all();
  reapTimer_.join();
  std::map<UMockdevIoctlClient*, std::shared_ptr<Client>> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(clients_);
  }
  left.clear();
  g_object_unref(handler_);
}

void UsbCameraBridge::Unplug() {
  {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
    for (auto& [ioctlClient, c] : clients_) {
      if (c->bulkFd >= 0) ::shutdown(c->bulkFd, SHUT_RDWR);  // ends a waiting read
      for (const auto& urb : c->inFlight) {
        urb->Fields().status = -ESHUTDOWN;
        urb->Fields().actual_length = 0;
        c->reapable.push_back(urb);
      }
      c->inFlight.clear();
      Deliver(*c);
    }
  }
  umockdev_testbed_remove_device(testbed_, sysPath_.c_str());
}

gboolean UsbCameraBridge::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<UsbCameraBridge*>(self)->Handle(client);
}

// umockdev marks a node its client closed as no longer connected, without a signal that
// reaches us; so the bridge looks for such nodes whenever any node asks something.
void UsbCameraBridge::ForgetClosedNodes() {
  std::vector<std::shared_ptr<Client>> closed;
  {
    std::lock_guard lock(mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (umockdev_ioctl_client_get_connected(it->first)) {
        ++it;
        continue;
      }
      Client& c = *it->second;
      if (claimant_ == &c) claimant_ = nullptr;
      if (c.bulkFd >= 0) ::shutdown(c.bulkFd, SHUT_RDWR);
      c.bulkFd = -1;
      c.inFlight.clear();
      c.reapable.clear();
      c.parkedReap.reset();
      closed.push_back(std::move(it->second));
      it = clients_.erase(it);
    }
  }
  for (const auto& c : closed) {
    // A node closed without releasing the interface lets the camera go all the same.
    if (auto host = c->host) {
      c->bulk.Post([host] { host->bulk.Close(); });
      c->control.Post([host] { host->control.Close(); });
    }
  }
}  // the workers of the closed nodes finish their jobs and end here

std::shared_ptr<UsbCameraBridge::Client> UsbCameraBridge::ClientOf(UMockdevIoctlClient* client) {
  std::lock_guard lock(mutex_);
  auto& c = clients_[client];
  if (!c) c = std::make_shared<Client>(client);
  return c;
}

bool UsbCameraBridge::Handle(UMockdevIoctlClient* client) {
  ForgetClosedNodes();
  const std::shared_ptr<Client> c = ClientOf(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
      std::unique_ptr<UMockdevIoctlData, GObjectUnref> caps(Resolve(arg, 0, sizeof(uint32_t)));
      std::memcpy(caps->data, &kCapabilities, sizeof kCapabilities);
      Complete(client, 0, 0);
      return true;
    }
    case USBDEVFS_CLAIMINTERFACE:
      Claim(c, client);
      return true;
    case USBDEVFS_RELEASEINTERFACE: {
      Release(c);
      std::lock_guard lock(mutex_);
      Complete(client, unplugged_ ? -1 : 0, unplugged_ ? ENODEV : 0);
      return true;
    }
    case USBDEVFS_SETINTERFACE:
      SetInterface(c, client);
      return true;
    case USBDEVFS_SUBMITURB:
      Submit(c, client);
      return true;
    case USBDEVFS_REAPURB:
      Reap(*c, client, true);
      return true;
    case USBDEVFS_REAPURBNDELAY:
      Reap(*c, client, false);
      return true;
    case USBDEVFS_DISCARDURB:
      Discard(*c, client);
      return true;
    default:
      Complete(client, -1, ENOTTY);
      return true;
  }
}

void UsbCameraBridge::Claim(const std::shared_ptr<Client>& c, UMockdevIoctlClient* client) {
  {
    std::lock_guard lock(mutex_);
    if (unplugged_) return Complete(client, -1, ENODEV);
    if (claimant_ == c.get()) return Complete(client, 0, 0);
    if (claimant_) return Complete(client, -1, EBUSY);
  }
  auto host = std::make_shared<vcamtest::Host>();
  // The camera refuses a second host: to usbfs, an interface someone else holds.
  if (!host->Open(cameraSocket_)) return Complete(client, -1, EBUSY);
  std::lock_guard lock(mutex_);
  c->host = std::move(host);
  c->bulkFd = c->host->bulk.Fd();
  claimant_ = c.get();
  Complete(client, 0, 0);
}

// The kernel lets an interface go within the call; so the camera is let go of before the
// release returns, and an open right after it finds the camera free. A camera that does not
// answer must not hold the release up: both connections are cut first, which ends a forward
// still waiting on it.
void UsbCameraBridge::Release(const std::shared_ptr<Client>& c) {
  std::shared_ptr<vcamtest::Host> host;
  {
    std::lock_guard lock(mutex_);
    if (claimant_ != c.get()) return;
    claimant_ = nullptr;
    host = std::move(c->host);
    if (c->bulkFd >= 0) ::shutdown(c->bulkFd, SHUT_RDWR);
    c->bulkFd = -1;
    if (host->control.Fd() >= 0) ::shutdown(host->control.Fd(), SHUT_RDWR);
  }
  std::promise<void> bulkClosed, controlClosed;
  c->bulk.Post([&] {
    host->bulk.Close();
    bulkClosed.set_value();
  });
  c->control.Post([&] {
    host->control.Close();
    controlClosed.set_value();
  });
  bulkClosed.get_future().wait();
  controlClosed.get_future().wait();
}

void UsbCameraBridge::SetInterface(const std::shared_ptr<Client>& c, UMockdevIoctlClient* client) {
  std::unique_ptr<UMockdevIoctlData, GObjectUnref> arg(
      Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_setinterface)));
  const auto setting = *reinterpret_cast<const usbdevfs_setinterface*>(arg->data);
  std::shared_ptr<vcamtest::Host> host;
  {
    std::lock_guard lock(mutex_);
    if (unplugged_) return Complete(client, -1, ENODEV);
    host = c->host;
  }
  if (!host) return Complete(client, -1, EINVAL);  // the interface is not claimed
  c->control.Post([host, setting, client] {
    const auto reply =
        host->control.Control(kSetInterfaceType, kSetInterface,
                              static_cast<uint16_t>(setting.altsetting),
                              static_cast<uint16_t>(setting.interface), 0);
    const bool ok = reply.received && reply.result == 0;
    Complete(client, ok ? 0 : -1, ok ? 0 : (reply.received ? EPIPE : ENODEV));
  });
}

void UsbCameraBridge::Submit(const std::shared_ptr<Client>& c, UMockdevIoctlClient* client) {
  auto urb = std::make_shared<Urb>();
  urb->data.reset(Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_urb)));
  const usbdevfs_urb& u = urb->Fields();
  urb->buffer.reset(Resolve(urb->data.get(), offsetof(usbdevfs_urb, buffer),
                            static_cast<size_t>(std::max(u.buffer_length, 0))));
  const bool control = u.type == USBDEVFS_URB_TYPE_CONTROL &&
                       u.buffer_length >= static_cast<int>(kSetupBytes);
  const bool imageRead = u.type == USBDEVFS_URB_TYPE_BULK && u.endpoint == kImagePipe;
  {
    std::lock_guard lock(mutex_);
    if (unplugged_) return Complete(client, -1, ENODEV);
    if (!control && !imageRead) return Complete(client, -1, EINVAL);
    c->inFlight.push_back(urb);
    Complete(client, 0, 0);
  }
  Client* owner = c.get();
  if (control) {
    c->control.Post([this, owner, urb] { ForwardControl(owner, urb); });
  } else {
    c->bulk.Post([this, owner, urb] { ForwardBulk(owner, urb); });
  }
}

void UsbCameraBridge::ForwardControl(Client* c, const std::shared_ptr<Urb>& urb) {
  std::shared_ptr<vcamtest::Host> host;
  {
    std::lock_guard lock(mutex_);
    if (!c->Owns(urb)) return;  // discarded
    host = c->host;
  }
  const uint8_t* setup = urb->buffer->data;
  const uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
  const uint16_t index = static_cast<uint16_t>(setup[4] | setup[5] << 8);
  const uint16_t length = static_cast<uint16_t>(setup[6] | setup[7] << 8);
  const bool in = (setup[0] & 0x80) != 0;
  if (!host || urb->Fields().buffer_length < static_cast<int>(kSetupBytes + length)) {
    std::lock_guard lock(mutex_);
    return Finish(*c, urb, -EPIPE, {});
  }
  std::vector<uint8_t> out;
  if (!in) out.assign(setup + kSetupBytes, setup + kSetupBytes + length);
  const auto reply = host->control.Control(setup[0], setup[1], value, index, length, out);
  std::lock_guard lock(mutex_);
  if (!c->Owns(urb)) return;
  if (!reply.received) {
    if (c->host == host) unplugged_ = true;  // the camera behind the device is gone
    return Finish(*c, urb, -ESHUTDOWN, {});  // else cut off by the interface's release
  }
  if (reply.result != 0) return Finish(*c, urb, -EPIPE, {});
  if (!in) return Finish(*c, urb, 0, out);
  std::vector<uint8_t> data = reply.data;
  if (setup[0] == kStandardIn && setup[1] == kGetDescriptor && value == 0x0100) PatchIds(data);
  Finish(*c, urb, 0, data);
}

// The device descriptor as enumeration and the host's own request see it: with the ids given
// in place of the camera's.
void UsbCameraBridge::PatchIds(std::vector<uint8_t>& deviceDescriptor) const {
  if (!id_ || deviceDescriptor.size() < 12) return;
  deviceDescriptor[8] = static_cast<uint8_t>(id_->vendor);
  deviceDescriptor[9] = static_cast<uint8_t>(id_->vendor >> 8);
  deviceDescriptor[10] = static_cast<uint8_t>(id_->product);
  deviceDescriptor[11] = static_cast<uint8_t>(id_->product >> 8);
}

void UsbCameraBridge::ForwardBulk(Client* c, const std::shared_ptr<Urb>& urb) {
  for (;;) {
    std::shared_ptr<vcamtest::Host> host;
    bool reconnect;
    {
      std::lock_guard lock(mutex_);
      if (!c->Owns(urb)) return;  // discarded, or the device was unplugged
      host = c->host;
      reconnect = c->bulkFd < 0;
    }
    if (!host) {
      std::lock_guard lock(mutex_);
      return Finish(*c, urb, -EPIPE, {});
    }
    if (reconnect) {
      host->bulk.Close();
      const bool connected = host->bulk.Connect(cameraSocket_) && host->bulk.Hello(1, host->token) == 0;
      std::lock_guard lock(mutex_);
      if (!connected) {
        unplugged_ = true;
        return Finish(*c, urb, -ESHUTDOWN, {});
      }
      c->bulkFd = host->bulk.Fd();
    }
    const auto reply = host->bulk.Read(static_cast<uint32_t>(urb->Fields().buffer_length),
                                       kImagePipe);
    std::lock_guard lock(mutex_);
    if (!c->Owns(urb)) return;
    if (reply.received) return Finish(*c, urb, reply.result == 0 ? 0 : -EPIPE, reply.data);
    // Cut off by a discard meant for an earlier URB: read again on a fresh connection.
    if (c->bulkFd < 0 && !unplugged_) continue;
    unplugged_ = true;  // the camera closed its end: it is gone
    return Finish(*c, urb, -ESHUTDOWN, {});
  }
}

void UsbCameraBridge::Finish(Client& c, const std::shared_ptr<Urb>& urb, int status,
                             const std::vector<uint8_t>& data) {
  std::erase(c.inFlight, urb);
  usbdevfs_urb& u = urb->Fields();
  const bool control = u.type == USBDEVFS_URB_TYPE_CONTROL;
  const size_t room = static_cast<size_t>(u.buffer_length) - (control ? kSetupBytes : 0);
  const size_t length = status == 0 ? std::min(room, data.size()) : 0;
  const bool in = control ? (urb->buffer->data[0] & 0x80) != 0 : true;
  if (in && length > 0) {
    std::memcpy(urb->buffer->data + (control ? kSetupBytes : 0), data.data(), length);
  }
  u.status = status;
  u.actual_length = static_cast<int>(length);
  c.reapable.push_back(urb);
  Deliver(c);
}

void UsbCameraBridge::Reap(Client& c, UMockdevIoctlClient* client, bool wait) {
  std::unique_ptr<UMockdevIoctlData, GObjectUnref> slot(
      Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*)));
  std::lock_guard lock(mutex_);
  c.parkedReap = std::move(slot);
  c.parkedUntil = wait ? std::chrono::steady_clock::time_point::max()
                       : std::chrono::steady_clock::now() + kEmptyReapHold;
  if (!c.reapable.empty()) return Deliver(c);
  if (unplugged_ && c.inFlight.empty()) {
    c.parkedReap.reset();
    return Complete(client, -1, ENODEV);
  }
  reapWake_.notify_all();
}

void UsbCameraBridge::Deliver(Client& c) {
  if (!c.parkedReap || c.reapable.empty()) return;
  const std::shared_ptr<Urb> urb = std::move(c.reapable.front());
  c.reapable.pop_front();
  umockdev_ioctl_data_set_ptr(c.parkedReap.get(), 0, urb->data.get());
  c.parkedReap.reset();
  Complete(c.ioctlClient.get(), 0, 0);
}

void UsbCameraBridge::Discard(Client& c, UMockdevIoctlClient* client) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  const gulong address = *reinterpret_cast<const gulong*>(arg->data);
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(c.inFlight.begin(), c.inFlight.end(), [&](const auto& urb) {
    return urb->data->client_addr == address;
  });
  if (it == c.inFlight.end()) return Complete(client, -1, EINVAL);
  const std::shared_ptr<Urb> urb = *it;
  c.inFlight.erase(it);
  if (urb->Fields().type == USBDEVFS_URB_TYPE_BULK && c.bulkFd >= 0) {
    ::shutdown(c.bulkFd, SHUT_RDWR);  // the camera's answer to a cancelled read is dropped
    c.bulkFd = -1;
  }
  urb->Fields().status = -ENOENT;
  urb->Fields().actual_length = 0;
  c.reapable.push_back(urb);
  Complete(client, 0, 0);
}

void UsbCameraBridge::ExpireReaps() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto next = std::chrono::steady_clock::time_point::max();
    const auto now = std::chrono::steady_clock::now();
    for (auto& [ioctlClient, c] : clients_) {
      if (!c->parkedReap) continue;
      if (c->parkedUntil <= now) {
        c->parkedReap.reset();
        Complete(ioctlClient, -1, EAGAIN);
      } else {
        next = std::min(next, c->parkedUntil);
      }
    }
    if (next == std::chrono::steady_clock::time_point::max()) {
      reapWake_.wait(lock);
    } else {
      reapWake_.wait_until(lock, next);
    }
  }
}

}  // namespace testsupport
