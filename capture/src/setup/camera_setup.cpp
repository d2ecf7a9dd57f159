// The settings pushes, each in the order the camera expects them.
#include "setup/camera_setup.h"

#include <algorithm>
#include <vector>

#include "settings/viewer_tables.h"
#include "stills/picture.h"

namespace capture {

namespace {

// StartCamera stores this over the value the iris camera reports.
constexpr int32_t kIrisMaxResolution = 264;
// Values of the capture control; writing 0 stops capture.
constexpr int32_t kSingleStill = 2;
constexpr int32_t kContinuous = 1;

// Reads a text control of up to 255 UTF-16 units; a failed read gives an empty string.
std::u16string ReadText(Camera& camera, uint32_t id) {
  char16_t text[256] = {};
  if (camera.GetControl(id, text, sizeof text) != OC_SUCCESS) return {};
  // Ends the text even when the control filled the whole buffer; the string constructor below
  // stops only at a zero.
  text[255] = u'\0';
  return std::u16string(text);
}

// Reads the limits of whichever source is selected, so the caller selects the video source first.
// A limit that cannot be read becomes 0.
void ReadSensorLimits(Camera& camera, CameraSettings& record) {
  record.MaxResolution = camera.ReadInt(OC_CONTROL_MAX_RESOLUTION);
  record.MaxWidth = camera.ReadInt(OC_CONTROL_MAX_WIDTH);
  record.MaxHeight = camera.ReadInt(OC_CONTROL_MAX_HEIGHT);
}

// The first refusal of a run of writes whose answers matter, OC_SUCCESS when none.
class Refusals {
 public:
  explicit Refusals(Camera& camera) : camera_(camera) {}
  void Set(uint32_t id, int32_t value) {
    const int32_t status = camera_.SetControl(id, value);
    // Later refusals do not replace the first, and the writes after a refusal still go out.
    if (first_ == OC_SUCCESS) first_ = status;
  }
  int32_t First() const { return first_; }

