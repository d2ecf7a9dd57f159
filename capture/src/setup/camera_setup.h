// Pushing a settings record into the library: camera start-up with the identity read-out, the
// whole record, the preview mode, the still mode, and reading back what the camera's automatic
// functions changed. Every write uses a declared size of 4 unless a call says 2; results of
// writes are not examined, since a refused value keeps the library's own and the record keeps
// what the user asked for.
#pragma once

#include <cstdint>
#include <string>

#include "settings/viewer_settings.h"
#include "setup/camera.h"

namespace capture {

// What the camera said about itself when it was opened (zeros and empty texts before that).
struct CameraIdentity {
  int32_t HardwareVersion = 0;
  int32_t FirmwareVersion = 0;
  int32_t DriverVersion = 0;
  int32_t LibraryVersion = 0;
  int32_t VendorId = 0;
  int32_t ProductId = 0;
  std::u16string Manufacturer;
  std::u16string Product;
  std::u16string SerialNumber;
};

// A program's hold on the camera: whether the library is open, and the camera's identity.
struct CameraLink {
  Camera& camera;
  bool open = false;
  CameraIdentity identity;
};

// Opens the library when it is not open and reads identity and both cameras' sensor limits
// (the iris record's largest resolution is the viewer's 640 x 240 strip mode, 264). 0, or 1
// when the camera could not be opened. Leaves the library on the face channel.
int StartCamera(CameraLink& link, ViewerSettings& settings);

// The whole active record: image controls, illumination, acquisition, shutter. 0, or 1 for a
// source that is neither camera.
int ApplyCameraSettings(Camera& camera, ViewerSettings& settings);

// Stops the stream, programs the preview mode and starts continuous streaming. OC_SUCCESS, 1
// for a source that is neither camera, or the status of the first size, resolution or format
// write the library refused: it then streams on in its previous mode, not in the record's.
int32_t StartPreview(Camera& camera, ViewerSettings& settings);

// Whether the library streams the preview (continuous capture), so that its exposure control
// runs.
bool PreviewStreaming(Camera& camera);

// Stops the stream, programs the still mode (half-strip exposures for a sequenced iris still)
// and asks for a single still. Answers as StartPreview does for the still mode.
int32_t PrepareStill(Camera& camera, ViewerSettings& settings);

// Offers the record's still size and format to the library with each answer examined, for a
// program that must not quietly get a picture of another size or format (PrepareStill lets a
// refused write keep the library's value). OC_SUCCESS, or the status of the first refusal.
int32_t OfferStillMode(Camera& camera, const CameraSettings& record);

// Reads white balance and shutter back into the record after a still.
int RefreshCameraValues(Camera& camera, ViewerSettings& settings);

// An iris still of the dual-strip size (2560 wide, at least 720 high, 8-bit), from which both
// iris pictures are cut: the size the still mode really has, not sizes a library resolution id
// left behind in the record.
bool IsDualStrip(const CameraSettings& record);

}  // namespace capture
