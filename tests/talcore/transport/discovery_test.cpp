// Binding and identity over the recording provider: every failure path with its status and
// with everything it opened released again.
#include "transport/discovery.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_device.h"
#include "talcore.h"

namespace {

using talcore::DeviceInterfaceEntry;
using testsupport::Op;

// Exercises binding and identity reading against a scripted provider, so a failure can be placed
// at a chosen call and the open handles counted afterwards. Bind tests start from `fresh()` and
// look at the status, the state and the handles left open. Identity tests script the replies
// first, then read through a state from `Bound`. The provider is global: tests that need their own
// install it with `SetProvider` and put `fake` back at the end.
constexpr DeviceInterfaceEntry kWinUsb = talcore::kDeviceInterfaceTable[0];
// Same interface id as `kWinUsb`; the 1 selects the kernel-driver path, which opens a synchronous
// handle and never initialises WinUSB.
constexpr DeviceInterfaceEntry kKernel = {kWinUsb.interfaceId, 1};

class DiscoveryTest : public testsupport::FakeDeviceTest {
 protected:
  talcore::DeviceState fresh() {
    talcore::DeviceState s{};
    talcore::ResetDeviceState(s);
    return s;
  }
};

// Each provider lists one interface, so a single failure leaves nothing else to try and its own
// status reaches the caller. `CreateFile` appears twice because the error decides: access denied
// gives `OC_ERR_ACCESS`, file not found gives `OC_ERROR`.
TEST_F(DiscoveryTest, BindFailuresReleaseWhatTheyOpened) {
  struct Case {
    const char* name;
    Op failing;
    uint32_t error;
    int status;
  } cases[] = {
      {"no device set", Op::GetClassDevs, talcore::platform::kErrorGenFailure, OC_ERR_NO_DEVICE},
      {"no interface", Op::EnumDeviceInterface, talcore::platform::kErrorNoMoreItems,
       OC_ERR_NO_DEVICE},
      {"no detail", Op::GetDeviceInterfacePath, talcore::platform::kErrorGenFailure,
       OC_ERR_NO_DEVICE},
      {"held elsewhere", Op::CreateFile, talcore::platform::kErrorAccessDenied, OC_ERR_ACCESS},
      {"open failed", Op::CreateFile, talcore::platform::kErrorFileNotFound, OC_ERROR},
      {"winusb init", Op::WinUsbInitialize, talcore::platform::kErrorGenFailure, OC_ERROR},
      {"interface query", Op::WinUsbQueryInterfaceSettings, talcore::platform::kErrorGenFailure,
       OC_ERROR},
      {"alternate setting", Op::WinUsbSetCurrentAlternateSetting,
       talcore::platform::kErrorGenFailure, OC_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new provider per case starts its call numbers and handle counts at zero, so a leak in one
    // case cannot show up in the next.
    testsupport::RecordingProvider local;
    talcore::platform::SetProvider(&local);
    local.FailOn(c.failing, 1, c.error);
    auto s = fresh();
    EXPECT_EQ(talcore::BindDevice(s, kWinUsb), c.status);
    EXPECT_EQ(s.IsOpen, 0);
    EXPECT_EQ(s.UsesWinUsb, 0);
    EXPECT_EQ(s.DeviceHandle, talcore::platform::kInvalidHandle);
    // How much there is to release depends on the step: a failed `WinUsbInitialize` leaves a
    // device handle to close, a failed interface query a USB handle as well.
    EXPECT_EQ(local.OpenDeviceHandles(), 0);
    EXPECT_EQ(local.OpenUsbHandles(), 0);
    EXPECT_EQ(local.OpenSets(), 0);
  }
  // The last provider installed was a loop local that no longer exists, so the fixture's must be
  // back before anything else calls the platform.
  talcore::platform::SetProvider(&fake);
}

// Interfaces are tried in the order listed: one that is broken, refuses us or is held
// elsewhere hides none after it, and is released before the next is tried. When none binds,
// one held elsewhere is what the caller hears.
TEST_F(DiscoveryTest, BindTriesEveryListedInterfaceInTurn) {
  using talcore::platform::kErrorAccessDenied;
  using talcore::platform::kErrorGenFailure;
  struct Failure {
    Op op;
    uint32_t error;
  };
  // The first two fail the open itself, so that interface never yields a handle. `noAlternate`
  // fails after a successful open, so there are handles to release before moving on.
  const Failure denied{Op::CreateFile, kErrorAccessDenied};
  const Failure unopenable{Op::CreateFile, kErrorGenFailure};
  const Failure noAlternate{Op::WinUsbSetCurrentAlternateSetting, kErrorGenFailure};
  struct Case {
    const char* name;
    std::vector<Failure> failures;  // of the listed interfaces, in order
    int status;
    const char* bound;  // the path opened last
  } cases[] = {
      {"held first", {denied}, OC_SUCCESS, "fake-camera-1"},
      {"broken first", {unopenable}, OC_SUCCESS, "fake-camera-1"},
      {"bad interface first", {noAlternate}, OC_SUCCESS, "fake-camera-1"},
      {"two bad, then one", {unopenable, denied}, OC_SUCCESS, "fake-camera-2"},
      {"all held", {denied, denied, denied}, OC_ERR_ACCESS, "fake-camera-2"},
      {"held and broken", {denied, unopenable, unopenable}, OC_ERR_ACCESS, "fake-camera-2"},
      {"broken and held", {unopenable, unopenable, denied}, OC_ERR_ACCESS, "fake-camera-2"},
      {"all broken", {unopenable, noAlternate, unopenable}, OC_ERROR, "fake-camera-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RecordingProvider local;
    // Case lists shorter than three leave the remaining interfaces working; paths count from zero,
    // so "fake-camera-2" is the third.
    local.interfaces = 3;
    talcore::platform::SetProvider(&local);
    // Interface i is the (i+1)th open; those that open reach the alternate setting in turn.
    int opened = 0;
    for (size_t i = 0; i < c.failures.size(); ++i) {
      const Failure& f = c.failures[i];
      // For "all broken" this scripts `CreateFile` calls 1 and 3, but alternate-setting call 1:
      // interface 0 never opened, so interface 1 is the first to get that far.
      local.FailOn(f.op, f.op == Op::CreateFile ? static_cast<int>(i) + 1 : ++opened, f.error);
    }
    auto s = fresh();
    EXPECT_EQ(talcore::BindDevice(s, kWinUsb), c.status);
    const auto opens = local.CallsOf(Op::CreateFile);
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.back().path, c.bound);
    EXPECT_EQ(s.IsOpen, c.status == OC_SUCCESS);
    // Success keeps exactly the bound interface's handle. In "bad interface first" two opens
    // succeed, so a count of 2 would mean the rejected one was not closed.
    EXPECT_EQ(local.OpenDeviceHandles(), c.status == OC_SUCCESS ? 1 : 0);
    EXPECT_EQ(local.OpenSets(), 0);
    talcore::UnbindDevice(s);
  }
  talcore::platform::SetProvider(&fake);
}

TEST_F(DiscoveryTest, BindOpensWinUsbOverlappedAndKernelSynchronous) {
  auto s = fresh();
  ASSERT_EQ(talcore::BindDevice(s, kWinUsb), OC_SUCCESS);
  EXPECT_TRUE(s.IsOpen && s.UsesWinUsb);
  // WinUSB requires a handle opened for overlapped I/O.
  EXPECT_TRUE(fake.CallsOf(Op::CreateFile).at(0).overlapped);
  talcore::UnbindDevice(s);
  EXPECT_EQ(fake.OpenUsbHandles(), 0);
  EXPECT_EQ(fake.OpenDeviceHandles(), 0);

  auto k = fresh();
  ASSERT_EQ(talcore::BindDevice(k, kKernel), OC_SUCCESS);
  EXPECT_FALSE(k.UsesWinUsb);
  // `fake` keeps the calls of both binds, so index 1 is the kernel open; the single
  // `WinUsbInitialize` checked next belongs to the first bind.
  EXPECT_FALSE(fake.CallsOf(Op::CreateFile).at(1).overlapped);
  EXPECT_TRUE(fake.CallsOf(Op::WinUsbInitialize).size() == 1);
  talcore::UnbindDevice(k);
}

TEST_F(DiscoveryTest, WinUsbIdentity) {
  fake.strings[2] = testsupport::StringDescriptor(u"");  // bLength 2: empty
  fake.deviceDescriptor[16] = 0;                         // no serial number string
  auto& s = Bound(true);
  EXPECT_EQ(talcore::ReadDeviceIdentity(s), 0);
  EXPECT_EQ(s.DriverVersion, 0x0100);
  EXPECT_EQ(s.VendorId, 0x1209);
  EXPECT_EQ(s.ProductId, 0x0001);
  EXPECT_EQ(std::u16string(s.Manufacturer), u"Halvern");
  EXPECT_EQ(std::u16string(s.Product), u"");
  EXPECT_EQ(std::u16string(s.SerialNumber), u"");
  // Strings are asked for in the language the camera lists first.
  const auto reads = fake.CallsOf(Op::WinUsbGetDescriptor);
  // The four reads are the device descriptor, the language list, the manufacturer and the product.
  // Serial index 0 means there is no such string, so no fifth read is made.
  ASSERT_EQ(reads.size(), 4u);
  // Descriptor type 3 (string), index 1, then language 0x0409 with its low byte first.
  EXPECT_EQ(reads[2].bytes, (std::vector<uint8_t>{3, 1, 0x09, 0x04}));
}

TEST_F(DiscoveryTest, FailedDescriptorReadsLeaveFieldsEmptyAndReportOne) {
  fake.FailOn(Op::WinUsbGetDescriptor, 1);  // device descriptor
  auto& s = Bound(true);
  EXPECT_EQ(talcore::ReadDeviceIdentity(s), 1);
  EXPECT_EQ(s.VendorId, 0);
  EXPECT_EQ(s.Manufacturer[0], 0);
}

// The reply is little-endian: driver version at 0, vendor id at 2, manufacturer at 4, product id
// at 516 and product at 518. Each string takes 256 two-byte units, so the manufacturer ends at 4 +
// 512 = 516, right where the product id begins.
TEST_F(DiscoveryTest, KernelIdentityCutsUnterminatedStringsAt255Units) {
  auto& reply = fake.deviceInfoReply;
  reply[0] = 0x00;
  reply[1] = 0x02;  // driver 2.0
  reply[2] = 0x09;
  reply[3] = 0x12;
  reply[516] = 0x01;
  reply[517] = 0x00;
  for (int i = 0; i < 256; ++i) reply[4 + 2 * i] = 'M';  // fills all 256 units, no NUL
  const char16_t product[] = u"Cam";
  for (int i = 0; i < 3; ++i) reply[518 + 2 * i] = static_cast<uint8_t>(product[i]);
  auto& s = Bound(false);
  ASSERT_EQ(talcore::ReadDeviceIdentity(s), 0);
  EXPECT_EQ(fake.CallsOf(Op::DeviceIoControl).at(0).code, 0x22E004u);
  EXPECT_EQ(fake.CallsOf(Op::DeviceIoControl).at(0).length, 1542u);
  EXPECT_EQ(s.DriverVersion, 0x0200);
  EXPECT_EQ(s.VendorId, 0x1209);
  EXPECT_EQ(s.ProductId, 1);
  // The 256th M gives way to the terminator, without which this string constructor would read on
  // past the field.
  EXPECT_EQ(std::u16string(s.Manufacturer), std::u16string(255, u'M'));
  EXPECT_EQ(std::u16string(s.Product), u"Cam");
  EXPECT_EQ(std::u16string(s.SerialNumber), u"");
}

}  // namespace
