// The operator channel and the command line: commands reach the registers a host reads,
// `state` carries the keys tests rely on, and bad input is refused with the documented
// exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vcam_client.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using vcamtest::Host;

// Runs the camera binary through the shell with its output thrown away. std::system returns a wait
// status, so the code has to be unpacked with WEXITSTATUS; -1 stands for an end that was not a
// normal exit. The call waits for the process, so the arguments must be ones that end by
// themselves.
int ExitCode(const std::string& arguments) {
  const int status = std::system(
      (std::string(ORVANTA_VCAM_BINARY) + " " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Members are built in this order and destroyed in reverse: the camera needs the folder first, and
// the host lets go before the camera stops and the folder goes.
class CtlTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a connected host.
  void SetUp() override { ASSERT_TRUE(host.Open(vcam.SocketPath())); }
  DeviceDir dir;
  // The nominal distance of 280 is what register 60 must read again after "scenario static".
  VcamProcess vcam{dir, {"--seed", "42", "--nominal-distance", "280"}};
  Host host;
};

// The cases share one camera and depend on their order: "subject present" brings back the 250 set
// two cases earlier, not the nominal 280.
TEST_F(CtlTest, ButtonAndSubjectCommandsShowInRegisters) {
  struct Case {
    const char* command;
    uint16_t reg;
    uint16_t value;
  } cases[] = {
      {"button press", 67, 3},           {"button release", 67, 0},    {"button click", 67, 2},
      {"subject distance 250", 60, 250}, {"subject absent", 60, 2000}, {"subject present", 60, 250},
      {"scenario static", 60, 280},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vcam.Ctl(c.command), "ok\n") << c.command;
    // Read right after the "ok", so a command must have taken effect by the time it is answered.
    EXPECT_EQ(host.control.ReadRegister(c.reg), c.value) << c.command;
  }
  EXPECT_EQ(vcam.Ctl("subject spoof on"), "ok\n");
  EXPECT_EQ(vcam.Ctl("subject move 5 -3"), "ok\n");
  EXPECT_EQ(vcam.Ctl("subject lids 4.5"), "ok\n");
  const nlohmann::json subject = vcam.State()["subject"];
  EXPECT_EQ(subject["spoof"], true);
  EXPECT_EQ(subject["present"], true);
  EXPECT_EQ(subject["offsetXmm"], 5.0);
  EXPECT_EQ(subject["offsetYmm"], -3.0);
  EXPECT_EQ(subject["lidDroopMm"], 4.5);
}

TEST_F(CtlTest, StateReportsWhatTheHostDid) {
  ASSERT_TRUE(host.control.WriteRegister(18, 0x0300));
  // (7 * 1024 + 31) * 8 = 57592 = 0xE0F8, the value expected in irComposite below.
  ASSERT_TRUE(host.control.WriteRegister(49, (7 * 1024 + 31) * 8));
  ASSERT_TRUE(host.control.WriteRegister(54, 6));
  ASSERT_TRUE(host.control.WriteRegister(58, 2 * 256 + 128));
  // Selects channel 1. The writes before it are logged under channel 0, the later ones under
  // channel 1, so moving this line changes the expectations below.
  ASSERT_TRUE(host.control.WriteRegister(38, 1));
  ASSERT_TRUE(host.control.WriteRegister(7, 99));
  ASSERT_TRUE(host.control.WriteBlock(13, std::vector<uint8_t>(256, 7)));
  // Sensor registers are written indirectly: 64 picks a slot and 65 fills it. Slot 32 takes the
  // sensor register number, 53, and slot 33 its value, 20, which gives sensor["1"]["53"] == 20.
  ASSERT_TRUE(host.control.WriteRegister(64, 32));
  ASSERT_TRUE(host.control.WriteRegister(65, 53));
  ASSERT_TRUE(host.control.WriteRegister(64, 33));
  ASSERT_TRUE(host.control.WriteRegister(65, 20));
  ASSERT_TRUE(host.control.ReadRegister(16).has_value());

  const nlohmann::json s = vcam.State();
  EXPECT_EQ(s["selectedChannel"], 1);
  EXPECT_EQ(s["registers"]["1"]["7"], 99);
  EXPECT_EQ(s["registers"]["0"]["7"], 128) << "contrast is per channel";
  EXPECT_EQ(s["registers"]["0"]["18"], 0x0300) << "the LED is not";
  EXPECT_EQ(s["registers"]["1"]["16"], 0x0102);
  EXPECT_EQ(s["counts"]["1"]["16"]["reads"], 1);
  EXPECT_EQ(s["counts"]["1"]["7"]["writes"], 1);
  EXPECT_EQ(s["irComposite"], 0xE0F8);
  EXPECT_EQ(s["led"], 3);
  EXPECT_EQ(s["flashLevel"], 6);
  EXPECT_EQ(s["audioPulses"], 1);
  EXPECT_EQ(s["hostHeld"], true);
  EXPECT_EQ(s["sensor"]["1"]["53"], 20);
  EXPECT_EQ(s["sensor"]["0"]["53"], 0);
  EXPECT_EQ(s["blocks"]["1"]["13"], std::vector<int>(256, 7));
  EXPECT_FALSE(s["blocks"]["0"].contains("13"));

  const nlohmann::json& log = s["log"];
  // Seven writes up to the block, which counts as one, plus the four sensor writes make 11. The
  // read of register 16 shows in counts but adds no log entry.
  ASSERT_EQ(log.size(), 11u);
  EXPECT_EQ(log[0], (nlohmann::json{{"reg", 18}, {"value", 0x0300}, {"channel", 0}}));
  EXPECT_EQ(log[5], (nlohmann::json{{"reg", 7}, {"value", 99}, {"channel", 1}}));
  // Whole-object comparison: a block write logs value 0 and its length, plus a "block" key that
  // plain writes must not have.
  EXPECT_EQ(
      log[6],
      (nlohmann::json{{"reg", 13}, {"value", 0}, {"channel", 1}, {"block", true}, {"bytes", 256}}));
  EXPECT_EQ(log[10]["reg"], 65);
  for (const char* key : {"framesSent", "flashesFired", "groundTruth"}) {
    EXPECT_TRUE(s.contains(key)) << key;
  }
  EXPECT_TRUE(s["groundTruth"]["rightEye"].contains("pupilRadius"));
}

// A refused command gives an empty reply instead of "ok\n". From the command line, an unknown
// command or a camera name nobody serves exits with 1, while a malformed command line exits with
// 2.
TEST_F(CtlTest, RefusedCommandsPrintNothing) {
  for (const char* command :
       {"", "dance", "button", "button hold", "subject distance far", "subject distance -5",
        "subject lids -1", "subject lids 12", "fault stall maybe", "scenario party"}) {
    EXPECT_EQ(vcam.Ctl(command), "") << command;
  }
  EXPECT_EQ(ExitCode("ctl --dir " + dir.Path() + " dance"), 1);
  EXPECT_EQ(ExitCode("ctl --dir " + dir.Path() + " --name nobody state"), 1);
}

TEST(CommandLine, BadOptionsExitWithTwo) {
  // Covers missing values, wrong formats, out-of-range numbers and contradictions. For example,
  // 258 is refused although it equals 0x0102, 65536 is one more than 16 bits hold, and "ctl" lacks
  // a command.
  for (const char* arguments :
       {"--bogus", "--seed", "--seed x", "--iris-sensor 2560", "--iris-sensor 2561x1920",
        "--face-sensor 65536x16", "--face-sensor 0x0", "--hw-version 258", "--defects some",
        "--link-rate 0", "--link-rate fast", "--scenario party", "--nominal-distance 5",
        "--name a/b", "--serial x --no-serial", "ctl"}) {
    EXPECT_EQ(ExitCode(arguments), 2) << arguments;
  }
}

TEST(CommandLine, HelpPrintsTheUsageAndExitsZero) {
  const struct Case {
    const char* arguments;
    const char* shows;
  } cases[] = {
      {"--help", "  --link-rate MBPS"},
      {"--seed 3 -h", "  --serial TEXT"},
      {"ctl --help", "commands:\n  button press|release|click\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::FILE* out =
        popen((std::string(ORVANTA_VCAM_BINARY) + " " + c.arguments + " 2>&1").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    // The int keeps EOF apart from a 0xFF byte. Reading to the end before pclose lets the program
    // finish writing.
    for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(text.starts_with("usage: orvanta-vcam ")) << text;
    EXPECT_NE(text.find(c.shows), std::string::npos) << text;
  }
}

TEST(CommandLine, IdentityOptionsReachTheDescriptors) {
  DeviceDir dir;
  VcamProcess vcam(dir, {"--hw-version", "0x0101", "--fw-version", "0x0207", "--serial", "AB-9",
                         "--iris-sensor", "1280x1024"});
  Host host;
  ASSERT_TRUE(host.Open(vcam.SocketPath()));
  EXPECT_EQ(host.control.ReadRegister(16), 0x0101);
  EXPECT_EQ(host.control.ReadRegister(8), 0x0207);
  EXPECT_EQ(host.control.ReadRegister(33), 1280);
  EXPECT_EQ(host.control.ReadRegister(34), 1024);
  // Standard USB GET_DESCRIPTOR for the 18-byte device descriptor; bytes 12 and 13 hold bcdDevice,
  // low byte first.
  const auto device = host.control.Control(0x80, 6, 0x0100, 0, 18);
  ASSERT_EQ(device.data.size(), 18u);
  EXPECT_EQ(device.data[12] | device.data[13] << 8, 0x0101) << "bcdDevice";
  // String descriptor 3 in US English: a length byte, the type 3, then UTF-16LE text, so "AB-9"
  // takes 2 + 4 * 2 = 10 bytes.
  const auto serial = host.control.Control(0x80, 6, 0x0303, 0x0409, 255);
  EXPECT_EQ(serial.data, (std::vector<uint8_t>{10, 3, 'A', 0, 'B', 0, '-', 0, '9', 0}));
  const auto info = host.control.Ioctl(0x22E004, 1542, {});
  ASSERT_EQ(info.data.size(), 1542u);
  EXPECT_EQ(info.data[1030], 'A');

  // A second camera in the same folder under its own name has its own socket, so the first host's
  // hold does not block it.
  VcamProcess anonymous(dir, {"--no-serial"}, "anonymous");
  Host other;
  ASSERT_TRUE(other.Open(anonymous.SocketPath()));
  // Byte 16 is the serial string's index; 0 means the device has none.
  EXPECT_EQ(other.control.Control(0x80, 6, 0x0100, 0, 18).data.at(16), 0);
}

}  // namespace
