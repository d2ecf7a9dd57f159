// talctl iris: the viewer's automatic iris acquisition without a window. The iris record's
// defaults are applied (among them Gamma 0, the identity tone curve, without which the eye
// finder loses the pupil), the preview runs until the library signals the subject ready, and
// then the dual strip is taken and both irises are cut out and saved as the viewer saves
// them. An eye the library does not find is looked for again in the next capture.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "commands.h"
#include "device.h"
#include "iris_pictures.h"
#include "output.h"
#include "still_files.h"
#include "viewer_tables.h"

namespace talctl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDefaultTimeoutSeconds = 30;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

enum EyeMask : int32_t { kRightEyeBit = 1, kLeftEyeBit = 2 };
constexpr Choice kEyeChoices[] = {
    {"both", kRightEyeBit | kLeftEyeBit}, {"right", kRightEyeBit}, {"left", kLeftEyeBit}};

// The subject's eyes; the right one is seen in the strip's left half.
struct EyeSide {
  int32_t bit;
  const char* word;
  const char* suffix;
  uint8_t* DualIrisRequest::*buffer;
  EyeResult DualIrisRequest::*result;
};

constexpr EyeSide kEyeSides[] = {
    {kRightEyeBit, "right", talmira::kRightIrisSuffix, &DualIrisRequest::RightIrisBuffer,
     &DualIrisRequest::RightEye},
    {kLeftEyeBit, "left", talmira::kLeftIrisSuffix, &DualIrisRequest::LeftIrisBuffer,
     &DualIrisRequest::LeftEye},
};

struct SavedEye {
  const EyeSide* side;
  std::string path;
  EyeResult result;
};

// The waiting line, on a terminal only: scripts reading the output see the results alone.
class Progress {
 public:
  Progress() : shown_(isatty(STDOUT_FILENO) == 1) {}
  void Show(int32_t distance, bool ready, Clock::duration left) {
    if (!shown_ || Clock::now() < next_) return;
    next_ = Clock::now() + kProgressInterval;
    const double seconds = std::chrono::duration<double>(left).count();
    std::printf("\r\033[Kdistance %4d mm  %-9s  %4.0f s left", static_cast<int>(distance),
                ready ? "ready" : "not ready", seconds);
    std::fflush(stdout);
  }
  void Clear() {
    if (!shown_) return;
    std::printf("\r\033[K");
    std::fflush(stdout);
  }

 private:
  bool shown_;
  Clock::time_point next_{};
};

nlohmann::json Figures(const EyeResult& eye) {
  return {{"distanceScore", eye.DistanceScore}, {"saturationPercent", eye.SaturationPercent},
          {"dynamicRange", eye.DynamicRange},   {"meanLevel", eye.MeanLevel},
          {"usableRange", eye.UsableRange},     {"pupilRadius", eye.PupilRadius},
          {"irisRadius", eye.IrisRadius}};
}

void PrintResults(const std::vector<SavedEye>& saved, bool json) {
  if (json) {
    nlohmann::json eyes = nlohmann::json::array();
    for (const SavedEye& eye : saved) {
      nlohmann::json entry = {{"eye", eye.side->word}, {"file", eye.path}};
      entry.update(Figures(eye.result));
      eyes.push_back(entry);
    }
    PrintJson({{"eyes", eyes}});
    return;
  }
  for (const SavedEye& eye : saved) {
    const EyeResult& r = eye.result;
    std::printf(
        "%-5s eye: distance score %d, saturation %d %%, dynamic range %d, mean level %d, "
        "usable range %d, pupil radius %d, iris radius %d\n",
        eye.side->word, r.DistanceScore, r.SaturationPercent, r.DynamicRange, r.MeanLevel,
        r.UsableRange, r.PupilRadius, r.IrisRadius);
  }
}

