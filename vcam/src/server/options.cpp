// Every option takes one value except --no-serial; values are checked here so that the camera
// never starts half-configured.
#include "server/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "device/usb_descriptors.h"
#include "scene/scene.h"
#include "server/device_dir.h"

namespace vcam::server {

// Parses the command lines of the camera and of its operator client into option structs. Both
// parsers fill a local struct and move it out only at the end, so a failure leaves the caller's
// options untouched and sets just the error. The camera's parser checks each value as it meets it,
// but settles the serial number after the loop because that depends on several flags. The client's
// parser takes leading flag pairs and leaves the rest as the command.
const char kUsage[] =
    "usage: orvanta-vcam [--dir DIR] [--name NAME] [--seed N]\n"
    "                    [--scenario static|absent|approach]\n"
    "                    [--iris-sensor WxH] [--face-sensor WxH]\n"
    "                    [--hw-version 0xNNNN] [--fw-version 0xNNNN]\n"
    "                    [--serial TEXT | --no-serial] [--nominal-distance MM]\n"
    "                    [--defects default|none|corrupt] [--link-rate MBPS|unlimited]\n"
    "       orvanta-vcam ctl [--dir DIR] [--name NAME] COMMAND...\n";

const char kOptionHelp[] =
    "One virtual Orvanta camera in the foreground, registered as a socket in the device\n"
    "directory; it prints \"ready <socket path>\" once it accepts and ends on SIGTERM,\n"
    "SIGINT or \"ctl unplug\". \"orvanta-vcam ctl\" is its operator channel.\n"
    "\n"
    "options:\n"
    "  --dir DIR               device directory (default $TALCORE_DEVICE_DIR, else\n"
    "                          $XDG_RUNTIME_DIR/talcore, else /tmp/talcore-<uid>)\n"
    "  --name NAME             camera name, one path component (vcam0)\n"
    "  --seed N                scene, jitter and defect placement (1)\n"
    "  --scenario S            static, absent or approach (static)\n"
    "  --iris-sensor WxH       even width, 16..65535 each way (2560x1920)\n"
    "  --face-sensor WxH       (1600x1200)\n"
    "  --hw-version 0xNNNN     hardware version (0x0102)\n"
    "  --fw-version 0xNNNN     firmware version (0x0105)\n"
    "  --serial TEXT           serial number, printable ASCII (VC-<seed>)\n"
    "  --no-serial             no serial number string\n"
    "  --nominal-distance MM   100..1000 (300)\n"
    "  --defects D             default, none or corrupt (default)\n"
    "  --link-rate MBPS        bulk link in MB/s, or unlimited (40)\n"
    "  --help                  this text\n"
    "\n"
    "Exit status: 0 unplugged, 1 the camera could not start, 2 a command line it cannot use.\n";

namespace {

// A new flag needs an entry here and a branch in ParseDaemonOptions. Without the entry it is
// unknown; without the branch its value would be accepted and ignored.
constexpr std::string_view kValueFlags[] = {
    "--dir",         "--name",       "--seed",       "--scenario", "--iris-sensor",
    "--face-sensor", "--hw-version", "--fw-version", "--serial",   "--nominal-distance",
    "--defects",     "--link-rate"};
constexpr int kMinSensorSide = 16;
constexpr int kMaxSensorSide = 65535;  // the size registers are words

// The type of `value` sets the range, since from_chars fails on a number that does not fit it.
// Base 16 requires the 0x prefix and skips it, as from_chars does not take one: "0x0102" gives
// 258, while "0x" alone is too short.
template <typename T>
bool ParseInteger(const std::string& text, T* value, int base = 10) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (base == 16) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    begin += 2;
  }
  auto [ptr, ec] = std::from_chars(begin, end, *value, base);
  return ec == std::errc() && ptr == end && begin != end;
}

// Splits at the first 'x': "640x480" gives 640 and 480. In "640x480x2" the second half is "480x2",
// which does not parse completely, so the whole text is refused.
bool ParseSensor(const std::string& text, device::SensorSize* size) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int width = 0, height = 0;
  if (!ParseInteger(text.substr(0, x), &width) || !ParseInteger(text.substr(x + 1), &height)) {
    return false;
  }
  // Even widths keep YUYV pixel pairs whole; register words cap the size. A sensor that large
  // is for hosts that size their buffers from the maxima it reports: nothing is rendered at
  // the sensor's size, only at the windows a host streams.
  if (width % 2 != 0 || width < kMinSensorSide || height < kMinSensorSide ||
      width > kMaxSensorSide || height > kMaxSensorSide) {
    return false;
  }
  *size = {width, height};
  return true;
}

