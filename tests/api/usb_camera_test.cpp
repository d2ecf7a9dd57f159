// The exports over the library's USB path: libusb on a umockdev testbed whose camera is a real
// orvanta-vcam behind usbfs. What a user's program sees here must match what it sees over the
// virtual-camera path, and a USB camera that is busy, locked, unplugged or named only by
// TALCORE_USB_IDS behaves as the README says.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api_calls.h"
#include "holder.h"
#include "talcore.h"
#include "talctl_run.h"
#include "usb_testbed.h"

namespace {

using testsupport::DeviceDir;
using testsupport::Holder;
using testsupport::ReadWide;
using testsupport::ReadWord;
using testsupport::UsbCamera;
using testsupport::UsbCameraBridge;
using testsupport::UsbTestbed;
using testsupport::VcamProcess;
using Clock = std::chrono::steady_clock;

size_t CountEntries(const char* folder) {
  size_t n = 0;
  if (DIR* dir = opendir(folder)) {
    while (const dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

// The entries of `folder` once the test bridge's workers have let go of the last cycle's
// connections, which they close a moment after the library's calls return: the lowest count
// seen within a second, or the first at or below `ceiling`.
size_t SettledCount(const char* folder, size_t ceiling) {
  size_t n = CountEntries(folder);
  for (int i = 0; i < 20 && n > ceiling; ++i) {
    usleep(50000);
    n = std::min(n, CountEntries(folder));
  }
  return n;
}

constexpr uint32_t kPreviewBytes = 640 * 180;

// Starts the iris preview strip: 640 x 180 through both eyes, 8-bit.
void StartIrisPreview() {
  const std::array<std::pair<uint32_t, int32_t>, 6> settings = {{{OC_CONTROL_WINDOW_WIDTH, 640},
                                                                 {OC_CONTROL_WINDOW_HEIGHT, 180},
                                                                 {OC_CONTROL_SOURCE_WIDTH, 640},
                                                                 {OC_CONTROL_SOURCE_HEIGHT, 480},
                                                                 {OC_CONTROL_AOI_Y, 150},
                                                                 {OC_CONTROL_FORMAT, OC_FORMAT_RGB8}}};
  for (const auto& [control, value] : settings) {
    ASSERT_EQ(OcSetControlValue(control, value, 2), OC_SUCCESS) << control;
  }
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2), OC_SUCCESS);
}

std::optional<std::string> ValueOrUnset(const char* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The camera's vendor and product ids and serial number as talctl reads them, run with
// `changes` to its environment (null when it fails), and what it said on standard error.
struct Identity {
  nlohmann::json ids;
  std::string said;
};
Identity TalctlIdentity(const talctltest::EnvironmentChanges& changes) {
  const talctltest::Run run = talctltest::Talctl(
      {"get", "vendor-id", "product-id", "serial-number-w", "--json"}, "", changes);
  Identity identity{nullptr, run.err};
  const nlohmann::json values = nlohmann::json::parse(run.out, nullptr, false);
  if (run.status == 0 && values.is_array()) {
    identity.ids = nlohmann::json::object();
    for (const nlohmann::json& value : values) identity.ids[value["name"]] = value["value"];
  }
  return identity;
}

// The library in this process searches USB cameras first, then the searched device directory,
// which holds a camera only where a test starts one there: every camera on the testbed lives in
// a hidden directory, so the library can reach it over USB only. Settings that the library
// reads from the environment are tried through talctl, with its own environment.
class UsbCameraTest : public ::testing::Test {
 protected:
  void TearDown() override { OcClose(); }

  UsbCamera& AddCamera(std::vector<std::string> args = {},
                       std::optional<UsbCameraBridge::Id> id = std::nullopt) {
    cameras_.push_back(std::make_unique<UsbCamera>(testbed_, cameraDir_,
                                                   static_cast<int>(cameras_.size()) + 1,
                                                   std::move(args), id));
    return *cameras_.back();
  }

  DeviceDir cameraDir_{DeviceDir::kHidden};
  DeviceDir libraryDir_;
  UsbTestbed testbed_;
  std::vector<std::unique_ptr<UsbCamera>> cameras_;
};

void ExpectIdentity() {
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(ReadWide(OC_CONTROL_MANUFACTURER_W), u"Halvern");
  EXPECT_EQ(ReadWide(OC_CONTROL_PRODUCT_W), u"Orvanta Virtual Camera");
  EXPECT_EQ(ReadWide(OC_CONTROL_SERIAL_NUMBER_W), u"VC-4711");
  EXPECT_EQ(ReadWord(OC_CONTROL_VENDOR_ID), 0x1209);
  EXPECT_EQ(ReadWord(OC_CONTROL_PRODUCT_ID), 0x0001);
  EXPECT_EQ(ReadWord(OC_CONTROL_DRIVER_VERSION), 0x0100);
  EXPECT_EQ(ReadWord(OC_CONTROL_HARDWARE_VERSION), 0x0101);
  EXPECT_EQ(ReadWord(OC_CONTROL_FIRMWARE_VERSION), 0x0113);
  EXPECT_EQ(OcClose(), OC_SUCCESS);
}

TEST_F(UsbCameraTest, IdentityReadsAsOverTheVirtualCamera) {
  const std::vector<std::string> identity = {"--serial", "VC-4711",      "--hw-version",
                                             "0x0101",   "--fw-version", "0x0113"};
  AddCamera(identity);
  {
    SCOPED_TRACE("usb");
    ExpectIdentity();
  }
  cameras_.clear();  // off the bus: the same camera again, found through its socket
  VcamProcess reference(libraryDir_, identity);
  SCOPED_TRACE("vcam");
  ExpectIdentity();
}

// Opening, settings of both channels, tables, device memory through the indirect registers,
// reads, and closing: what the camera records must not depend on the path.
void DriveRequests() {
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  const std::pair<uint32_t, int32_t> writes[] = {
      {OC_CONTROL_CONTRAST, 77},       {OC_CONTROL_GAMMA, 140},
      {OC_CONTROL_COMPRESSION_QUALITY, 60}, {OC_CONTROL_HOST_ACTIVE, 1},
      {OC_CONTROL_VIDEO_SOURCE, 1},    {OC_CONTROL_SHARPNESS, 3},
      {OC_CONTROL_VIDEO_SOURCE, 0},    {OC_CONTROL_INDIRECT_ADDRESS, 9}};
  for (const auto& [control, value] : writes) {
    EXPECT_EQ(OcSetControlValue(control, value, 2), OC_SUCCESS) << control;
  }
  const uint8_t block[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(OcSetControlPValue(OC_CONTROL_INDIRECT_DATA, block, sizeof block), OC_SUCCESS);
  uint8_t readBack[6] = {};
  uint32_t n = 0;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_INDIRECT_DATA, readBack, sizeof readBack, &n),
            OC_SUCCESS);
  ReadWord(OC_CONTROL_NOMINAL_DISTANCE);
  EXPECT_EQ(OcClose(), OC_SUCCESS);
}

TEST_F(UsbCameraTest, EveryRequestReachesTheCameraAsOverTheVirtualCamera) {
  UsbCamera& usb = AddCamera();
  DriveRequests();
  const nlohmann::json overUsb = usb.process.State();
  cameras_.clear();  // off the bus: the library finds the reference through its socket

  VcamProcess reference(libraryDir_);
  DriveRequests();
  const nlohmann::json overVcam = reference.State();
  for (const char* key : {"log", "registers", "counts", "blocks", "sensor"}) {
    EXPECT_EQ(overUsb[key], overVcam[key]) << key;
  }
  EXPECT_FALSE(overUsb["log"].empty());
}

TEST_F(UsbCameraTest, IrisPreviewStreamsThroughBulkTransfers) {
  UsbCamera& camera = AddCamera({"--link-rate", "unlimited"});
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  StartIrisPreview();
  std::vector<uint8_t> picture(kPreviewBytes);
  for (int i = 0; i < 200; ++i) {
    std::fill(picture.begin(), picture.end(), 0xFF);
    uint32_t bytes = 0;
    ASSERT_EQ(OcGetImage(picture.data(), picture.size(), &bytes), OC_SUCCESS) << i;
    ASSERT_EQ(bytes, kPreviewBytes);
  }
  unsigned long sum = 0;
  for (const uint8_t p : picture) sum += p;
  EXPECT_GT(sum / kPreviewBytes, 10u);   // a lit picture, not a blank one
  EXPECT_LT(sum / kPreviewBytes, 250u);  // nor the untouched fill
  EXPECT_GE(camera.process.State()["framesSent"].get<int>(), 200);
}

TEST_F(UsbCameraTest, CloseEndsABlockedReadWithinASecond) {
  UsbCamera& camera = AddCamera();
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  camera.process.Ctl("fault stall on");  // no frame will come: the reader waits on the pipe
  StartIrisPreview();
  usleep(200000);
  const auto start = Clock::now();
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST_F(UsbCameraTest, UnplugMidStreamFailsTheNextPictureAndLeavesNothingToFind) {
  UsbCamera& camera = AddCamera({"--link-rate", "unlimited"});
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  StartIrisPreview();
  std::vector<uint8_t> picture(kPreviewBytes);
  uint32_t bytes = 0;
  ASSERT_EQ(OcGetImage(picture.data(), picture.size(), &bytes), OC_SUCCESS);
  camera.usb.Unplug();
  // Frames that were complete before the plug came out may still be handed out: the ring's
  // slots, at most.
  int32_t status = OC_SUCCESS;
  for (int i = 0; i < 4 && status == OC_SUCCESS; ++i) {
    status = OcGetImage(picture.data(), picture.size(), &bytes);
  }
  EXPECT_EQ(status, OC_ERROR);
  uint16_t distance = 0;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_DISTANCE, &distance, 2, nullptr), OC_ERROR);
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  EXPECT_EQ(OcOpen(), OC_ERR_NO_DEVICE);
}

TEST_F(UsbCameraTest, HeldOrLockedCameraIsAccessDenied) {
  UsbCamera& camera = AddCamera();
  {
    Holder other;  // another process with the interface claimed
    ASSERT_EQ(other.Status(), OC_SUCCESS);
    EXPECT_EQ(OcOpen(), OC_ERR_ACCESS);
  }
  EXPECT_EQ(OcOpen(), OC_SUCCESS);
  EXPECT_EQ(OcClose(), OC_SUCCESS);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the device node away";
  // A node the user may not open, as without the udev rule: it belongs to someone else, and
  // talctl runs without the capabilities that would let it past the file mode.
  const std::string node = testbed_.RootDir() + camera.usb.DevNode();
  ASSERT_EQ(chown(node.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(node.c_str(), 0600), 0);
  const std::string command = "setpriv --bounding-set=-all --inh-caps=-all " +
                              std::string(TALCTL_BINARY) + " info 2>&1";
  FILE* talctl = popen(command.c_str(), "r");
  ASSERT_NE(talctl, nullptr);
  std::string output;
  char line[256];
  while (fgets(line, sizeof line, talctl)) output += line;
  pclose(talctl);
  EXPECT_NE(output.find("(status 17)"), std::string::npos) << output;
}

TEST_F(UsbCameraTest, ExtraIdsFindOnlyValidEntries) {
  AddCamera({}, UsbCameraBridge::Id{0x1d50, 0x6089});  // a pair the library does not know
  const struct Case {
    const char* ids;
    int32_t status;
  } cases[] = {
      {nullptr, OC_ERR_NO_DEVICE},
      {"1d50:6089", OC_SUCCESS},
      {"1D50:6089", OC_SUCCESS},
      {"zzzz:6089,1d50:6089", OC_SUCCESS},  // a bad entry does not spoil the good one
      {"garbage", OC_ERR_NO_DEVICE},
      {"", OC_ERR_NO_DEVICE},
      {":,::,*:*", OC_ERR_NO_DEVICE},  // nothing that could mean "any device"
      {"1d50:", OC_ERR_NO_DEVICE},
      {"1d50:6089x", OC_ERR_NO_DEVICE},
      {"0x1d50:0x6089", OC_ERR_NO_DEVICE},
      {"11d50:6089", OC_ERR_NO_DEVICE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids ? c.ids : "(unset)");
    const Identity found = TalctlIdentity({{"TALCORE_USB_IDS", ValueOrUnset(c.ids)}});
    if (c.status == OC_SUCCESS) {
      ASSERT_TRUE(found.ids.is_object()) << found.said;
      EXPECT_EQ(found.ids["vendor-id"], 0x1d50);
      EXPECT_EQ(found.ids["product-id"], 0x6089);
    } else {
      EXPECT_NE(found.said.find("(status " + std::to_string(c.status) + ")"), std::string::npos)
          << found.said;
    }
  }
}

TEST_F(UsbCameraTest, TransportSelectsWhereToLook) {
  AddCamera({"--serial", "USB-1"});
  VcamProcess virtualCamera(libraryDir_, {"--serial", "VIRTUAL-1"});
  const struct Case {
    const char* transport;
    const char* serial;
  } cases[] = {{nullptr, "USB-1"}, {"usb", "USB-1"}, {"vcam", "VIRTUAL-1"}, {"firewire", "USB-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transport ? c.transport : "(unset)");
    const Identity found = TalctlIdentity({{"TALCORE_TRANSPORT", ValueOrUnset(c.transport)}});
    ASSERT_TRUE(found.ids.is_object()) << found.said;
    EXPECT_EQ(found.ids["serial-number-w"], c.serial);
    const bool unknown = c.transport && std::string(c.transport) == "firewire";
    EXPECT_EQ(found.said.find("TALCORE_TRANSPORT=firewire") != std::string::npos, unknown)
        << found.said;
  }
}

TEST_F(UsbCameraTest, NoGrowthOverAHundredOpenStreamCloseCycles) {
  AddCamera({"--link-rate", "unlimited"});
  std::vector<uint8_t> picture(kPreviewBytes);
  const auto cycle = [&] {
    ASSERT_EQ(OcOpen(), OC_SUCCESS);
    StartIrisPreview();
    uint32_t bytes = 0;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(OcGetImage(picture.data(), picture.size(), &bytes), OC_SUCCESS);
    }
    ASSERT_EQ(OcClose(), OC_SUCCESS);
  };
  // The first cycles settle what libusb, umockdev and the allocator keep for good.
  for (int i = 0; i < 5; ++i) cycle();
  const size_t fds = CountEntries("/proc/self/fd");
  const size_t threads = CountEntries("/proc/self/task");
  const size_t heap = mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i) {
    cycle();
    if (HasFatalFailure()) return;
  }
  EXPECT_LE(SettledCount("/proc/self/fd", fds), fds);
  EXPECT_LE(SettledCount("/proc/self/task", threads), threads);
#if !defined(__SANITIZE_ADDRESS__)  // its allocator keeps its own books; it checks leaks itself
  EXPECT_LT(mallinfo2().uordblks, heap + 512 * 1024);
#else
  (void)heap;
#endif
}

}  // namespace
