// The provider chain over two recording providers: devices of the first member come first, a
// device's later calls reach the member that found it (both members number their handles
// alike), its errors come back unchanged, and $TALCORE_TRANSPORT picks members by name.
#include "platform/provider_chain.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/usb_ids.h"
#include "recording_provider.h"

namespace {

using talcore::platform::ChainMember;
using talcore::platform::ProviderChain;
using testsupport::Op;
using testsupport::RecordingProvider;
namespace platform = talcore::platform;

// The first test runs the whole discovery and open sequence twice through one chain, with both
// members present and then with the first one's device gone. Both fakes hand out the same numeric
// handles, so their open counts and transcripts are what show which one was called. The second
// test gives SelectMembers its value directly, so it neither reads nor changes the environment.
TEST(ProviderChainTest, CallsReachTheMemberThatFoundTheDevice) {
  RecordingProvider first, second;
  ProviderChain chain({{"first", &first}, {"second", &second}});

  // Returns void because gtest's ASSERT macros need it, so the handles come back through pointers.
  // Both fakes call their first interface fake-camera-0, and the set is destroyed before
  // CreateFile, so neither the fakes' own path text nor a live set tells the members apart.
  const auto openFirstListed = [&](platform::Handle* device, platform::WinUsbHandle* usb) {
    const platform::DeviceInfoSet set = chain.GetClassDevs(platform::kCameraInterfaceId);
    std::string path;
    ASSERT_TRUE(chain.GetDeviceInterfacePath(set, 0, &path));
    chain.DestroyDeviceInfoList(set);
    *device = chain.CreateFile(path, true);
    ASSERT_NE(*device, platform::kInvalidHandle);
    ASSERT_TRUE(chain.WinUsbInitialize(*device, usb));
  };

  platform::Handle device;
  platform::WinUsbHandle usb;
  openFirstListed(&device, &usb);
  EXPECT_EQ(first.OpenDeviceHandles(), 1);
  EXPECT_EQ(second.OpenDeviceHandles(), 0);
  ASSERT_TRUE(chain.WinUsbFree(usb));
  ASSERT_TRUE(chain.CloseHandle(device));

  // Makes the first fake's enumeration end at index 0, while its GetClassDevs still succeeds. An
  // empty listing, not a failed one, has to lead the chain on to the second member.
  first.present = false;
  openFirstListed(&device, &usb);
  EXPECT_EQ(first.OpenDeviceHandles(), 0);
  EXPECT_EQ(second.OpenDeviceHandles(), 1);
  uint8_t cell[2];
  uint32_t got = 0;
  // The count starts from the calls already made, so 1 means the next control transfer on this
  // fake.
  second.FailOn(Op::WinUsbControlTransfer, 1, platform::kErrorDeviceNotConnected);
  EXPECT_FALSE(chain.WinUsbControlTransfer(usb, {0xC0, 0x61, 0, 60, 2}, cell, 2, &got));
  EXPECT_EQ(chain.GetLastError(), platform::kErrorDeviceNotConnected);
  EXPECT_EQ(second.CallsOf(Op::WinUsbControlTransfer).size(), 1u);
  EXPECT_TRUE(first.CallsOf(Op::WinUsbControlTransfer).empty());
  ASSERT_TRUE(chain.WinUsbFree(usb));
  ASSERT_TRUE(chain.CloseHandle(device));
  EXPECT_EQ(second.OpenDeviceHandles(), 0);
  EXPECT_EQ(second.OpenUsbHandles(), 0);
}

TEST(ProviderChainTest, TransportNamesOneMemberOrNone) {
  RecordingProvider a, b;
  const std::vector<ChainMember> members = {{"usb", &a}, {"vcam", &b}};
  // An unset and an empty value both select everything and count as known. Names match exactly and
  // singly: "USB" and "usb,vcam" are reported as unknown, and the full list is used instead.
  const struct Case {
    const char* value;
    std::vector<std::string> selected;
    bool unknown;
  } cases[] = {{nullptr, {"usb", "vcam"}, false}, {"", {"usb", "vcam"}, false},
               {"usb", {"usb"}, false},           {"vcam", {"vcam"}, false},
               {"USB", {"usb", "vcam"}, true},    {"usb,vcam", {"usb", "vcam"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    bool unknown = false;
    std::vector<std::string> names;
    for (const ChainMember& m : platform::SelectMembers(members, c.value, &unknown)) {
      names.push_back(m.name);
    }
    EXPECT_EQ(names, c.selected);
    EXPECT_EQ(unknown, c.unknown);
  }
}

}  // namespace
