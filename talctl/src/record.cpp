// talctl record: reads an iris record, refuses a malformed one with exit status 2 and its
// reason on one line, prints its headers and quality, and extracts its images.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "commands.h"
#include "files/still_files.h"
#include "files/whole_file.h"
#include "output.h"
#include "records/iris_record.h"
#include "records/record_file.h"
#include "records/record_images.h"
#include "records/record_words.h"

namespace talctl {

namespace {

// Reads and parses the whole record before acting on it, so a malformed one is refused with
// nothing extracted. Extraction comes next, ahead of the report, and a failure there returns its
// status without one. The JSON and the text report are both built from the same parsed record, and
// Extract hands back the paths it wrote for the JSON document.
std::string TimeText(const capture::CaptureTime& t) {
  char text[40];
  // The widths pad with zeros: 7 April 2031, 9:05:02 and 45 ms gives 2031-04-07T09:05:02.045Z, 24
  // characters. They are minimum widths, so a larger number lengthens the text, and snprintf cuts
  // it at the buffer's end.
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return text;
}

nlohmann::json RepresentationJson(const capture::IrisRepresentation& r) {
  // Stays an empty array, not null, when the representation has no quality blocks.
  nlohmann::json quality = nlohmann::json::array();
  for (const capture::QualityBlock& q : r.quality)
    quality.push_back({{"score", q.score}, {"vendor", q.vendor}, {"algorithm", q.algorithm}});
  const capture::ImageProperties properties = capture::DescribeImageProperties(r.properties);
  // The outer braces make an object because each element is a pair that begins with a string. A
  // pair of numbers, as under "centreX", becomes a two-element array, minimum first. The image
  // itself is left out; only its size in bytes is given.
  return {{"number", r.number},
          {"eye", capture::EyeLabelWord(r.eyeLabel)},
          {"captured", TimeText(r.time)},
          {"technology", r.technology},
          {"deviceVendor", r.deviceVendor},
          {"deviceType", r.deviceType},
          {"quality", quality},
          {"imageType", capture::ImageTypeWord(r.imageType)},
          {"imageFormat", capture::RecordImageExtension(r.imageFormat)},
          {"properties", r.properties},
          {"horizontalOrientation", properties.horizontal},
          {"verticalOrientation", properties.vertical},
          {"compressionHistory", properties.compression},
          {"width", r.width},
          {"height", r.height},
          {"bitDepth", r.bitDepth},
          {"range", r.range},
          {"roll", r.roll},
          {"rollUncertainty", r.rollUncertainty},
          {"centreX", {r.centreXMin, r.centreXMax}},
          {"centreY", {r.centreYMin, r.centreYMax}},
          {"diameter", {r.diameterMin, r.diameterMax}},
          {"imageBytes", r.image.size()}};
}

// The shorter of the two forms: the technology, device and roll fields appear only in the JSON.
void PrintRepresentation(const capture::IrisRepresentation& r) {
  std::printf("representation %u: %s eye, captured %s\n", r.number,
              capture::EyeLabelWord(r.eyeLabel), TimeText(r.time).c_str());
  const capture::ImageProperties properties = capture::DescribeImageProperties(r.properties);
  std::printf(
      "  image: %s, %s, %ux%u, %u bits, %zu bytes, properties 0x%02X (horizontal %s, "
      "vertical %s, %s)\n",
      capture::ImageTypeWord(r.imageType), capture::RecordImageExtension(r.imageFormat), r.width,
      r.height, r.bitDepth, r.image.size(), r.properties, properties.horizontal,
      properties.vertical, properties.compression);
  std::printf("  range %u mm, iris centre (%u..%u, %u..%u), diameter %u..%u\n", r.range,
              r.centreXMin, r.centreXMax, r.centreYMin, r.centreYMax, r.diameterMin, r.diameterMax);
  for (const capture::QualityBlock& q : r.quality)
    std::printf("  quality %u (vendor %u, algorithm %u)\n", q.score, q.vendor, q.algorithm);
}

// What stands under a name that extracting must not replace, or nothing when the name is free
// or holds a file of this user's (an earlier extraction, say).
const char* Occupant(const std::string& path) {
  struct stat info;
  // lstat looks at the name itself, so a symbolic link is found even when its target is gone; stat
  // would follow it and the link test below could never match.
  if (lstat(path.c_str(), &info) != 0) return nullptr;
  if (S_ISLNK(info.st_mode)) return "a symbolic link";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (!S_ISREG(info.st_mode)) return "a device, pipe or socket";
  if (info.st_uid != geteuid()) return "another user's file";
  return nullptr;
}

// Writes each image as DIR/<record stem>_<position>_<eye>.<format>: the representation's
// place in the record, not the number it carries, which two of them may share. Every name is
// checked before anything is written; each file replaces its name, never writing through it.
int Extract(const capture::IrisRecord& record, const std::string& file, const std::string& dir,
            bool json, nlohmann::json& images) {
  // Drops the folder and the last extension only: "scans/visit.2.iir" gives "visit.2".
  const std::string stem = std::filesystem::path(file).stem().string();
  std::vector<std::string> paths;
  for (const capture::IrisRepresentation& r : record.representations) {
    // The size is taken before the push, so positions count from 1 and keep the names within one
    // record distinct. With the folder "out", the first image of visit.iir becomes "out/visit_1_",
    // then the eye and the format. dir.back() needs a non-empty dir, which RunRecord has checked.
    paths.push_back(dir + (dir.back() == '/' ? "" : "/") + stem + "_" +
                    std::to_string(paths.size() + 1) + "_" + capture::EyeLabelWord(r.eyeLabel) +
                    "." + capture::RecordImageExtension(r.imageFormat));
    if (const char* occupant = Occupant(paths.back()))
      return Refusal(paths.back() + " is " + occupant + "; nothing extracted");
  }
  // Both lists have the same order and length, so one index serves for the path and its image.
  for (size_t i = 0; i < paths.size(); ++i) {
    const int32_t status = capture::WriteWholeFile(paths[i], record.representations[i].image);
    // Stops at the first failed write; images written before it stay in the folder.
    if (status != 0) return WriteFailure(paths[i], status);
    // With --json the paths are reported through images instead.
    if (!json) capture::ReportSaved(paths[i], status);
    images.push_back(paths[i]);
  }
  return 0;
}

}  // namespace

int RunRecord(const CommandLine& line) {
  if (line.Operands().size() != 1) throw UsageError{"record takes one FILE.iir"};
  const std::string& file = line.Operands()[0];
  const std::optional<std::string> dir = line.Value("--extract");
  struct stat info;
  // The empty text is ruled out first, as Extract relies on it. stat follows links, so a link to a
  // folder is accepted here, unlike a link under an image's name.
  if (dir && (dir->empty() || stat(dir->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
    throw UsageError{"--extract '" + *dir + "' is not a folder"};
  const bool json = line.Has("--json");

  std::vector<uint8_t> bytes;
  capture::IrisRecord record;
  std::string reason = capture::ReadRecordFile(file, bytes);
  // An empty reason means success, so parsing runs only on a file that was read, and one test
  // below covers both steps.
  if (reason.empty()) reason = capture::ParseIrisRecord(bytes, record);
  if (!reason.empty()) return Refusal(file + ": " + reason);

  nlohmann::json images = nlohmann::json::array();
  if (dir) {
    if (const int failed = Extract(record, file, *dir, json, images)) return failed;
  }
  if (json) {
    nlohmann::json representations = nlohmann::json::array();
    for (const capture::IrisRepresentation& r : record.representations)
      representations.push_back(RepresentationJson(r));
    nlohmann::json document = {{"bytes", bytes.size()},
                               {"eyes", record.eyes},
                               {"certification", record.certification},
                               {"representations", representations}};
    // Present only with --extract, so its absence differs from an empty list, which means the
    // record held no images.
    if (dir) document["extracted"] = images;
    PrintJson(document);
    return 0;
  }
  std::printf("%s: iris record, %zu bytes, %zu representation%s, eyes %u\n", file.c_str(),
              bytes.size(), record.representations.size(),
              record.representations.size() == 1 ? "" : "s", record.eyes);
  for (const capture::IrisRepresentation& r : record.representations) PrintRepresentation(r);
  return 0;
}

}  // namespace talctl
