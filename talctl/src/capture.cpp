// talctl capture: one still of either camera, with the viewer's settings of that camera, in a
// mode the command line may change, written by the library's BMP or JPEG writer.
#include <optional>
#include <vector>

#include "commands.h"
#include "device.h"
#include "output.h"
#include "picture.h"
#include "still_files.h"
#include "viewer_tables.h"

namespace talctl {

namespace {

constexpr Choice kFormats[] = {{"rgb24", OC_FORMAT_RGB24},
                               {"rgb565", OC_FORMAT_RGB565},
                               {"gray8", OC_FORMAT_RGB8},
                               {"jpeg", OC_FORMAT_MJPG}};

// The record's still mode as the command line asks for it: a resolution id of the viewer's
// table, or a width and height of the whole field of view.
void ApplyResolution(talmira::CameraSettings& record, const std::string& text) {
  const size_t x = text.find('x');
  if (x == std::string::npos) {
    const std::optional<int32_t> id = ParseInt32(text);
    if (id) record.StillRes = *id;
    const bool known = id && (*id > OC_RESOLUTION_CUSTOM
                                  ? talmira::CopyStripMode(record, talmira::kStillFields) == 0
                                  : talmira::FindViewerResolution(*id).has_value());
    if (!known) throw UsageError{"no resolution id '" + text + "'"};
    return;
  }
  const std::optional<int32_t> width = ParseInt32(std::string_view(text).substr(0, x));
  const std::optional<int32_t> height = ParseInt32(std::string_view(text).substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1)
    throw UsageError{"--resolution takes ID or WxH, not '" + text + "'"};
  record.StillRes = OC_RESOLUTION_CUSTOM;
  record.StillResDestWidth = record.StillResSrcWidth = *width;
  record.StillResDestHeight = record.StillResSrcHeight = *height;
  record.StillAoiX = record.StillAoiY = 0;
}

// PrepareStill, as the viewer wants, lets a refused write keep the library's value; a capture
// must not quietly write a picture of another size or format, so the still's size and format
// are offered to the library first with each answer examined.
int OfferStillMode(Device& device, const talmira::CameraSettings& record) {
  struct Write {
    uint32_t id;
    int32_t value;
  };
  std::vector<Write> writes;
  if (record.StillRes >= OC_RESOLUTION_CUSTOM) {
    writes = {{OC_CONTROL_WINDOW_WIDTH, record.StillResDestWidth},
              {OC_CONTROL_WINDOW_HEIGHT, record.StillResDestHeight},
              {OC_CONTROL_SOURCE_WIDTH, record.StillResSrcWidth},
              {OC_CONTROL_SOURCE_HEIGHT, record.StillResSrcHeight}};
  } else {
    writes = {{OC_CONTROL_RESOLUTION, record.StillRes}};
  }
  writes.push_back({OC_CONTROL_FORMAT, record.StillFormat});
  for (const Write& write : writes) {
    const int32_t status = device.SetControl(write.id, write.value);
    if (status != OC_SUCCESS) return Failure("the camera refuses the still mode", status);
  }
  return 0;
}

}  // namespace

int RunCapture(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"capture takes no operands"};
  const std::optional<std::string> path = line.Value("-o");
  if (!path || path->empty()) throw UsageError{"capture needs -o FILE"};
  talmira::ViewerSettings settings;
  settings.VideoSource = SourceOption(line);
  talmira::CameraSettings& record = *settings.Active();
  if (const std::optional<std::string> format = line.Value("--format"))
    record.StillFormat = ParseChoice(*format, "--format", kFormats);
  if (const std::optional<std::string> resolution = line.Value("--resolution"))
    ApplyResolution(record, *resolution);
  const talmira::PictureSize size = talmira::ModeSize(record, talmira::kStillFields).value();
  const bool jpeg = record.StillFormat == OC_FORMAT_MJPG;

  talmira::Picture still;
  std::vector<uint8_t> compressed;
  if (jpeg) {
    compressed.resize(OC_MAX_COMPRESSED_FRAME_BYTES(size.width, size.height));
  } else if (talmira::MakePicture(still, size.width, size.height, record.StillFormat) != 0) {
    return Problem("no memory for a " + std::to_string(size.width) + "x" +
                   std::to_string(size.height) + " still");
  }

  Device device;
  if (const int failed = OpenAsViewer(device, settings)) return failed;
  if (const int failed = OfferStillMode(device, record)) return failed;
  talmira::PrepareStill(device, settings);
  uint8_t* buffer = jpeg ? compressed.data() : still.Bits();
  const uint32_t capacity = jpeg ? static_cast<uint32_t>(compressed.size()) : still.BitsSize();
  uint32_t bytes = 0;
  const int32_t status = device.GetImage(buffer, capacity, &bytes);
  device.SetControl(OC_CONTROL_CAPTURE, 0);
  if (status != OC_SUCCESS) return Failure("no still from the camera", status);

  const int32_t written =
      jpeg ? OcSaveJpgA(path->c_str(), buffer, bytes)
           : OcSaveBmpA(path->c_str(), buffer, bytes, still.info.data(), talmira::kBitmapInfoBytes);
  if (written != 0) return WriteFailure(*path, written);
  talmira::ReportSaved(*path, written);
  return 0;
}

}  // namespace talctl
