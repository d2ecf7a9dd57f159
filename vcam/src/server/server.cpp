// Connection life cycle. A connection's descriptor is closed only after its thread has been
// joined, so shutdown() from another thread (unplug, or the holder leaving) never hits a
// reused descriptor; shutdown is also how a thread's blocking call is ended.
#include "server/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server/ctl.h"
#include "server/device_dir.h"
#include "server/socket_io.h"

namespace vcam::server {
namespace {

constexpr size_t kMaxOperatorLine = 4096;

bool FillAddress(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A socket file nobody accepts on is what a killed camera leaves behind.
bool SomeoneListens(const sockaddr_un& address) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool live =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return live;
}

// How far apart the bytes of a reply leave while the slow-link fault is on: each byte comes
// well within the 5 s a host gives one exchange, any whole reply long after.
constexpr auto kSlowLinkByteInterval = std::chrono::seconds(2);
// How long a host waits for a holder that hung up to be let go: its thread ends within a
// scheduling slice, far sooner on any machine that is not starved.
constexpr auto kHungUpHolderWait = std::chrono::seconds(2);

}  // namespace

bool Server::SendReply(const Connection& c, MessageType type, bool ok,
                       std::span<const uint8_t> payload) {
  const auto header = ReplyHeader(type, ok ? kResultOk : kResultStall, payload.size());
  const std::span<const uint8_t> parts[] = {header, payload};
  return Send(c, parts);
}

// The host cannot see a frame before its last byte, so holding that byte back until the link
// would have carried the rest is what charges the frame its wire time.
bool Server::SendFrame(const Connection& c, std::span<const uint8_t> frame,
                       std::chrono::steady_clock::time_point lastByteDue) {
  if (frame.empty() || std::chrono::steady_clock::now() >= lastByteDue) {
    return SendReply(c, MSG_READ_REPLY, true, frame);
  }
  const auto header = ReplyHeader(MSG_READ_REPLY, kResultOk, frame.size());
  const std::span<const uint8_t> head[] = {header, frame.first(frame.size() - 1)};
  if (!Send(c, head)) return false;
  WaitResult waited;
  while ((waited = WaitOn(c.fd, c.wakeFd, lastByteDue)) == WaitResult::Woken) {
  }
  if (waited == WaitResult::Closed) return false;
  const std::span<const uint8_t> tail[] = {frame.last(1)};
  return Send(c, tail);
}

bool Server::SendHelloReply(const Connection& c, uint8_t result, uint32_t token) {
  const auto reply = HelloReply(result, token);
  const std::span<const uint8_t> parts[] = {reply};
  return Send(c, parts);
}

// On a slow link a reply trickles out a byte at a time for as long as the fault lasts; a host
// that gives up and closes, or an unplug, ends it.
bool Server::Send(const Connection& c, std::span<const std::span<const uint8_t>> parts) {
  if (!camera_.SlowLinkFault()) return WriteAll(c.fd, parts);
  std::vector<uint8_t> bytes;
  for (std::span<const uint8_t> part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  for (size_t at = 0; at < bytes.size(); ++at) {
    const std::span<const uint8_t> rest(bytes.data() + at, bytes.size() - at);
    if (!camera_.SlowLinkFault()) return WriteAll(c.fd, std::span(&rest, 1));
    if (at > 0) {
      const auto due = std::chrono::steady_clock::now() + kSlowLinkByteInterval;
      WaitResult waited;
      while ((waited = WaitOn(c.fd, c.wakeFd, due)) == WaitResult::Woken) {
      }
      if (waited == WaitResult::Closed) return false;
    }
    const std::span<const uint8_t> one = rest.first(1);
    if (!WriteAll(c.fd, std::span(&one, 1))) return false;
  }
  return true;
}

Server::Server(device::Camera& camera, device::UsbDevice& usb, ServerOptions options)
    : camera_(camera),
      usb_(usb),
      options_(std::move(options)),
      tokenSource_(std::random_device{}()),
      pacer_(options_.linkBytesPerSecond) {}

Server::~Server() {
  Unplug();
}

bool Server::Start(std::string* error) {
  if (!ValidCameraName(options_.name)) {
    *error = "invalid camera name: " + options_.name;
    return false;
  }
  // Folders that were there before, ours or someone else's, must be as private as the ones
  // made now; the device folder is checked before anything is made inside it.
  for (const std::string& folder :
       {options_.dir, options_.dir + "/" + kInterfaceId, options_.dir + "/ctl"}) {
    if (!MakePrivateDirs(folder, error) || !CheckPrivateFolder(folder, error)) return false;
  }
  // The paths are remembered only once they are ours, so that a failed start never removes
  // another camera's socket.
  const std::string socketPath = DeviceSocketPath(options_.dir, options_.name);
  if (!Listen(socketPath, &deviceListen_, error)) return false;
  socketPath_ = socketPath;
  const std::string ctlPath = CtlSocketPath(options_.dir, options_.name);
  if (!Listen(ctlPath, &ctlListen_, error)) return false;
  ctlPath_ = ctlPath;
  acceptWake_ = MakeWakeFd();
  camera_.SetStreamListener([this] { WakeBulk(); });
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

bool Server::Listen(const std::string& path, int* fd, std::string* error) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) {
    *error = "socket path too long: " + path;
    return false;
  }
  if (SomeoneListens(address)) {
    *error = "a camera is already running at " + path;
    return false;
  }
  unlink(path.c_str());
  *fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const mode_t oldMask = umask(0177);  // the socket is born 0600
  const bool bound =
      *fd >= 0 && bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(oldMask);
  if (!bound || chmod(path.c_str(), 0600) != 0 || listen(*fd, 16) != 0) {
    *error = "cannot listen on " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void Server::AcceptLoop() {
  while (!unplugged_) {
    pollfd fds[3] = {{deviceListen_, POLLIN, 0}, {ctlListen_, POLLIN, 0}, {acceptWake_, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) break;
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      const int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) Spawn(fd, i == 1);
    }
    Reap(false);
  }
}

void Server::Spawn(int fd, bool operatorChannel) {
  auto connection = std::make_unique<Connection>();
  Connection& c = *connection;
  c.fd = fd;
  c.operatorChannel = operatorChannel;
  std::lock_guard lock(mutex_);
  connections_.push_back(std::move(connection));
  c.thread = std::thread([this, &c] {
    if (c.operatorChannel) {
      ServeOperator(c);
    } else {
      Serve(c);
    }
    shutdown(c.fd, SHUT_RDWR);  // the peer sees the end now, not when the thread is reaped
    c.done = true;
  });
}

void Server::Reap(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      if (all || (*it)->done) finished.splice(finished.end(), connections_, it);
      it = next;
    }
  }
  for (auto& c : finished) {
    if (c->thread.joinable()) c->thread.join();
    close(c->fd);
    if (c->wakeFd >= 0) close(c->wakeFd);
  }
}