 private:
  Camera& camera_;
  int32_t first_ = OC_SUCCESS;
};

// The window and source sizes of a mode (a custom size or a strip mode), or the library's own
// resolution id with the zoom.
void SendGeometry(Refusals& writes, CameraSettings& record, const ModeFields& mode) {
  if (record.*mode.Res >= OC_RESOLUTION_CUSTOM) {
    // A strip mode takes its sizes and offsets from the table, which changes the record; a custom
    // size is sent as the record holds it.
    if (record.*mode.Res > OC_RESOLUTION_CUSTOM) CopyStripMode(record, mode);
    writes.Set(OC_CONTROL_WINDOW_WIDTH, record.*mode.DestWidth);
    writes.Set(OC_CONTROL_WINDOW_HEIGHT, record.*mode.DestHeight);
    writes.Set(OC_CONTROL_SOURCE_WIDTH, record.*mode.SrcWidth);
    writes.Set(OC_CONTROL_SOURCE_HEIGHT, record.*mode.SrcHeight);
  } else {
    writes.Set(OC_CONTROL_RESOLUTION, record.*mode.Res);
    writes.Set(OC_CONTROL_ZOOM, record.*mode.Zoom);
  }
}

// The infrared level of a sequenced still without automatic gain: the record's level raised
// for the half-lit exposures, at most the camera's top level (a stored level of any size stays
// in range).
int32_t SequencedIrLevel(const CameraSettings& r) {
  // A level of 20 becomes 28, or 31 with cross illumination, where 32 is capped. The sum is 64-bit
  // because a stored level near the 32-bit maximum would overflow before the cap applies.
  constexpr int64_t kTopLevel = 31;
  const int64_t boost = r.CaptureCrossIllumination == 1 ? 12 : 8;
  return static_cast<int32_t>(std::min(int64_t{r.IrIllumination} + boost, kTopLevel));
}

// Infrared LED selections of the iris camera.
constexpr int32_t kIrPreviewLeds = 3;
constexpr int32_t kIrCrossPreviewLeds = 7;
constexpr int32_t kIrFirstHalfLeds = 2;
constexpr int32_t kIrCrossFirstHalfLeds = 5;

}  // namespace

// May be called again on an open link: the opening and the identity are then skipped, and only the
// sensor limits are read anew. Returns 1 when the camera does not open; the link stays closed, so
// a later call tries again.
int StartCamera(CameraLink& link, ViewerSettings& settings) {
  Camera& camera = link.camera;
  if (!link.open) {
    if (camera.Open() != OC_SUCCESS) return 1;
    link.open = true;
    camera.SetControl(OC_CONTROL_HOST_ACTIVE, 1);
    CameraIdentity& id = link.identity;
    id.HardwareVersion = camera.ReadInt(OC_CONTROL_HARDWARE_VERSION);
    id.FirmwareVersion = camera.ReadInt(OC_CONTROL_FIRMWARE_VERSION);
    id.DriverVersion = camera.ReadInt(OC_CONTROL_DRIVER_VERSION);
    id.LibraryVersion = camera.ReadInt(OC_CONTROL_LIBRARY_VERSION);
    id.VendorId = camera.ReadInt(OC_CONTROL_VENDOR_ID);
    id.Manufacturer = ReadText(camera, OC_CONTROL_MANUFACTURER_W);
    id.ProductId = camera.ReadInt(OC_CONTROL_PRODUCT_ID);
    id.Product = ReadText(camera, OC_CONTROL_PRODUCT_W);
    id.SerialNumber = ReadText(camera, OC_CONTROL_SERIAL_NUMBER_W);
  }
  // Each source is selected before its limits are read. This leaves the face camera selected
  // whatever settings.VideoSource says, until ApplyCameraSettings selects that one.
  camera.SetControl(OC_CONTROL_VIDEO_SOURCE, kIrisCamera);
  ReadSensorLimits(camera, settings.Iris);
  settings.Iris.MaxResolution = kIrisMaxResolution;
  camera.SetControl(OC_CONTROL_VIDEO_SOURCE, kFaceCamera);
  ReadSensorLimits(camera, settings.Face);
  return 0;
}

// Stops capture, selects the active source and writes its record's controls, ignoring the camera's
// answers. Returns 1, with nothing written, when the source is neither camera. Capture stays
// stopped; StartPreview or PrepareStill starts it.
int ApplyCameraSettings(Camera& camera, ViewerSettings& settings) {
  CameraSettings* record = settings.Active();
  if (!record) return 1;
  const CameraSettings& r = *record;
  camera.SetControl(OC_CONTROL_CAPTURE, 0);
  camera.SetControl(OC_CONTROL_VIDEO_SOURCE, settings.VideoSource);
  const struct {
    uint32_t id;
    int32_t value;
  } controls[] = {
      {OC_CONTROL_AGC, r.Agc},
      {OC_CONTROL_BACKLIGHT, r.Backlight},
      {OC_CONTROL_BLUE_BALANCE, r.BlueBalance},
      {OC_CONTROL_BRIGHTNESS, r.Brightness},
      {OC_CONTROL_COMPRESSION_QUALITY, r.CompressionQuality},
      {OC_CONTROL_CONTRAST, r.Contrast},
      {OC_CONTROL_FLICKER_FREQUENCY, r.FlickerFrequency},
      {OC_CONTROL_GAMMA, r.Gamma},
      {OC_CONTROL_INVERT, r.Invert},
      {OC_CONTROL_MIRROR, r.Mirror},
      {OC_CONTROL_RED_BALANCE, r.RedBalance},
      {OC_CONTROL_SATURATION, r.Saturation},
      {OC_CONTROL_SHARPNESS, r.Sharpness},
      {OC_CONTROL_WHITE_BALANCE, r.WhiteBalance},
      {OC_CONTROL_AUDIO_OUT_MODE, r.AudioOutMode},
      {OC_CONTROL_AUDIO_OUT_VOLUME, r.AudioOutVolume},
      {OC_CONTROL_AUTO_ACQUIRE, r.AutoAcquire},
      {OC_CONTROL_AUTO_ACQUIRE_HOLD_TIME, r.AutoAcquireHoldTime},
      {OC_CONTROL_DEFECTIVE_PIXEL_CORRECTION, r.DefectivePixelCorrection},
      {OC_CONTROL_FLASH_MODE, r.FlashMode},
      {OC_CONTROL_FLASH_ILLUMINATION, r.FlashIllumination},
      {OC_CONTROL_IR_ILLUMINATION_MODE, 0},
      {OC_CONTROL_IR_ILLUMINATION, r.IrIllumination},
      {OC_CONTROL_RGB_LED, r.RgbLed},
      {OC_CONTROL_WHITE_ILLUMINATION, r.WhiteIllumination},
  };
  for (const auto& control : controls) camera.SetControl(control.id, control.value);

  // Read after the controls are written, because the shutter below is derived from it.
  record->ShutterRate = camera.ReadInt(OC_CONTROL_SHUTTER_RATE);
  // Only an unset shutter is derived, and only from a nonzero frequency, which also keeps the
  // division from dividing by zero. A rate of 60000 and a frequency of 120 give 500.
  if (record->Shutter == 0 && record->ShutterFrequency != 0)
    record->Shutter = static_cast<int32_t>(static_cast<uint32_t>(record->ShutterRate) /
                                           static_cast<uint32_t>(record->ShutterFrequency));
  camera.SetControl(OC_CONTROL_SHUTTER, record->Shutter);
  return 0;
}

// Restarts continuous capture with the preview mode. The answer is the first refusal among the
// geometry and format writes, or 1 for a source that is neither camera; refusals of the other
// controls go unreported, and capture is started even after a refusal.
int32_t StartPreview(Camera& camera, ViewerSettings& settings) {
  CameraSettings* record = settings.Active();
  if (!record) return 1;
  CameraSettings& r = *record;
  Refusals mode(camera);
  camera.SetControl(OC_CONTROL_CAPTURE, 0);
  SendGeometry(mode, r, kPreviewFields);
  // Sent after SendGeometry, which may just have copied a strip mode's offsets into the record.
  camera.SetControl(OC_CONTROL_AOI_X, r.PreviewAoiX);
  camera.SetControl(OC_CONTROL_AOI_Y, r.PreviewAoiY);
  mode.Set(OC_CONTROL_FORMAT, r.PreviewFormat);
  camera.SetControl(OC_CONTROL_COMPRESSED_TX, r.CompressedTx);
  camera.SetControl(OC_CONTROL_OVERLAY, r.Overlay);
  camera.SetControl(OC_CONTROL_AUTO_ACQUIRE, r.AutoAcquire);
  camera.SetControl(OC_CONTROL_IR_ILLUMINATION, r.IrIllumination);
  camera.SetControl(OC_CONTROL_RGB_LED, r.RgbLed);
  if (settings.VideoSource == kIrisCamera)
    camera.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE,
                      r.CaptureCrossIllumination ? kIrCrossPreviewLeds : kIrPreviewLeds, 2);
  // Last, so that the stream starts with everything above in place.
  camera.SetControl(OC_CONTROL_CAPTURE, kContinuous);
  return mode.First();
}

