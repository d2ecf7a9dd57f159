// talctl iris: the viewer's automatic iris acquisition without a window. The iris record's
// defaults are applied (among them Gamma 0, the identity tone curve, without which the eye
// finder loses the pupil) and the capture layer's acquisition runs; each eye is saved as the
// viewer saves it as soon as it is cut, and reported with its figures at the end; with
// --record the eyes also go into one iris record beside their pictures.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "device.h"
#include "files/file_errors.h"
#include "files/still_files.h"
#include "output.h"
#include "records/eye_record.h"
#include "records/record_file.h"
#include "stills/iris_acquisition.h"

namespace talctl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDefaultTimeoutSeconds = 30;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// An eye as saved, with its own copy of the picture: the acquisition's is overwritten by the
// next capture, and the record is built when every eye is in.
struct SavedEye {
  const capture::EyeSide* side;
  std::string path;
  EyeResult result;
  std::vector<uint8_t> picture;
  std::chrono::system_clock::time_point taken;
  int32_t distance;
  capture::IrisQuality quality;
};

struct RecordRequest {
  bool wanted = false;
  capture::RecordOptions options;
  std::string path;  // once written
};

RecordRequest RecordOptions(const CommandLine& line) {
  RecordRequest request;
  request.wanted = line.Has("--record");
  const std::optional<std::string> type = line.Value("--record-type");
  const std::optional<std::string> format = line.Value("--record-format");
  if (!request.wanted && (type || format))
    throw UsageError{"--record-type and --record-format go with --record"};
  if (type)
    request.options.type = static_cast<capture::RecordImageType>(
        ParseChoice(*type, "--record-type", capture::kRecordTypeWords));
  if (format)
    request.options.format = static_cast<capture::RecordImageFormat>(
        ParseChoice(*format, "--record-format", capture::kRecordFormatWords));
  return request;
}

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

nlohmann::json QualityJson(const capture::IrisQuality& quality) {
  nlohmann::json figures = {{"measured", quality.measured}, {"overall", quality.overall}};
  for (const capture::QualityFigure& figure : capture::kQualityFigures)
    figures[figure.key] = std::round(quality.*figure.value * 100) / 100;
  return figures;
}

void PrintQuality(const SavedEye& eye) {
  const capture::IrisQuality& q = eye.quality;
  if (!q.measured) {
    std::printf("%-5s eye quality: not measured\n", eye.side->word);
    return;
  }
  std::printf("%-5s eye quality: overall %d", eye.side->word, q.overall);
  for (const capture::QualityFigure& figure : capture::kQualityFigures)
    std::printf(", %s %.1f %s", figure.words, q.*figure.value, figure.unit);
  std::printf("\n");
}

void PrintResults(const std::vector<SavedEye>& saved, const RecordRequest& record, bool json) {
  if (json) {
    nlohmann::json eyes = nlohmann::json::array();
    for (const SavedEye& eye : saved) {
      nlohmann::json entry = {{"eye", eye.side->word}, {"file", eye.path}};
      entry.update(Figures(eye.result));
      entry["quality"] = QualityJson(eye.quality);
      eyes.push_back(entry);
    }
    nlohmann::json document = {{"eyes", eyes}};
    if (!record.path.empty()) document["record"] = record.path;
    PrintJson(document);
    return;
  }
  for (const SavedEye& eye : saved) {
    const EyeResult& r = eye.result;
    std::printf(
        "%-5s eye: distance score %d, saturation %d %%, dynamic range %d, mean level %d, "
        "usable range %d, pupil radius %d, iris radius %d\n",
        eye.side->word, r.DistanceScore, r.SaturationPercent, r.DynamicRange, r.MeanLevel,
        r.UsableRange, r.PupilRadius, r.IrisRadius);
    PrintQuality(eye);
  }
}

// The record of the saved eyes, under their stem; 0 or the writer's error code, with
// `record.path` the file's name either way.
int32_t WriteRecord(std::vector<SavedEye>& saved, RecordRequest& record, const std::string& stem,
                    bool json) {
  std::vector<capture::RecordEye> eyes;
  for (const SavedEye& eye : saved)
    eyes.push_back({eye.side, eye.picture.data(), eye.result, eye.taken, eye.distance});
  const capture::BuiltRecord built = capture::BuildIrisRecord(eyes, record.options);
  record.path = stem + ".iir";
  if (built.bytes.empty()) return capture::kFileInvalidData;
  // The record puts the right eye first; the figures go back to the eyes they belong to.
  for (SavedEye& eye : saved)
    eye.quality = built.quality[eye.side->Right() || saved.size() == 1 ? 0 : 1];
  const int32_t status = capture::WriteRecordFile(record.path, built.bytes);
  if (!json) capture::ReportSaved(record.path, status);
  return status;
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
  const int32_t wanted =
      ParseChoice(line.Value("--eyes").value_or("both"), "--eyes", capture::kEyeWords);
  const std::optional<std::string> timeoutText = line.Value("--timeout");
  const double timeout =
      timeoutText ? ParseSeconds(*timeoutText, "--timeout") : kDefaultTimeoutSeconds;
  const std::string prefix = FilePrefix(line);
  const bool json = line.Has("--json");
  RecordRequest record = RecordOptions(line);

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
    saved.push_back({&eye.side,
                     file.path,
                     eye.result,
                     {eye.picture, eye.picture + capture::kIrisImageBytes},
                     eye.taken,
                     eye.distance,
                     {}});
    if (!record.wanted)
      saved.back().quality = capture::MeasureIrisQuality(eye.picture, capture::kIrisWidth,
                                                         capture::kIrisHeight, eye.result);
    return 0;
  };
  const capture::AcquisitionOutcome outcome =
      acquisition.Run(wanted, std::chrono::duration<double>(timeout), hooks);
  progress.Clear();
  // Whatever eyes were saved go into the record, also when the other one never came; a picture
  // that could not be written ends the run with its own failure, the first, and no record.
  if (record.wanted && !saved.empty() && outcome.end != capture::AcquisitionEnd::kRefused) {
    if (const int32_t status = WriteRecord(saved, record, stem, json))
      return WriteFailure(record.path, status);
  }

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
      PrintResults(saved, record, json);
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
  PrintResults(saved, record, json);
  return 0;
}

}  // namespace talctl