uint32_t Server::NewToken() {
  uint32_t token = 0;
  while (token == 0) token = tokenSource_();
  return token;
}

void Server::Serve(Connection& c) {
  std::vector<uint8_t> body;
  if (ReadMessage(c.fd, body) != ReadStatus::Ok) return;
  const std::optional<Hello> hello = ParseHello(body);
  if (!hello || hello->magic != kHelloMagic) return;
  if (hello->version != kProtocolVersion || hello->role > 1) {
    SendHelloReply(c, kResultStall, 0);
    return;
  }
  const bool sameUser = PeerUid(c.fd) == geteuid();
  if (static_cast<Role>(hello->role) == Role::Control) {
    uint32_t token = 0;
    {
      std::unique_lock lock(mutex_);
      // A holder whose host has hung up has let the camera go, as a device's interface is free
      // once its host closed it, though the holder's thread may not have seen the end yet: the
      // next host waits for that rather than being turned away.
      if (holderToken_ != 0 && HolderHungUp())
        holderReleased_.wait_for(lock, kHungUpHolderWait, [this] { return holderToken_ == 0; });
      if (sameUser && holderToken_ == 0 && !unplugged_ && !plugPulled_) {
        token = holderToken_ = NewToken();
        c.token = token;
      }
    }
    if (token == 0) {
      SendHelloReply(c, kResultAccessDenied, 0);
      return;
    }
    if (SendHelloReply(c, kResultOk, token)) ServeControl(c, body);
    ReleaseHolder(token);
    return;
  }
  bool admitted = false;
  {
    std::lock_guard lock(mutex_);
    if (sameUser && hello->token != 0 && hello->token == holderToken_ && !unplugged_ &&
        !plugPulled_) {
      c.wakeFd = MakeWakeFd();
      admitted = c.wakeFd >= 0;
      c.bulk = admitted;
      c.token = hello->token;
    }
  }
  if (!SendHelloReply(c, admitted ? kResultOk : kResultAccessDenied, hello->token)) return;
  if (admitted) ServeBulk(c, body);
}

void Server::ServeControl(Connection& c, std::vector<uint8_t>& body) {
  std::vector<uint8_t> in;
  while (ReadMessage(c.fd, body) == ReadStatus::Ok) {
    bool ok = false;
    MessageType replyType;
    if (auto control = ParseControl(body)) {
      ok = usb_.Control(control->setup, control->data, in);
      replyType = MSG_CONTROL_REPLY;
    } else if (auto ioctl = ParseIoctl(body)) {
      ok = usb_.Ioctl(ioctl->code, ioctl->input, ioctl->capacity, in);
      replyType = MSG_IOCTL_REPLY;
    } else {
      return;  // malformed: the connection is dropped
    }
    if (!ok) in.clear();
    if (!SendReply(c, replyType, ok, in)) return;
  }
}

void Server::ServeBulk(Connection& c, std::vector<uint8_t>& body) {
  while (ReadMessage(c.fd, body) == ReadStatus::Ok) {
    const std::optional<ReadRequest> read = ParseRead(body);
    if (!read) return;
    if (read->endpoint != device::kBulkInEndpoint || read->length == 0) {
      if (!SendReply(c, MSG_READ_REPLY, false, {})) return;
      continue;
    }
    if (!ServeRead(c, *read)) return;
  }
}