// A failed read counts as not streaming, since ReadInt then gives 0.
bool PreviewStreaming(Camera& camera) {
  return camera.ReadInt(OC_CONTROL_CAPTURE) == kContinuous;
}

// Stops the preview, writes the still mode and starts one single capture. It returns like
// StartPreview: the first refusal of a geometry or format write, with the capture started all the
// same. A sequenced iris still gets a half-width window and its own LED selection; any other still
// uses the record's full geometry.
int32_t PrepareStill(Camera& camera, ViewerSettings& settings) {
  CameraSettings* record = settings.Active();
  if (!record) return 1;
  CameraSettings& r = *record;
  const bool iris = settings.VideoSource == kIrisCamera;
  Refusals mode(camera);
  camera.SetControl(OC_CONTROL_CAPTURE, 0);
  if (iris && r.CaptureSequenced == 1) {
    if (r.StillRes > OC_RESOLUTION_CUSTOM) {
      CopyStripMode(r, kStillFields);
    } else if (r.StillRes < OC_RESOLUTION_CUSTOM) {
      // The window is halved below, which a library resolution id cannot express, so the id is
      // turned into explicit sizes, kept in the record.
      if (std::optional<PictureSize> size = FindViewerResolution(r.StillRes)) {
        r.StillResDestWidth = r.StillResSrcWidth = size->width;
        r.StillResDestHeight = r.StillResSrcHeight = size->height;
        r.StillAoiX = r.StillAoiY = 0;
      }
    }
    // Only the window is halved: a 2560-wide still asks for 1280, while the source keeps its full
    // width.
    mode.Set(OC_CONTROL_WINDOW_WIDTH, r.StillResDestWidth / 2);
    mode.Set(OC_CONTROL_WINDOW_HEIGHT, r.StillResDestHeight);
    mode.Set(OC_CONTROL_SOURCE_WIDTH, r.StillResSrcWidth);
    mode.Set(OC_CONTROL_SOURCE_HEIGHT, r.StillResSrcHeight);
    // The half window starts at the left edge, so the record's own x offset is not sent here.
    camera.SetControl(OC_CONTROL_AOI_X, 0);
    camera.SetControl(OC_CONTROL_AOI_Y, r.StillAoiY);
    // The raised level goes to the camera only; the record keeps its own, which StartPreview
    // writes back.
    if (r.Agc == 0) camera.SetControl(OC_CONTROL_IR_ILLUMINATION, SequencedIrLevel(r), 2);
    camera.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE,
                      r.CaptureCrossIllumination ? kIrCrossFirstHalfLeds : kIrFirstHalfLeds, 2);
  } else {
    SendGeometry(mode, r, kStillFields);
    camera.SetControl(OC_CONTROL_AOI_X, r.StillAoiX);
    camera.SetControl(OC_CONTROL_AOI_Y, r.StillAoiY);
    if (iris) {
      camera.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE,
                        r.CaptureCrossIllumination ? kIrCrossPreviewLeds : kIrPreviewLeds, 2);
      if (r.Agc == 0) camera.SetControl(OC_CONTROL_IR_ILLUMINATION, r.IrIllumination, 2);
    }
  }
  mode.Set(OC_CONTROL_FORMAT, r.StillFormat);
  camera.SetControl(OC_CONTROL_COMPRESSED_TX, r.CompressedTx);
  // Overlay and auto-acquire are off for the still; StartPreview sets both from the record again.
  camera.SetControl(OC_CONTROL_OVERLAY, 0);
  camera.SetControl(OC_CONTROL_AUTO_ACQUIRE, 0);
  // StartPreview does not write this control; the record's audio mode returns with
  // ApplyCameraSettings.
  if (iris && IsDualStrip(r)) camera.SetControl(OC_CONTROL_AUDIO_OUT_MODE, 0);
  camera.SetControl(OC_CONTROL_CAPTURE, kSingleStill);
  return mode.First();
}

