// A platform provider for tests: plays a scripted camera, records every call with the exact
// bytes that crossed the seam, and fails any single step on request.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testsupport {

enum class Op {
  GetClassDevs,
  EnumDeviceInterface,
  GetDeviceInterfacePath,
  DestroyDeviceInfoList,
  CreateFile,
  CloseHandle,
  WinUsbInitialize,
  WinUsbQueryInterfaceSettings,
  WinUsbSetCurrentAlternateSetting,
  WinUsbControlTransfer,
  WinUsbGetDescriptor,
  WinUsbReadPipe,
  WinUsbFree,
  DeviceIoControl,
  ReadFile,
  CancelReads,
  ResumeReads,
};

struct Call {
  Call(Op o) : op(o) {}  // NOLINT: calls are built from their operation alone
  Op op;
  std::vector<uint8_t> bytes;  // setup packet + OUT data, or I/O control input
  uint32_t code = 0;           // I/O control code
  uint32_t length = 0;         // buffer / output length offered
  bool overlapped = false;     // CreateFile
  std::string path;            // CreateFile
  uint32_t timeoutMs = 0;      // reads
};

class RecordingProvider final : public talcore::platform::Provider {
 public:
  RecordingProvider();

  // The scripted camera.
  bool present = true;
  int interfaces = 1;  // how many interfaces discovery lists while present, each this camera
  std::map<uint16_t, uint16_t> registers;           // answers of register reads
  std::vector<uint8_t> deviceDescriptor;            // 18 bytes
  std::map<uint8_t, std::vector<uint8_t>> strings;  // string descriptors by index (0: languages)
  std::vector<uint8_t> deviceInfoReply;             // 1,542 bytes
  // What every bulk read delivers, cut to the read's buffer as the camera cuts a frame; while
  // empty, a read reports the whole buffer and leaves it as it was.
  std::vector<uint8_t> frame;

  // The nth call (1-based, counted from now) of op fails with error; other calls succeed.
  // Several failures may be scripted, each with its own call.
  void FailOn(Op op, int nth = 1, uint32_t error = talcore::platform::kErrorGenFailure);
  // Every later call of op fails with error (0: they succeed again).
  void FailEvery(Op op, uint32_t error);

  std::vector<Call> Calls() const;
  std::vector<Call> CallsOf(Op op) const;
  void ClearCalls();
  int OpenDeviceHandles() const;
  int OpenUsbHandles() const;
  int OpenSets() const;

  // Provider
  talcore::platform::DeviceInfoSet GetClassDevs(const talcore::platform::Guid&) override;
  bool EnumDeviceInterface(talcore::platform::DeviceInfoSet, uint32_t index) override;
  bool GetDeviceInterfacePath(talcore::platform::DeviceInfoSet, uint32_t,
                              std::string* path) override;
  void DestroyDeviceInfoList(talcore::platform::DeviceInfoSet) override;
  talcore::platform::Handle CreateFile(const std::string& path, bool overlapped) override;
  bool CloseHandle(talcore::platform::Handle) override;
  bool WinUsbInitialize(talcore::platform::Handle, talcore::platform::WinUsbHandle*) override;
  bool WinUsbQueryInterfaceSettings(talcore::platform::WinUsbHandle, uint8_t,
                                    talcore::platform::InterfaceDescriptor*) override;
  bool WinUsbSetCurrentAlternateSetting(talcore::platform::WinUsbHandle, uint8_t) override;
  bool WinUsbControlTransfer(talcore::platform::WinUsbHandle,
                             const talcore::platform::SetupPacket& setup, uint8_t* buffer,
                             uint32_t bufferLength, uint32_t* transferred) override;
  bool WinUsbGetDescriptor(talcore::platform::WinUsbHandle, uint8_t type, uint8_t index,
                           uint16_t languageId, uint8_t* buffer, uint32_t bufferLength,
                           uint32_t* transferred) override;
  bool WinUsbReadPipe(talcore::platform::WinUsbHandle, uint8_t pipe, uint8_t* buffer,
                      uint32_t bufferLength, uint32_t timeoutMs, uint32_t* transferred) override;
  bool WinUsbFree(talcore::platform::WinUsbHandle) override;
  bool DeviceIoControl(talcore::platform::Handle, uint32_t code, const void* input,
                       uint32_t inputLength, void* output, uint32_t outputLength,
                       uint32_t* returned) override;
  bool ReadFile(talcore::platform::Handle, void* buffer, uint32_t length, uint32_t timeoutMs,
                uint32_t* read) override;
  void CancelReads(talcore::platform::Handle) override;
  void ResumeReads(talcore::platform::Handle) override;
  uint32_t GetLastError() override;

 private:
  // Records the call; false (with the error set) when this call is to fail.
  bool Record(Call call);
  uint16_t RegisterValue(uint16_t reg) const;
  uint32_t DeliverFrame(uint8_t* buffer, uint32_t length) const;

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<Op, int> seen_;
  std::map<std::pair<Op, int>, uint32_t> failures_;  // by operation and call number
  std::map<Op, uint32_t> everyFailure_;
  uint32_t lastError_ = 0;
  int deviceHandles_ = 0, usbHandles_ = 0, sets_ = 0;
};

// Little helpers for scripting descriptors.
std::vector<uint8_t> StringDescriptor(const std::u16string& text);

}  // namespace testsupport
