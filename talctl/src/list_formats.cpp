// talctl list-formats: what each camera delivers to talctl capture: its sensor, the formats,
// and the viewer's resolutions within that sensor, as capture --resolution takes them.
#include <cstdio>

#include "commands.h"
#include "device.h"
#include "output.h"
#include "settings/viewer_tables.h"
#include "stills/picture.h"

namespace talctl {

namespace {

// Opens the camera with the viewer's settings, then describes the iris and the face record and
// prints both, as JSON or as text. Describe finds the resolutions by trying each row of the
// viewer's table on the record, so the list follows the selection code itself and not a second set
// of rules. If opening fails, its status is returned and nothing is listed.
struct CameraFormats {
  const char* camera;
  capture::PictureSize sensor;
  std::vector<capture::ViewerResolution> resolutions;
};

CameraFormats Describe(const char* camera, const capture::CameraSettings& record) {
  CameraFormats formats{camera, capture::CameraBound(record), {}};
  for (const capture::ViewerResolution& r : capture::ViewerResolutionTable) {
    // Rows with no Id or no width are never offered.
    if (r.Id == 0 || r.DestWidth == 0) continue;
    // A fresh copy for each row: a selection cannot carry over to the next row or reach the
    // caller's record.
    capture::CameraSettings trial = record;
    // Selection comes first because it may change the trial; ModeSize must then find a size in the
    // still fields it leaves behind. A row that fails either test is left out without a message.
    if (capture::SelectStillResolution(trial, r.Id) &&
        capture::ModeSize(trial, capture::kStillFields))
      formats.resolutions.push_back(r);
  }
  return formats;
}

}  // namespace

int RunListFormats(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"list-formats takes no operands"};
  capture::ViewerSettings settings;
  Device device;
  if (const int failed = OpenAsViewer(device, settings)) return failed;
  const CameraFormats cameras[] = {Describe("iris", settings.Iris),
                                   Describe("face", settings.Face)};

  if (line.Has("--json")) {
    nlohmann::json list = nlohmann::json::array();
    for (const CameraFormats& c : cameras) {
      nlohmann::json resolutions = nlohmann::json::array();
      for (const capture::ViewerResolution& r : c.resolutions)
        resolutions.push_back(
            {{"id", r.Id}, {"width", r.DestWidth}, {"height", r.DestHeight}, {"name", r.Name}});
      nlohmann::json formats = nlohmann::json::array();
      for (const Choice& format : kStillFormats) formats.push_back(std::string(format.word));
      list.push_back({{"camera", c.camera},
                      {"sensor", {{"width", c.sensor.width}, {"height", c.sensor.height}}},
                      {"formats", formats},
                      {"resolutions", resolutions}});
    }
    PrintJson(list);
    return 0;
  }
  for (const CameraFormats& c : cameras) {
    std::printf("%s camera: sensor %dx%d, any even width x height within it (--resolution WxH)\n",
                c.camera, c.sensor.width, c.sensor.height);
    std::printf("  formats:");
    // The length is passed with the text, so a word needs no terminating null.
    for (const Choice& format : kStillFormats)
      std::printf(" %.*s", static_cast<int>(format.word.size()), format.word.data());
    std::printf("\n  resolutions (--resolution ID):\n");
    for (const capture::ViewerResolution& r : c.resolutions)
      std::printf("  %4d  %s\n", r.Id, r.Name);
  }
  return 0;
}

}  // namespace talctl