// Writes the still resolution and format without starting or stopping capture, and gives up at the
// first refusal instead of sending the rest. The record is const, so a strip mode's sizes are not
// looked up here: they must already be in it, as SelectStillResolution leaves them.
int32_t OfferStillMode(Camera& camera, const CameraSettings& record) {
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
    const int32_t status = camera.SetControl(write.id, write.value);
    if (status != OC_SUCCESS) return status;
  }
  return OC_SUCCESS;
}

// Takes over the balances and shutter the camera now uses, the reverse of ApplyCameraSettings.
// ShutterRate is not read again, so the frequency rests on the rate that call stored.
int RefreshCameraValues(Camera& camera, ViewerSettings& settings) {
  CameraSettings* record = settings.Active();
  if (!record) return 1;
  record->BlueBalance = camera.ReadInt(OC_CONTROL_BLUE_BALANCE);
  record->RedBalance = camera.ReadInt(OC_CONTROL_RED_BALANCE);
  record->Shutter = camera.ReadInt(OC_CONTROL_SHUTTER);
  // A shutter of 0, also the result of a failed read, leaves the old frequency alone. Otherwise a
  // rate of 60000 and a shutter of 500 give 120.
  if (record->Shutter != 0)
    record->ShutterFrequency = static_cast<int32_t>(static_cast<uint32_t>(record->ShutterRate) /
                                                    static_cast<uint32_t>(record->Shutter));
  return 0;
}

bool IsDualStrip(const CameraSettings& record) {
  const std::optional<PictureSize> size = ModeSize(record, kStillFields);
  // A still without a known size is no dual strip. 2560 x 720 in RGB8 is one; 2560 x 719, or the
  // same size in another format, is not.
  return size && size->width == 2560 && size->height >= 720 && record.StillFormat == OC_FORMAT_RGB8;
}

}  // namespace capture
