// talctl info: the identity the viewer's About dialog shows, with the driver version, the
// sensor sizes and the nominal distance.
#include <cstdio>

#include "commands.h"
#include "device.h"
#include "output.h"
#include "setup/about_texts.h"

namespace talctl {

namespace {

void PrintLine(const char* label, const std::string& value) {
  std::printf("%-18s %s\n", label, value.c_str());
}

std::string SensorText(const capture::CameraSettings& record) {
  return std::to_string(record.MaxWidth) + "x" + std::to_string(record.MaxHeight);
}

}  // namespace

int RunInfo(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"info takes no operands"};
  Device device;
  capture::ViewerSettings settings;
  capture::CameraIdentity identity;
  if (const int failed = OpenAsViewer(device, settings, &identity)) return failed;
  const capture::AboutTexts about = capture::MakeAboutTexts(identity);
  // The About dialog leaves the driver out; its version reads like the others.
  const std::string driverVersion = Utf8(capture::VersionText(identity.DriverVersion));
  const int32_t nominal = device.ReadInt(OC_CONTROL_NOMINAL_DISTANCE);

  if (line.Has("--json")) {
    PrintJson({
        {"manufacturer", Utf8(identity.Manufacturer)},
        {"product", Utf8(identity.Product)},
        {"serialNumber", Utf8(identity.SerialNumber)},
        {"vendorId", identity.VendorId},
        {"productId", identity.ProductId},
        {"hardwareVersion", Utf8(about.hardwareVersion)},
        {"firmwareVersion", Utf8(about.firmwareVersion)},
        {"driverVersion", driverVersion},
        {"libraryVersion", Utf8(about.libraryVersion)},
        {"irisSensor", {{"width", settings.Iris.MaxWidth}, {"height", settings.Iris.MaxHeight}}},
        {"faceSensor", {{"width", settings.Face.MaxWidth}, {"height", settings.Face.MaxHeight}}},
        {"nominalDistanceMm", nominal},
    });
    return 0;
  }
  PrintLine("manufacturer", Utf8(about.manufacturer));
  PrintLine("product", Utf8(about.product));
  PrintLine("serial number", Utf8(about.serialNumber));
  PrintLine("hardware version", Utf8(about.hardwareVersion));
  PrintLine("firmware version", Utf8(about.firmwareVersion));
  PrintLine("driver version", driverVersion);
  PrintLine("library version", Utf8(about.libraryVersion));
  PrintLine("iris sensor", SensorText(settings.Iris));
  PrintLine("face sensor", SensorText(settings.Face));
  PrintLine("nominal distance", std::to_string(nominal) + " mm");
  return 0;
}

}  // namespace talctl
