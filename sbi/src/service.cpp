// Requests to answers. Protocol errors are answered with HTTP 200 and the JSON error, as
// registration clients expect; only an unknown method or path gets an HTTP error.
#include "service.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "device/iris_capture.h"
#include "device/preview_stream.h"

namespace sbi {

namespace {

using nlohmann::json;
using protocol::ErrorCode;
using protocol::ErrorJson;

// How long a capture waits for a stream to hand over the camera: the stream ends after its
// current frame.
constexpr std::chrono::milliseconds kTakeOverWait{3000};
// How long a discovery waits for the camera while another request briefly has it.
constexpr std::chrono::milliseconds kStatusWait{1000};
constexpr std::chrono::milliseconds kStopPoll{10};

// Refusals take this path as well as results, so the status stays at http::Answer's default for
// both.
http::Answer JsonAnswer(const json& body) {
  http::Answer answer;
  answer.body = body.dump();
  return answer;
}

// Clears a flag when the request that set it is done.
struct FlagGuard {
  std::atomic<bool>& flag;
  ~FlagGuard() { flag = false; }
};

}  // namespace

// Handle and Methods both read this table, so a new method is added here. Two methods share the
// path /capture and are told apart by name alone.
const DeviceService::Route DeviceService::kRoutes[] = {
    {"MOSIPDISC", "/device", &DeviceService::Discover},
    {"MOSIPDINFO", "/info", &DeviceService::Info},
    {"RCAPTURE", "/capture", &DeviceService::Capture},
    {"CAPTURE", "/capture", &DeviceService::AuthCapture},
    {"STREAM", "/stream", &DeviceService::Stream},
};

const std::string& DeviceService::Methods() {
  // Built on the first call and kept; C++ makes the initialisation of a local static safe when
  // several threads arrive together.
  static const std::string methods = [] {
    std::string list;
    for (const Route& route : kRoutes) {
      if (list.find(route.method) != std::string::npos) continue;
      list += (list.empty() ? "" : ", ") + std::string(route.method);
    }
    return list + ", OPTIONS";
  }();
  return methods;
}

// Options and keys are held by reference, so both must outlive the service.
DeviceService::DeviceService(const Options& options, const signing::DeviceKeys& keys)
    : options_(options), keys_(keys), signer_(keys) {}

// The flag is set before the wait: a running capture sees it through its callback, a stream
// through Ending(), and newcomers are refused as Busy. Nothing here clears it again, so a stopped
// service stays stopped. If the deadline passes first, this returns with the work still running.
void DeviceService::Stop(std::chrono::milliseconds wait) {
  stopping_ = true;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while ((capturing_ || streaming_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kStopPoll);
}

// Looks for a row with both method and path. A known method on another path gives 404; a method in
// no row gives 405, which carries the Allow header.
http::Answer DeviceService::Handle(const http::Request& request) {
  bool methodKnown = false;
  for (const Route& route : kRoutes) {
    if (request.method != route.method) continue;
    methodKnown = true;
    if (request.path == route.path) return (this->*route.serve)(request.body);
  }
  http::Answer answer;
  answer.status = methodKnown ? MHD_HTTP_NOT_FOUND : MHD_HTTP_METHOD_NOT_ALLOWED;
  answer.body = methodKnown ? R"({"error":"no such path"})" : R"({"error":"unknown method"})";
  if (!methodKnown) answer.headers = {{MHD_HTTP_HEADER_ALLOW, Methods()}};
  return answer;
}

// Joins the given state with the identity last read from the camera. It does not try the camera
// itself, so callers must already know the state.
protocol::DeviceFacts DeviceService::FactsFor(device::CameraState state) {
  protocol::DeviceFacts facts;
  const capture::CameraInfo info = holder_.LastInfo();
  facts.serialNo = info.serialNumber;
  facts.make = info.manufacturer;
  facts.model = info.product;
  facts.firmware = info.firmwareVersion;
  facts.deviceProvider =
      options_.deviceProvider.empty() ? info.manufacturer : options_.deviceProvider;
  facts.deviceProviderId =
      options_.deviceProviderId.empty() ? info.manufacturer : options_.deviceProviderId;
  // A development key overrides the configured env, so answers signed with it are marked as such.
  facts.env = keys_.Development() ? "Developer" : options_.env;
  facts.port = port_;
  switch (state) {
    case device::CameraState::kReady:
      facts.status = "Ready";
      facts.statusError = ErrorCode::kSuccess;
      break;
    case device::CameraState::kHeldElsewhere:
      facts.status = "Busy";
      facts.statusError = ErrorCode::kBusy;
      break;
    case device::CameraState::kAbsent:
      facts.status = "Not Ready";
      facts.statusError = ErrorCode::kNoDevice;
      break;
  }
  return facts;
}

// While a capture or stream runs, the answer is Busy without touching the lock. Otherwise the
// camera is acquired and released at once under the lock, just to learn its state.
protocol::DeviceFacts DeviceService::Facts() {
  if (capturing_ || streaming_) return FactsFor(device::CameraState::kHeldElsewhere);
  std::unique_lock<std::timed_mutex> use(holder_.Lock(), kStatusWait);
  if (!use.owns_lock()) return FactsFor(device::CameraState::kHeldElsewhere);
  const device::CameraState state = holder_.Acquire();
  holder_.Release();
  return FactsFor(state);
}

http::Answer DeviceService::Discover(const std::string& body) {
  bool iris = false;
  // The refusal has the shape of a discovery answer, an array, with one element that holds only
  // the error.
  if (const protocol::Refusal refusal = protocol::ParseDiscoveryRequest(body, iris))
    return JsonAnswer(json::array({{{"error", ErrorJson(refusal.code, refusal.reason)}}}));
  json devices = json::array();
  if (iris) {
    const protocol::DeviceFacts facts = Facts();
    const std::string digitalId =
        signing::Base64Url(protocol::DigitalId(facts, std::chrono::system_clock::now()).dump());
    devices.push_back(protocol::DeviceEntry(facts, digitalId, false));
  }
  return JsonAnswer(devices);
}

// Signs twice: first the digital id, then the device entry that contains that signature. The
// signer's empty string marks a failure; it skips the second step or empties its result, and
// either way the answer carries kSigningFailed instead of the camera's status.
http::Answer DeviceService::Info(const std::string&) {
  const protocol::DeviceFacts facts = Facts();
  const std::string digitalId =
      signer_.Sign(protocol::DigitalId(facts, std::chrono::system_clock::now()).dump());
  const std::string deviceInfo =
      digitalId.empty() ? std::string()
                        : signer_.Sign(protocol::DeviceEntry(facts, digitalId, true).dump());
  const json error =
      deviceInfo.empty() ? ErrorJson(ErrorCode::kSigningFailed) : ErrorJson(facts.statusError);
  return JsonAnswer(json::array({{{"deviceInfo", deviceInfo}, {"error", error}}}));
}

http::Answer DeviceService::Capture(const std::string& body) {
  protocol::CaptureRequest request;
  if (const protocol::Refusal refusal = protocol::ParseCaptureRequest(body, request))
    return JsonAnswer(protocol::CaptureRefusal(refusal.code, refusal.reason));
  // exchange sets the flag and tells whether it was set already, so of two captures arriving
  // together only one goes on. The guard comes after this test, so a refused request can't clear
  // the flag of the running one.
  if (stopping_ || capturing_.exchange(true))
    return JsonAnswer(protocol::CaptureRefusal(ErrorCode::kBusy));
  const FlagGuard capturing{capturing_};
  // Makes Ending() true, which asks the stream to give up the camera. capturing_ is set before
  // streaming_ is read, while Stream sets streaming_ before it reads capturing_ again, so at least
  // one of the two notices the other.
  takeOver_ = streaming_.load();
  std::unique_lock<std::timed_mutex> use(holder_.Lock(), kTakeOverWait);
  // Cleared whether or not the lock was won; left set, it would end the next stream as well.
  takeOver_ = false;
  if (!use.owns_lock()) return JsonAnswer(protocol::CaptureRefusal(ErrorCode::kBusy));

  device::CameraState state = holder_.Acquire();
  device::IrisCaptureOutcome outcome;
  if (state == device::CameraState::kReady) {
    outcome =
        device::CaptureIrises(holder_.Camera(), holder_.Settings(), request.eyes, request.timeout,
                              request.score, options_.record, [this] { return stopping_.load(); });
    // A camera that failed the capture may be gone.
    if (outcome.error == ErrorCode::kCameraFailed) state = holder_.Acquire();
  }
  holder_.Release();
  // Signing needs no camera, so the lock is given back first. capturing_ stays set until the
  // return, so another capture is still refused meanwhile.
  use.unlock();
  // The state is tested before the outcome because the outcome is filled only if the camera was
  // ready. A camera that failed and is now absent is therefore reported as kNoDevice, not
  // kCameraFailed.
  if (state == device::CameraState::kHeldElsewhere)
    return JsonAnswer(protocol::CaptureRefusal(ErrorCode::kBusy));
  if (state == device::CameraState::kAbsent)
    return JsonAnswer(protocol::CaptureRefusal(ErrorCode::kNoDevice));
  if (outcome.error != ErrorCode::kSuccess)
    return JsonAnswer(protocol::CaptureRefusal(outcome.error));

  const protocol::DeviceFacts facts = FactsFor(device::CameraState::kReady);
  const std::string digitalId =
      signer_.Sign(protocol::DigitalId(facts, std::chrono::system_clock::now()).dump());
  json biometrics = json::array();
  // The first eye's hash links to the client's previousHash and each later one to the eye before
  // it, so the order of outcome.eyes is part of the result.
  signing::Sha256Digest previous = request.previousHash;
  for (const device::BestEye& eye : outcome.eyes) {
    const protocol::CapturedEye captured{eye.side->Right() ? "Right" : "Left", eye.record,
                                         eye.quality, eye.taken};
    const std::string data =
        signer_.Sign(protocol::BiometricData(facts, digitalId, request, captured).dump());
    // One failed signature refuses the whole capture; entries already built are dropped.
    if (digitalId.empty() || data.empty())
      return JsonAnswer(protocol::CaptureRefusal(ErrorCode::kSigningFailed));
    previous = protocol::ChainHash(previous, eye.record);
    biometrics.push_back({{"specVersion", protocol::kSpecVersion},
                          {"data", data},
                          {"hash", signing::UpperHex(previous)},
                          {"error", ErrorJson(ErrorCode::kSuccess)}});
  }
  return JsonAnswer({{"biometrics", biometrics}});
}

http::Answer DeviceService::AuthCapture(const std::string&) {
  return JsonAnswer(protocol::CaptureRefusal(ErrorCode::kNotSupported));
}

// Claims streaming_, then the camera lock, then the camera, and hands the lock and the flag to the
// PreviewStream, which outlives this call inside the answer. Its callback uses `this`, so the
// service must outlive the stream.
http::Answer DeviceService::Stream(const std::string& body) {
  const auto refuse = [](ErrorCode code, std::string_view detail = {}) {
    return JsonAnswer({{"error", ErrorJson(code, detail)}});
  };
  protocol::StreamRequest request;
  if (const protocol::Refusal refusal = protocol::ParseStreamRequest(body, request))
    return refuse(refusal.code, refusal.reason);
  if (stopping_ || capturing_ || streaming_.exchange(true)) return refuse(ErrorCode::kBusy);
  // Until the stream exists, a refusal clears the flag; then the stream's end does.
  const auto refuseStarted = [&](ErrorCode code) {
    streaming_ = false;
    return refuse(code);
  };
  // Does not wait: whoever has the lock, even a status query in Facts, makes the stream Busy.
  std::unique_lock<std::timed_mutex> use(holder_.Lock(), std::try_to_lock);
  // capturing_ is read again because a capture may have started since the first test; the stream
  // then gives way.
  if (!use.owns_lock() || capturing_) return refuseStarted(ErrorCode::kBusy);
  const device::CameraState state = holder_.Acquire();
  if (state != device::CameraState::kReady) {
    // The camera is released while `use` still holds the lock, as in Facts and Capture.
    holder_.Release();
    return refuseStarted(state == device::CameraState::kAbsent ? ErrorCode::kNoDevice
                                                               : ErrorCode::kBusy);
  }
  auto stream = std::make_unique<device::PreviewStream>(
      holder_, std::move(use), request.eyes, request.timeout, [this] { return Ending(); },
      streaming_);
  if (!stream->Started()) return refuse(ErrorCode::kCameraFailed);
  http::Answer answer;
  answer.contentType = device::kStreamContentType;
  answer.stream = std::move(stream);
  return answer;
}

}  // namespace sbi
