// The recording fake: a camera of fixed answers with a transcript of every call.
#include "recording_provider.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace testsupport {

using namespace talcore::platform;

namespace {
// Apart from GetLastError, each provider call is passed to Record, which logs it, counts it and
// decides whether it fails as planned; a fixed answer follows on success. Handle arguments are
// ignored, and opening twice returns the same number, so leaks show in the open counters rather
// than in the handles. The mutex lets a test read the transcript or plan failures while another
// thread is making calls.
constexpr Handle kDevice = 100;
constexpr WinUsbHandle kUsb = 200;
constexpr DeviceInfoSet kSet = 300;
}  // namespace

// The first byte is the total length, the second the string type, then each UTF-16 unit follows
// low byte first. "SN-1" gives 2 + 2 * 4 = 10 bytes. The length must fit one byte, so 126 units is
// the limit.
std::vector<uint8_t> StringDescriptor(const std::u16string& text) {
  std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
  for (char16_t c : text) {
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(static_cast<uint8_t>(c >> 8));
  }
  return d;
}

RecordingProvider::RecordingProvider() {
  deviceDescriptor = {18,   1,    0x00, 0x02, 0,    0, 0, 64, 0x09,
                      0x12, 0x01, 0x00, 0x02, 0x01, 1, 2, 3,  1};
  strings[0] = {4, 3, 0x09, 0x04};
  strings[1] = StringDescriptor(u"Halvern");
  strings[2] = StringDescriptor(u"Orvanta Test Camera");
  strings[3] = StringDescriptor(u"SN-1");
  deviceInfoReply.assign(1542, 0);
}

void RecordingProvider::FailOn(Op op, int nth, uint32_t error) {
  std::lock_guard lock(mutex_);
  // Stored under the absolute call number: with 3 calls seen, nth 1 becomes call 4. The count only
  // grows, so the plan strikes once.
  failures_[{op, seen_[op] + nth}] = error;
}

// Holds until it is replaced or lifted with error 0; failures planned by FailOn stay in place.
void RecordingProvider::FailEvery(Op op, uint32_t error) {
  std::lock_guard lock(mutex_);
  if (error == 0) {
    everyFailure_.erase(op);
  } else {
    everyFailure_[op] = error;
  }
}