// Produces the next frame, holds it until the frame time has passed, and sends it (cut to
// the read's length). A read that finds the stream stopped or stalled waits for a change.
bool Server::ServeRead(Connection& c, const ReadRequest& read) {
  while (!unplugged_) {
    // The host's request, or the change it waited for: a real camera has the frame ready by
    // then, so the time this process takes to render it is not charged to the link.
    const auto asked = FramePacer::Clock::now();
    {
      std::lock_guard pipe(bulkPipe_);
      device::FrameJob job;
      if (camera_.NextFrameJob(&job)) {
        scene::GroundTruth truth;
        const std::span<const uint8_t> frame = camera_.Produce(job, pacer_.Unlimited(), &truth);
        const double seconds = pacer_.FrameSeconds(frame.size(), job.exposure.shutterSeconds);
        const auto due = pacer_.Due(seconds);
        bool stillDue = true;
        for (;;) {
          const WaitResult waited = WaitOn(c.fd, c.wakeFd, due);
          if (waited == WaitResult::Closed) return false;
          if (waited == WaitResult::Deadline) break;
          if (!camera_.FrameDue()) {
            stillDue = false;
            break;
          }
        }
        if (stillDue) {
          const auto firstByte = std::max(due, asked);
          pacer_.Started(firstByte);
          const std::span<const uint8_t> sent =
              frame.first(std::min<size_t>(frame.size(), read.length));
          if (!SendFrame(c, sent, pacer_.LastByteDue(firstByte, sent.size()))) return false;
          camera_.FrameSent(job, sent.size(), seconds, truth);
          return true;
        }
      }
    }
    if (WaitOn(c.fd, c.wakeFd, FramePacer::Clock::time_point::max()) == WaitResult::Closed) {
      return false;
    }
  }
  return false;
}

void Server::ServeOperator(Connection& c) {
  auto answer = [&](const CtlOutcome& outcome) {
    const std::string text = EncodeCtlAnswer(outcome);
    const std::span<const uint8_t> parts[] = {
        {reinterpret_cast<const uint8_t*>(text.data()), text.size()}};
    WriteAll(c.fd, parts);
  };
  if (PeerUid(c.fd) != geteuid()) {
    answer({false, "access denied", false});
    return;
  }
  std::string line;
  char buffer[512];
  while (line.find('\n') == std::string::npos && line.size() < kMaxOperatorLine) {
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    line.append(buffer, static_cast<size_t>(n));
  }
  line = line.substr(0, line.find('\n'));
  std::vector<std::string> words;
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  const CtlOutcome outcome = ExecuteCtl(camera_, HostHeld(), words);
  if (outcome.unplug) PullPlug();
  answer(outcome);
  if (outcome.unplug && unplugRequest_) unplugRequest_();
}

void Server::ReleaseHolder(uint32_t token) {
  std::lock_guard lock(mutex_);
  if (holderToken_ != token) return;
  holderToken_ = 0;
  holderReleased_.notify_all();
  for (const auto& c : connections_) {
    if (c->bulk && c->token == token) shutdown(c->fd, SHUT_RDWR);
  }
}

void Server::WakeBulk() {
  std::lock_guard lock(mutex_);
  for (const auto& c : connections_) {
    if (c->bulk) Wake(c->wakeFd);
  }
}

bool Server::HolderHungUp() const {
  for (const auto& c : connections_) {
    if (c->bulk || c->operatorChannel || c->token != holderToken_) continue;
    pollfd p{c->fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  return false;
}

bool Server::HostHeld() const {
  std::lock_guard lock(mutex_);
  return holderToken_ != 0;
}

// What a host sees the moment the plug comes out, done before the operator hears "ok" so
// that a host's next request fails for sure: the camera's socket is gone, no host is admitted,
// and every host connection is cut. The rest of the teardown follows in Unplug.
void Server::PullPlug() {
  std::lock_guard lock(mutex_);
  plugPulled_ = true;
  if (!socketPath_.empty()) unlink(socketPath_.c_str());
  for (const auto& c : connections_) {
    if (c->operatorChannel) continue;
    shutdown(c->fd, SHUT_RDWR);
    if (c->wakeFd >= 0) Wake(c->wakeFd);
  }
}

void Server::Unplug() {
  if (unplugged_.exchange(true)) return;
  camera_.SetStreamListener(nullptr);
  if (acceptThread_.joinable()) {
    Wake(acceptWake_);
    acceptThread_.join();
  }
  for (const std::string& path : {socketPath_, ctlPath_}) {
    if (!path.empty()) unlink(path.c_str());
  }
  for (int fd : {deviceListen_, ctlListen_, acceptWake_}) {
    if (fd >= 0) close(fd);
  }
  {
    std::lock_guard lock(mutex_);
    for (const auto& c : connections_) {
      shutdown(c->fd, SHUT_RDWR);
      if (c->wakeFd >= 0) Wake(c->wakeFd);
    }
  }
  Reap(true);
}

}  // namespace vcam::server