// An empty optional means unlimited, which FramePacer takes as no waiting. Otherwise the number
// counts millions of bytes per second, so "40" becomes 40e6.
bool ParseLinkRate(const std::string& text, std::optional<double>* rate) {
  if (text == "unlimited") {
    rate->reset();
    return true;
  }
  double mbps = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), mbps);
  // Written as a negation so that NaN, for which every comparison is false, is refused along with
  // zero and negative rates.
  if (ec != std::errc() || ptr != text.data() + text.size() || !(mbps > 0)) return false;
  *rate = mbps * 1e6;
  return true;
}

}  // namespace

bool ParseDaemonOptions(std::span<const std::string> args, DaemonOptions* options,
                        std::string* error) {
  DaemonOptions o;
  o.server.dir = DefaultDeviceDir();
  bool serialGiven = false;
  bool noSerial = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--no-serial") {
      noSerial = true;
      continue;
    }
    if (std::find(std::begin(kValueFlags), std::end(kValueFlags), flag) == std::end(kValueFlags)) {
      *error = "unknown option " + flag;
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = "missing value for " + flag;
      return false;
    }
    // The next argument is taken as the value even if it starts with dashes. When a flag is
    // repeated, the last value wins.
    const std::string& value = args[++i];
    // Some branches store the value before `ok` is tested; that does no harm because `o` is
    // dropped on failure.
    bool ok = true;
    if (flag == "--dir") {
      ok = !value.empty();
      o.server.dir = value;
    } else if (flag == "--name") {
      ok = ValidCameraName(value);
      o.server.name = value;
    } else if (flag == "--seed") {
      ok = ParseInteger(value, &o.camera.seed);
    } else if (flag == "--scenario") {
      // A temporary model is used just to test the name. The distance does not affect the result,
      // so --nominal-distance may come before or after this flag.
      ok = scene::SubjectModel().SetScenario(value, o.camera.nominalDistanceMm);
      o.camera.scenario = value;
    } else if (flag == "--iris-sensor") {
      ok = ParseSensor(value, &o.camera.irisSensor);
    } else if (flag == "--face-sensor") {
      ok = ParseSensor(value, &o.camera.faceSensor);
    } else if (flag == "--hw-version") {
      ok = ParseInteger(value, &o.camera.hardwareVersion, 16);
    } else if (flag == "--fw-version") {
      ok = ParseInteger(value, &o.camera.firmwareVersion, 16);
    } else if (flag == "--serial") {
      ok = device::AsciiToUtf16(value).has_value();
      o.camera.serial = value;
      serialGiven = true;
    } else if (flag == "--nominal-distance") {
      // The range test runs only after a successful parse and so sees the new number; 100 and 1000
      // themselves are allowed.
      ok = ParseInteger(value, &o.camera.nominalDistanceMm) && o.camera.nominalDistanceMm >= 100 &&
           o.camera.nominalDistanceMm <= 1000;
    } else if (flag == "--defects") {
      if (value == "default")
        o.camera.defects = device::DefectMode::Default;
      else if (value == "none")
        o.camera.defects = device::DefectMode::None;
      else if (value == "corrupt")
        o.camera.defects = device::DefectMode::Corrupt;
      else
        ok = false;
    } else if (flag == "--link-rate") {
      ok = ParseLinkRate(value, &o.server.linkBytesPerSecond);
    }
    if (!ok) {
      *error = "bad value for " + flag + ": '" + value + "'";
      return false;
    }
  }
  if (serialGiven && noSerial) {
    *error = "--serial and --no-serial exclude each other";
    return false;
  }
  // Done after the loop because --seed may follow other flags. With neither serial flag, seed 7
  // gives "VC-7".
  if (noSerial) {
    o.camera.serial.reset();
  } else if (!serialGiven) {
    o.camera.serial = "VC-" + std::to_string(o.camera.seed);
  }
  *options = std::move(o);
  return true;
}

bool ParseCtlOptions(std::span<const std::string> args, CtlOptions* options, std::string* error) {
  CtlOptions o;
  o.dir = DefaultDeviceDir();
  size_t i = 0;
  // Takes flag and value in pairs and stops at the first other word, so later words stay in the
  // command even if they look like flags. For "--name cam1 state", i goes from 0 to 2 and the
  // command is "state".
  for (; i + 1 < args.size() && (args[i] == "--dir" || args[i] == "--name"); i += 2) {
    (args[i] == "--dir" ? o.dir : o.name) = args[i + 1];
  }
  // Checked even when no --name was given; the default name passes.
  if (!ValidCameraName(o.name)) {
    *error = "invalid camera name: " + o.name;
    return false;
  }
  o.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (o.command.empty()) {
    *error = "missing command";
    return false;
  }
  *options = std::move(o);
  return true;
}

}  // namespace vcam::server