std::vector<Call> RecordingProvider::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<Call> RecordingProvider::CallsOf(Op op) const {
  std::vector<Call> out;
  // Works on the copy Calls() returns, so the lock is not held while filtering.
  for (const Call& c : Calls()) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

void RecordingProvider::ClearCalls() {
  std::lock_guard lock(mutex_);
  // Only the transcript goes. The call counts, planned failures and open counters remain, so
  // FailOn still counts from the true number of calls.
  calls_.clear();
}

// Rises on a successful open and falls on every close, so a leak leaves it above zero and a double
// close can take it below.
int RecordingProvider::OpenDeviceHandles() const {
  return deviceHandles_;
}
int RecordingProvider::OpenUsbHandles() const {
  return usbHandles_;
}
int RecordingProvider::OpenSets() const {
  return sets_;
}

bool RecordingProvider::Record(Call call) {
  std::lock_guard lock(mutex_);
  // Copied out first, because the call is moved into the transcript on the next line.
  const Op op = call.op;
  calls_.push_back(std::move(call));
  // Failed calls count too, and are already in the transcript. A numbered failure is looked up
  // before the lasting one, so its error wins when both apply.
  const int n = ++seen_[op];
  if (const auto it = failures_.find({op, n}); it != failures_.end()) {
    lastError_ = it->second;
    return false;
  }
  if (const auto every = everyFailure_.find(op); every != everyFailure_.end()) {
    lastError_ = every->second;
    return false;
  }
  return true;
}

uint16_t RecordingProvider::RegisterValue(uint16_t reg) const {
  // A lookup that adds nothing: a register the test never set reads as 0 and stays absent from the
  // map.
  const auto it = registers.find(reg);
  return it == registers.end() ? 0 : it->second;
}

DeviceInfoSet RecordingProvider::GetClassDevs(const Guid&) {
  if (!Record({Op::GetClassDevs})) return kInvalidDeviceInfoSet;
  ++sets_;
  return kSet;
}

bool RecordingProvider::EnumDeviceInterface(DeviceInfoSet, uint32_t index) {
  if (!Record({Op::EnumDeviceInterface})) return false;
  // With interfaces at 2, indexes 0 and 1 succeed and index 2 ends the listing. With present false
  // it ends at index 0.
  if (!present || index >= static_cast<uint32_t>(interfaces)) {
    lastError_ = kErrorNoMoreItems;
    return false;
  }
  return true;
}

bool RecordingProvider::GetDeviceInterfacePath(DeviceInfoSet, uint32_t index, std::string* path) {
  // Checks neither present nor the range, so only enumeration tells a caller whether the index
  // exists.
  if (!Record({Op::GetDeviceInterfacePath})) return false;
  *path = "fake-camera-" + std::to_string(index);
  return true;
}

void RecordingProvider::DestroyDeviceInfoList(DeviceInfoSet) {
  // The result is ignored: a planned failure sets the last error, but the set still counts as
  // closed. CloseHandle and WinUsbFree do the same.
  Record({Op::DestroyDeviceInfoList});
  --sets_;
}

Handle RecordingProvider::CreateFile(const std::string& path, bool overlapped) {
  Call call{Op::CreateFile};
  call.overlapped = overlapped;
  call.path = path;
  if (!Record(std::move(call))) return kInvalidHandle;
  ++deviceHandles_;
  return kDevice;
}

bool RecordingProvider::CloseHandle(Handle) {
  Record({Op::CloseHandle});
  --deviceHandles_;
  return true;
}

bool RecordingProvider::WinUsbInitialize(Handle, WinUsbHandle* usb) {
  if (!Record({Op::WinUsbInitialize})) return false;
  ++usbHandles_;
  *usb = kUsb;
  return true;
}

bool RecordingProvider::WinUsbQueryInterfaceSettings(WinUsbHandle, uint8_t,
                                                     InterfaceDescriptor* descriptor) {
  if (!Record({Op::WinUsbQueryInterfaceSettings})) return false;
  *descriptor = {0, 0, 1, 0xFF};
  return true;
}

bool RecordingProvider::WinUsbSetCurrentAlternateSetting(WinUsbHandle, uint8_t) {
  return Record({Op::WinUsbSetCurrentAlternateSetting});
}

bool RecordingProvider::WinUsbControlTransfer(WinUsbHandle, const SetupPacket& setup,
                                              uint8_t* buffer, uint32_t bufferLength,
                                              uint32_t* transferred) {
  Call call{Op::WinUsbControlTransfer};
  call.bytes.reserve(8u + setup.length);
  // The setup packet as it goes over USB, low bytes first: {0xC0, 0x61, 0, 60, 2} is logged as C0
  // 61 00 00 3C 00 02 00.
  call.bytes = {setup.requestType,
                setup.request,
                static_cast<uint8_t>(setup.value),
                static_cast<uint8_t>(setup.value >> 8),
                static_cast<uint8_t>(setup.index),
                static_cast<uint8_t>(setup.index >> 8),
                static_cast<uint8_t>(setup.length),
                static_cast<uint8_t>(setup.length >> 8)};
  // Bit 7 of the request type means device to host. Only outgoing data is appended to the log,
  // since an incoming buffer holds nothing yet.
  const bool in = setup.requestType & 0x80;
  if (!in && buffer) call.bytes.insert(call.bytes.end(), buffer, buffer + setup.length);
  call.length = bufferLength;
  if (!Record(std::move(call))) return false;
  *transferred = setup.length;
  // The index picks the register and the request code plays no part. A value of 0x0102 arrives as
  // 02 01; bytes past the second are left as they were.
  if (in && setup.length >= 2) {
    const uint16_t v = RegisterValue(setup.index);
    buffer[0] = static_cast<uint8_t>(v);
    buffer[1] = static_cast<uint8_t>(v >> 8);
  }
  return true;
}

bool RecordingProvider::WinUsbGetDescriptor(WinUsbHandle, uint8_t type, uint8_t index,
                                            uint16_t languageId, uint8_t* buffer,
                                            uint32_t bufferLength, uint32_t* transferred) {
  Call call{Op::WinUsbGetDescriptor};
  call.bytes = {type, index, static_cast<uint8_t>(languageId),
                static_cast<uint8_t>(languageId >> 8)};
  call.length = bufferLength;
  if (!Record(std::move(call))) return false;
  const std::vector<uint8_t>* source = nullptr;
  if (type == 1) source = &deviceDescriptor;
  if (type == 3 && strings.count(index)) source = &strings.at(index);
  if (!source) {
    lastError_ = kErrorGenFailure;
    return false;
  }
  // A short buffer gets the beginning and still succeeds. Two bytes of the "SN-1" descriptor are
  // 10 and 3, enough to learn the full length.
  const uint32_t n = std::min<uint32_t>(bufferLength, static_cast<uint32_t>(source->size()));
  std::memcpy(buffer, source->data(), n);
  *transferred = n;
  return true;
}

bool RecordingProvider::WinUsbReadPipe(WinUsbHandle, uint8_t pipe, uint8_t* buffer,
                                       uint32_t bufferLength, uint32_t timeoutMs,
                                       uint32_t* transferred) {
  Call call{Op::WinUsbReadPipe};
  call.code = pipe;
  call.length = bufferLength;
  call.timeoutMs = timeoutMs;
  if (!Record(std::move(call))) return false;
  *transferred = DeliverFrame(buffer, bufferLength);
  return true;
}

uint32_t RecordingProvider::DeliverFrame(uint8_t* buffer, uint32_t length) const {
  std::lock_guard lock(mutex_);
  // With no frame set, the read claims to have filled the request without touching the buffer:
  // 1234 bytes asked, 1234 reported. A set frame is cut to the request, or gives a short read if
  // smaller.
  if (frame.empty()) return length;
  const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(frame.size()));
  std::memcpy(buffer, frame.data(), n);
  return n;
}

