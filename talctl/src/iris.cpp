// talctl iris: the viewer's automatic iris acquisition without a window. The iris record's
// defaults are applied (among them Gamma 0, the identity tone curve, without which the eye
// finder loses the pupil) and the capture layer's acquisition runs; each eye is saved as the
// viewer saves it as soon as it is cut, and reported with its figures at the end.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "device.h"
#include "files/still_files.h"
#include "output.h"
#include "stills/iris_acquisition.h"

namespace talctl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDefaultTimeoutSeconds = 30;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

constexpr Choice kEyeChoices[] = {
    {"both", capture::kBothEyes}, {"right", capture::kRightEyeBit}, {"left", capture::kLeftEyeBit}};

struct SavedEye {
  const capture::EyeSide* side;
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

  capture::ViewerSettings settings;  // the iris camera's record, with its defaults
  Device device;
  capture::IrisAcquisition acquisition(device, settings);
  if (!acquisition.Ready()) return Problem("no memory for the iris pictures");

  CatchStopSignals();
  if (const int failed = OpenAsViewer(device, settings)) return failed;

  Progress progress;
  std::vector<SavedEye> saved;
  std::string unwritten;  // the file an eye could not be saved in
  std::string stem;       // one for the run's files, named by the first eye's time
  capture::AcquisitionHooks hooks;
  hooks.stop = StopRequested;
  hooks.frame = [&progress](int32_t distance, bool ready, Clock::duration left) {
    progress.Show(distance, ready, left);
  };
  hooks.eye = [&](const capture::CutEye& eye) {
    progress.Clear();
    if (stem.empty())
      stem = capture::CaptureStem(
          prefix, capture::FormatTimeStamp(std::chrono::system_clock::to_time_t(eye.taken)));
    const capture::SavedFile file =
        capture::SaveIrisPicture(device, stem + eye.side.suffix, eye.picture);
    if (file.status != 0) {
      unwritten = file.path;
      return file.status;
    }
    if (!json) capture::ReportSaved(file.path, file.status);
    saved.push_back({&eye.side, file.path, eye.result});
    return 0;
  };
  const capture::AcquisitionOutcome outcome =
      acquisition.Run(wanted, std::chrono::duration<double>(timeout), hooks);
  progress.Clear();

  switch (outcome.end) {
    case capture::AcquisitionEnd::kNoPreview:
      return Failure("no picture from the camera", outcome.status);
    case capture::AcquisitionEnd::kNoStill:
      return Failure("no still from the camera", outcome.status);
    case capture::AcquisitionEnd::kRefused:
      return WriteFailure(unwritten, outcome.status);
    case capture::AcquisitionEnd::kStopped:
      return Problem("interrupted");
    case capture::AcquisitionEnd::kTimedOut: {
      PrintResults(saved, json);
      char message[96];
      std::snprintf(message, sizeof message, "timed out after %g s without the %s", timeout,
                    outcome.missing == capture::kBothEyes      ? "irises"
                    : outcome.missing == capture::kRightEyeBit ? "right iris"
                                                               : "left iris");
      return Problem(message);
    }
    case capture::AcquisitionEnd::kComplete:
      break;
  }
  PrintResults(saved, json);
  return 0;
}

}  // namespace talctl
