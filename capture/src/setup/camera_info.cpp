// The open camera described.
#include "setup/camera_info.h"

#include "setup/about_texts.h"
#include "setup/text_encoding.h"

namespace capture {

// Gathers a CameraInfo from the identity, the version texts MakeAboutTexts formats, and the sensor
// limits held in the settings. Only the nominal distance is read from the camera during the call,
// so StartCamera has to have run before.
CameraInfo DescribeCamera(Camera& camera, const CameraIdentity& identity,
                          const ViewerSettings& settings) {
  const AboutTexts about = MakeAboutTexts(identity);
  CameraInfo info;
  info.manufacturer = Utf8(identity.Manufacturer);
  info.product = Utf8(identity.Product);
  info.serialNumber = Utf8(identity.SerialNumber);
  info.vendorId = identity.VendorId;
  info.productId = identity.ProductId;
  info.hardwareVersion = Utf8(about.hardwareVersion);
  info.firmwareVersion = Utf8(about.firmwareVersion);
  // The About dialog leaves the driver out; its version reads like the others.
  info.driverVersion = Utf8(VersionText(identity.DriverVersion));
  info.libraryVersion = Utf8(about.libraryVersion);
  info.irisSensorWidth = settings.Iris.MaxWidth;
  info.irisSensorHeight = settings.Iris.MaxHeight;
  info.faceSensorWidth = settings.Face.MaxWidth;
  info.faceSensorHeight = settings.Face.MaxHeight;
  // ReadInt answers 0 for a failed read, so a 0 here can also mean the distance is unknown.
  info.nominalDistanceMm = camera.ReadInt(OC_CONTROL_NOMINAL_DISTANCE);
  return info;
}

}  // namespace capture