bool RecordingProvider::WinUsbFree(WinUsbHandle) {
  Record({Op::WinUsbFree});
  --usbHandles_;
  return true;
}

bool RecordingProvider::DeviceIoControl(Handle, uint32_t code, const void* input,
                                        uint32_t inputLength, void* output, uint32_t outputLength,
                                        uint32_t* returned) {
  Call call{Op::DeviceIoControl};
  const auto* in = static_cast<const uint8_t*>(input);
  // Copied before Record, so the input of a failing call can be inspected too.
  if (in) call.bytes.assign(in, in + inputLength);
  call.code = code;
  call.length = outputLength;
  if (!Record(std::move(call))) return false;
  *returned = 0;
  if (code == 0x22E004 && output) {
    const uint32_t n =
        std::min<uint32_t>(outputLength, static_cast<uint32_t>(deviceInfoReply.size()));
    std::memcpy(output, deviceInfoReply.data(), n);
    *returned = n;
  } else if (output && outputLength >= 2 && inputLength >= 8) {
    // Bytes 6 and 7 of the input hold the register number, low byte first: 3C 00 is register 60.
    // The length check above keeps this within the input.
    const uint16_t v = RegisterValue(static_cast<uint16_t>(in[6] | in[7] << 8));
    static_cast<uint8_t*>(output)[0] = static_cast<uint8_t>(v);
    static_cast<uint8_t*>(output)[1] = static_cast<uint8_t>(v >> 8);
    *returned = outputLength;
  }
  return true;
}

bool RecordingProvider::ReadFile(Handle, void* buffer, uint32_t length, uint32_t timeoutMs,
                                 uint32_t* read) {
  Call call{Op::ReadFile};
  call.length = length;
  call.timeoutMs = timeoutMs;
  if (!Record(std::move(call))) return false;
  *read = DeliverFrame(static_cast<uint8_t*>(buffer), length);
  return true;
}

// Nothing needs interrupting, as ReadFile here never blocks; the call is only logged.
void RecordingProvider::CancelReads(Handle) {
  Record({Op::CancelReads});
}
void RecordingProvider::ResumeReads(Handle) {
  Record({Op::ResumeReads});
}

// Not logged, and a success doesn't clear the value, so it means something only right after a
// failed call.
uint32_t RecordingProvider::GetLastError() {
  return lastError_;
}

}  // namespace testsupport