std::string FilePrefix(const CommandLine& line) {
  const std::optional<std::string> dir = line.Value("-o");
  if (!dir) return "Iris";
  struct stat info;
  if (dir->empty() || stat(dir->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw UsageError{"-o '" + *dir + "' is not a folder"};
  return *dir + (dir->back() == '/' ? "" : "/") + "Iris";
}

}  // namespace

int RunIris(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"iris takes no operands"};
  const int32_t wanted = ParseChoice(line.Value("--eyes").value_or("both"), "--eyes", kEyeChoices);
  const std::optional<std::string> timeoutText = line.Value("--timeout");
  const double timeout =
      timeoutText ? ParseSeconds(*timeoutText, "--timeout") : kDefaultTimeoutSeconds;
  const std::string prefix = FilePrefix(line);
  const bool json = line.Has("--json");

  talmira::ViewerSettings settings;  // the iris camera's record, with its defaults
  const talmira::CameraSettings& record = settings.Iris;
  talmira::Picture preview, strip;
  const talmira::PictureSize previewSize =
      talmira::ModeSize(record, talmira::kPreviewFields).value();
  const talmira::PictureSize stripSize = talmira::ModeSize(record, talmira::kStillFields).value();
  if (talmira::MakePicture(preview, previewSize.width, previewSize.height, record.PreviewFormat) !=
          0 ||
      talmira::MakePicture(strip, stripSize.width, stripSize.height, record.StillFormat) != 0)
    return Problem("no memory for the iris pictures");
  std::vector<uint8_t> irises[2];
  for (std::vector<uint8_t>& iris : irises)
    iris.assign(static_cast<size_t>(talmira::kIrisWidth) * talmira::kIrisHeight, 0);

  CatchStopSignals();
  Device device;
  if (const int failed = OpenAsViewer(device, settings)) return failed;
  talmira::StartPreview(device, settings);

  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(timeout));
  Progress progress;
  std::vector<SavedEye> saved;
  int32_t missing = wanted;
  while (missing != 0 && !StopRequested() && Clock::now() < deadline) {
    uint32_t bytes = 0;
    int32_t status = device.GetImage(preview.Bits(), preview.BitsSize(), &bytes);
    if (status != OC_SUCCESS) return Failure("no picture from the camera", status);
    const bool ready = device.ReadFlag(OC_CONTROL_AUTO_ACQUIRE_READY) == 1;
    progress.Show(device.ReadInt(OC_CONTROL_DISTANCE), ready, deadline - Clock::now());
    if (!ready) continue;

    talmira::PrepareStill(device, settings);
    status = device.GetImage(strip.Bits(), strip.BitsSize(), &bytes);
    device.SetControl(OC_CONTROL_CAPTURE, 0);
    progress.Clear();
    if (status != OC_SUCCESS) return Failure("no still from the camera", status);
    DualIrisRequest request =
        talmira::MakeIrisRequest(strip, missing & kRightEyeBit ? irises[0].data() : nullptr,
                                 missing & kLeftEyeBit ? irises[1].data() : nullptr);
    if (device.GetDualIrisImages(&request) == OC_SUCCESS) {
      const std::string stamp = talmira::FormatTimeStamp(std::time(nullptr));
      for (const EyeSide& side : kEyeSides) {
        const EyeResult& result = request.*side.result;
        if (!(missing & side.bit) || result.NotFound != 0) continue;
        const talmira::SavedFile file =
            talmira::SaveIrisPicture(device, prefix, stamp, side.suffix, request.*side.buffer);
        if (file.status != 0) return WriteFailure(file.path, file.status);
        if (!json) talmira::ReportSaved(file.path, file.status);
        saved.push_back({&side, file.path, result});
        missing &= ~side.bit;
      }
    }
    if (missing != 0) talmira::StartPreview(device, settings);
  }
  progress.Clear();
  if (StopRequested()) return Problem("interrupted");
  if (missing != 0) {
    PrintResults(saved, json);
    char message[96];
    std::snprintf(message, sizeof message, "timed out after %g s without the %s", timeout,
                  missing == (kRightEyeBit | kLeftEyeBit) ? "irises"
                  : missing == kRightEyeBit               ? "right iris"
                                                          : "left iris");
    return Problem(message);
  }
  if (record.AudioOutMode == 1) device.SetControl(OC_CONTROL_PLAY_AUDIO, 0);
  PrintResults(saved, json);
  return 0;
}

}  // namespace talctl
