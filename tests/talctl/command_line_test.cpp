// What talctl does with command lines it cannot use (exit status 2 and one line saying why,
// before any camera is opened), with --help, and when there is no camera to be had.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "talcore.h"
#include "talctl_run.h"
#include "vcam_process.h"

namespace {

using talctltest::Talctl;
using testsupport::DeviceDir;
using testsupport::VcamProcess;

// No camera in the device folder: a command line that got as far as opening one would exit 1.
TEST(CommandLineTest, UnusableLinesExit2WithOneLine) {
  DeviceDir dir;
  // Several rows sit right at an edge. 4294967296 is 2^32, one more than 32 bits can hold, so it
  // must be refused rather than wrap to 0. "nan" compares false with both bounds, so a test for
  // below 0 or above 86400 would let it through. "19" is a well-formed number that is no control's
  // id, and "0x480" could pass for a hexadecimal number or for a size of zero width. The jpeg and
  // gray8 rows check the clash of format and file extension from both sides.
  const struct Case {
    std::vector<std::string> args;
    // Without its line end, so that the same text can label the trace; the comparison below adds
    // the newline.
    const char* reason;
  } cases[] = {
      {{}, "talctl: no command given (talctl --help lists them)"},
      {{"snapshot"}, "talctl: unknown command 'snapshot' (talctl --help)"},
      {{"info", "--verbose"}, "talctl: unknown option '--verbose' (talctl info --help)"},
      {{"info", "extra"}, "talctl: info takes no operands (talctl info --help)"},
      {{"info", "--json=yes"}, "talctl: option '--json' takes no value (talctl info --help)"},
      {{"get"}, "talctl: get needs at least one control name or id (talctl get --help)"},
      {{"get", "brightness", "loudness"}, "talctl: unknown control 'loudness' (talctl get --help)"},
      {{"get", "19"}, "talctl: unknown control '19' (talctl get --help)"},
      {{"get", "--source", "moon", "gamma"},
       "talctl: --source takes iris|face, not 'moon' (talctl get --help)"},
      {{"set", "gamma"}, "talctl: 'gamma' is not NAME=VALUE (talctl set --help)"},
      {{"set", "loudness=3"}, "talctl: unknown control 'loudness' (talctl set --help)"},
      {{"set", "gamma=high"},
       "talctl: 'gamma=high' does not give a whole number (talctl set --help)"},
      {{"set", "gamma=4294967296"},
       "talctl: 'gamma=4294967296' does not give a whole number (talctl set --help)"},
      {{"set", "gamma="}, "talctl: 'gamma=' does not give a whole number (talctl set --help)"},
      {{"capture"}, "talctl: capture needs -o FILE (talctl capture --help)"},
      {{"capture", "-o"}, "talctl: option '-o' needs a value (talctl capture --help)"},
      {{"capture", "-o", "x.bmp", "--format", "png"},
       "talctl: --format takes rgb24|rgb565|gray8|jpeg, not 'png' (talctl capture --help)"},
      {{"capture", "-o", "x.gif"},
       "talctl: -o takes a .bmp, .png or .jpg file, not 'x.gif' (talctl capture --help)"},
      {{"capture", "-o", "still"},
       "talctl: -o takes a .bmp, .png or .jpg file, not 'still' (talctl capture --help)"},
      {{"capture", "-o", "x.png", "--format", "jpeg"},
       "talctl: --format jpeg writes a .jpg file, not 'x.png' (talctl capture --help)"},
      {{"capture", "-o", "x.jpg", "--format", "gray8"},
       "talctl: a .jpg file holds the compressed still, not gray8 (talctl capture --help)"},
      {{"capture", "-o", "x.bmp", "--resolution", "5"},
       "talctl: no resolution id '5' (talctl capture --help)"},
      {{"capture", "-o", "x.bmp", "--resolution", "255"},
       "talctl: no resolution id '255' (talctl capture --help)"},
      {{"capture", "-o", "x.bmp", "--resolution", "0x480"},
       "talctl: --resolution takes ID or WxH, not '0x480' (talctl capture --help)"},
      {{"iris", "--eyes", "middle"},
       "talctl: --eyes takes both|right|left, not 'middle' (talctl iris --help)"},
      {{"iris", "--timeout", "-1"},
       "talctl: --timeout takes seconds from 0 to 86400, not '-1' (talctl iris --help)"},
      {{"iris", "--timeout", "nan"},
       "talctl: --timeout takes seconds from 0 to 86400, not 'nan' (talctl iris --help)"},
      {{"iris", "-o", "/nonexistent/irises"},
       "talctl: -o '/nonexistent/irises' is not a folder (talctl iris --help)"},
      {{"stream", "--seconds", "10s"},
       "talctl: --seconds takes seconds from 0 to 86400, not '10s' (talctl stream --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const talctltest::Run run = Talctl(c.args);
    EXPECT_EQ(run.status, 2);
    // Equality rather than a search: a second line, a usage text after the reason or a missing
    // newline fails the row.
    EXPECT_EQ(run.err, std::string(c.reason) + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(CommandLineTest, HelpDescribesEachCommand) {
  DeviceDir dir;
  const talctltest::Run overview = Talctl({"--help"});
  EXPECT_EQ(overview.status, 0);
  // Kept by hand: a command added to talctl is covered here only once its name is added.
  for (const char* command : {"list-devices", "list-formats", "info", "list-controls", "get", "set",
                              "capture", "iris", "record", "stream"}) {
    SCOPED_TRACE(command);
    // The newline and two spaces tie the match to the start of an entry, and the space after the
    // name keeps a longer name with the same beginning from passing for it.
    EXPECT_NE(overview.out.find(std::string("\n  ") + command + " "), std::string::npos);
    // --help wins over what else the line holds, but not over an option it does not know.
    const talctltest::Run help = Talctl({command, "operand", "--help"});
    // "operand" would be an error without --help: info, for one, exits 2 on an operand it does not
    // take.
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(std::string("usage: talctl ") + command + " ")) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

// The library finds no camera in a device folder that others may change, and says no more;
// talctl says which folder and why.
TEST(CommandLineTest, ARefusedDeviceFolderIsNamedWithItsReason) {
  talctltest::TempFolder devices;
  const std::string interface = devices / "82be3ec9-05e3-4c7a-88fe-b81814a0f5c6";
  std::filesystem::create_directory(interface);
  const struct Case {
    std::string folder;
    // 0777 opens the folder to group and others alike; 0720 gives write permission to the group
    // alone, which must be enough for a refusal.
    mode_t mode;
    std::string reason;
  } cases[] = {
      {devices.Path(), 0777,
       "the device folder " + devices.Path() +
           " is refused: group or others may write to it (mode 0777)"},
      {interface, 0720,
       "the interface folder " + interface +
           " is refused: group or others may write to it (mode 0720)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Both folders go back to owner-only first, so that each round has a single fault. Otherwise
    // the device folder would still be 0777 from the first round when the interface folder's turn
    // comes.
    chmod(devices.Path().c_str(), 0700);
    chmod(interface.c_str(), 0700);
    // chmod sets the mode exactly, whereas a mode given at creation would be cut by the umask.
    chmod(c.folder.c_str(), c.mode);
    // The variable names the outer folder in both rounds; the interface folder is reached through
    // it.
    const talctltest::Run run = Talctl({"info"}, "", {{"TALCORE_DEVICE_DIR", devices.Path()}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "talctl: cannot open the camera: no camera found (status 16); " + c.reason + "\n");
  }
}

TEST(CommandLineTest, NoCameraOrAHeldOneIsTheLibrarysStatus) {
  DeviceDir dir;
  const talctltest::Run none = Talctl({"info"});
  EXPECT_EQ(none.status, 1);
  // The line ends right after the status: a folder that is merely empty gets no reason appended.
  EXPECT_EQ(none.err, "talctl: cannot open the camera: no camera found (status 16)\n");

  VcamProcess camera(dir);
  // An assertion, since the runs below show nothing about a held camera unless this open
  // succeeded.
  ASSERT_EQ(OcOpen(), OC_SUCCESS);  // this process holds the camera
  for (const char* command : {"info", "list-controls", "stream"}) {
    const talctltest::Run held = Talctl({command});
    EXPECT_EQ(held.status, 1) << command;
    // Only the end of the line is compared, so the wording before the status is left open.
    EXPECT_NE(held.err.find("(status 17)\n"), std::string::npos) << held.err;
  }
  EXPECT_EQ(OcClose(), OC_SUCCESS);
  // The same camera is still running, so success here shows that closing it in this process was
  // enough to let another one in.
  const talctltest::Run released = Talctl({"get", "gamma"});
  EXPECT_EQ(released.status, 0) << released.err;
  EXPECT_TRUE(released.out.starts_with("gamma ")) << released.out;
}

}  // namespace
