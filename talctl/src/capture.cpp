// talctl capture: one still of either camera, with the viewer's settings of that camera, in a
// mode the command line may change, written as the file's name asks: by the library's BMP or
// JPEG writer, or as PNG by the capture layer.
#include <cctype>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "commands.h"
#include "device.h"
#include "files/still_files.h"
#include "output.h"
#include "settings/viewer_tables.h"
#include "setup/camera_setup.h"
#include "stills/picture.h"
#include "stills/picture_png.h"
#include "stills/single_still.h"

namespace talctl {

namespace {

enum class StillFile { kBmp, kPng, kJpeg };

constexpr struct {
  std::string_view ending;
  StillFile kind;
} kStillFiles[] = {{".bmp", StillFile::kBmp},
                   {".png", StillFile::kPng},
                   {".jpg", StillFile::kJpeg},
                   {".jpeg", StillFile::kJpeg}};

StillFile FileKind(const std::string& path) {
  std::string ending = std::filesystem::path(path).extension().string();
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& file : kStillFiles) {
    if (file.ending == ending) return file.kind;
  }
  throw UsageError{"-o takes a .bmp, .png or .jpg file, not '" + path + "'"};
}

// The record's still mode as the command line asks for it: a resolution id of the viewer's
// table, or a width and height of the whole field of view.
void ApplyResolution(capture::CameraSettings& record, const std::string& text) {
  const size_t x = text.find('x');
  if (x == std::string::npos) {
    const std::optional<int32_t> id = ParseInt32(text);
    if (!id || !capture::SelectStillResolution(record, *id))
      throw UsageError{"no resolution id '" + text + "'"};
    return;
  }
  const std::optional<int32_t> width = ParseInt32(std::string_view(text).substr(0, x));
  const std::optional<int32_t> height = ParseInt32(std::string_view(text).substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1)
    throw UsageError{"--resolution takes ID or WxH, not '" + text + "'"};
  capture::SetStillSize(record, *width, *height);
}

// The record's still size when the camera can deliver it: before the camera is open, within
// the largest size any camera has, once it is, within its sensor. Anything else is a command
// line talctl cannot use, refused before memory is taken for it.
capture::PictureSize DeliverableSize(const capture::CameraSettings& record) {
  if (const std::optional<capture::PictureSize> size =
          capture::ModeSize(record, capture::kStillFields))
    return *size;
  const capture::PictureSize bound = capture::CameraBound(record);
  throw UsageError{"the camera delivers stills of at most " + std::to_string(bound.width) + "x" +
                   std::to_string(bound.height) + " pixels, with an even width"};
}

}  // namespace

int RunCapture(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"capture takes no operands"};
  const std::optional<std::string> path = line.Value("-o");
  if (!path || path->empty()) throw UsageError{"capture needs -o FILE"};
  capture::ViewerSettings settings;
  settings.VideoSource = SourceOption(line);
  capture::CameraSettings& record = *settings.Active();
  const StillFile kind = FileKind(*path);
  const std::optional<std::string> format = line.Value("--format");
  if (format) record.StillFormat = ParseChoice(*format, "--format", kStillFormats);
  // A .jpg file holds the camera's compressed still, and only a .jpg file does.
  if (kind == StillFile::kJpeg && !format) record.StillFormat = OC_FORMAT_MJPG;
  if ((kind == StillFile::kJpeg) != (record.StillFormat == OC_FORMAT_MJPG))
    throw UsageError{kind == StillFile::kJpeg
                         ? "a .jpg file holds the compressed still, not " + *format
                         : "--format jpeg writes a .jpg file, not '" + *path + "'"};
  if (const std::optional<std::string> resolution = line.Value("--resolution"))
    ApplyResolution(record, *resolution);
  DeliverableSize(record);
  const bool jpeg = record.StillFormat == OC_FORMAT_MJPG;

  Device device;
  if (const int failed = OpenAsViewer(device, settings)) return failed;
  const capture::PictureSize size = DeliverableSize(record);
  capture::Picture still;
  std::vector<uint8_t> compressed;
  if (jpeg) {
    compressed.resize(capture::CompressedStillBytes(size));
  } else if (capture::MakePicture(still, size.width, size.height, record.StillFormat) != 0) {
    return Problem("no memory for a " + std::to_string(size.width) + "x" +
                   std::to_string(size.height) + " still");
  }
  if (const int32_t refused = capture::OfferStillMode(device, record))
    return Failure("the camera refuses the still mode", refused);
  uint8_t* buffer = jpeg ? compressed.data() : still.Bits();
  const uint32_t capacity = jpeg ? static_cast<uint32_t>(compressed.size()) : still.BitsSize();
  uint32_t bytes = 0;
  const int32_t status = capture::TakeSingleStill(device, settings, buffer, capacity, &bytes);
  if (status != OC_SUCCESS) return Failure("no still from the camera", status);

  std::vector<uint8_t> padded;
  const std::span<const uint8_t> pixels = capture::BmpPixels(still, padded);
  const int32_t written =
      kind == StillFile::kJpeg ? OcSaveJpgA(path->c_str(), buffer, bytes)
      : kind == StillFile::kPng
          ? capture::SavePicturePng(*path, still)
          : OcSaveBmpA(path->c_str(), pixels.data(), static_cast<uint32_t>(pixels.size()),
                       still.info.data(), capture::kBitmapInfoBytes);
  if (written != 0) return WriteFailure(*path, written);
  capture::ReportSaved(*path, written);
  return 0;
}

}  // namespace talctl
