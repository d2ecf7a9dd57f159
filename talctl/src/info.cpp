// talctl info: the identity the viewer's About dialog shows, with the driver version, the
// sensor sizes and the nominal distance.
#include <cstdio>

#include "commands.h"
#include "device.h"
#include "output.h"
#include "setup/about_texts.h"
#include "setup/camera_info.h"
#include "setup/text_encoding.h"

namespace talctl {

namespace {

// Opens the camera, gathers its identity, versions and sensor sizes, and prints them as one JSON
// object or as aligned text lines. RunInfo drives it: OpenAsViewer takes the settings and
// identity, and DescribeCamera builds one CameraInfo from them for both forms. The text form takes
// the maker and product lines from MakeAboutTexts instead.
void PrintLine(const char* label, const std::string& value) {
  // The longest label has 16 characters, so padding to 18 plus the space starts each value in
  // column 20.
  std::printf("%-18s %s\n", label, value.c_str());
}

std::string SensorText(int32_t width, int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

int RunInfo(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"info takes no operands"};
  Device device;
  capture::ViewerSettings settings;
  capture::CameraIdentity identity;
  // Has to come before DescribeCamera, which is given the opened device and the identity filled
  // here. A failure has already been printed, so its status is just passed on.
  if (const int failed = OpenAsViewer(device, settings, &identity)) return failed;
  const capture::CameraInfo info = capture::DescribeCamera(device, identity, settings);

  if (line.Has("--json")) {
    // Width and height stay separate numbers here, where SensorText joins them into one word such
    // as 640x480.
    PrintJson({
        {"manufacturer", info.manufacturer},
        {"product", info.product},
        {"serialNumber", info.serialNumber},
        {"vendorId", info.vendorId},
        {"productId", info.productId},
        {"hardwareVersion", info.hardwareVersion},
        {"firmwareVersion", info.firmwareVersion},
        {"driverVersion", info.driverVersion},
        {"libraryVersion", info.libraryVersion},
        {"irisSensor", {{"width", info.irisSensorWidth}, {"height", info.irisSensorHeight}}},
        {"faceSensor", {{"width", info.faceSensorWidth}, {"height", info.faceSensorHeight}}},
        {"nominalDistanceMm", info.nominalDistanceMm},
    });
    return 0;
  }
  // The text lines name the manufacturer and product with their ids, as the About dialog does.
  const capture::AboutTexts about = capture::MakeAboutTexts(identity);
  PrintLine("manufacturer", capture::Utf8(about.manufacturer));
  PrintLine("product", capture::Utf8(about.product));
  PrintLine("serial number", info.serialNumber);
  PrintLine("hardware version", info.hardwareVersion);
  PrintLine("firmware version", info.firmwareVersion);
  PrintLine("driver version", info.driverVersion);
  PrintLine("library version", info.libraryVersion);
  PrintLine("iris sensor", SensorText(info.irisSensorWidth, info.irisSensorHeight));
  PrintLine("face sensor", SensorText(info.faceSensorWidth, info.faceSensorHeight));
  PrintLine("nominal distance", std::to_string(info.nominalDistanceMm) + " mm");
  return 0;
}

}  // namespace talctl
