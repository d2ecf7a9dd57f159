// The twelve exports: entry checks and hand-over, nothing else.
#include "controls/control_dispatch.h"
#include "device/device_state.h"
#include "device/lifecycle.h"
#include "image/file_writers.h"
#include "image/mjpeg_decompress.h"
#include "image/utf16_path.h"
#include "iris/dual_iris.h"
#include "stream/get_image.h"
#include "talcore.h"
#include "transport/discovery.h"

using namespace talcore;

namespace {

// Each export checks its entry conditions, then passes the state from Device() to the function
// that does the work and returns that function's status. OcGetImage, the control exports and
// OcGetDualIrisImages answer OC_ERROR until a device is open, while the decompressor tests its
// decoder instead. The file writers use no device state, so they work without a camera.
constexpr uint32_t kFirstUnhandledControl = 256;

}  // namespace

extern "C" {

int32_t OcOpen(void) {
  return OpenDevice(Device(), kDeviceInterfaceTable, std::size(kDeviceInterfaceTable));
}

int32_t OcClose(void) {
  CloseDevice(Device());
  // Closing reports success even when nothing was open, so callers can do it unconditionally.
  return OC_SUCCESS;
}

int32_t OcGetImage(uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes) {
  if (!Device().IsOpen) return OC_ERROR;
  return GetImage(Device(), buffer, capacity, imageBytes);
}

int32_t OcGetControlValue(uint32_t controlId, void* buffer, uint32_t bufferBytes,
                          uint32_t* bytesOut) {
  if (!Device().IsOpen) return OC_ERROR;
  // Ids 0 to 255 go on and 256 is the first refused here. The open check comes first, so a closed
  // device gives OC_ERROR even for a bad id; both refusals leave buffer and *bytesOut untouched.
  if (controlId >= kFirstUnhandledControl) return OC_ERR_CONTROL;
  return ReadControl(Device(), controlId, static_cast<uint8_t*>(buffer), bufferBytes, bytesOut);
}

int32_t OcSetControlValue(uint32_t controlId, int32_t value, uint32_t valueBytes) {
  if (!Device().IsOpen) return OC_ERROR;
  if (controlId >= kFirstUnhandledControl) return OC_ERR_CONTROL;
  return WriteControlValue(Device(), controlId, value, valueBytes);
}

int32_t OcSetControlPValue(uint32_t controlId, const void* data, uint32_t dataBytes) {
  if (!Device().IsOpen) return OC_ERROR;
  if (controlId >= kFirstUnhandledControl) return OC_ERR_CONTROL;
  return WriteControlBlock(Device(), controlId, static_cast<const uint8_t*>(data), dataBytes);
}

int32_t OcDecompressMjpg(uint8_t* destination, int32_t destinationSize, const uint8_t* source,
                         int32_t sourceLength, int32_t format) {
  // The decoder and its lock are what this call needs, so they are tested in place of IsOpen.
  if (!Device().JpegReady || !Device().JpegLock) return OC_ERROR;
  if (!destination || !source) return OC_ERROR;
  return DecompressMjpg(Device(), destination, destinationSize, source, sourceLength, format);
}

int32_t OcSaveBmpA(const char* path, const uint8_t* pixels, uint32_t pixelBytes, const void* header,
                   uint32_t headerBytes) {
  return SaveBmp(path, pixels, pixelBytes, static_cast<const uint8_t*>(header), headerBytes);
}

int32_t OcSaveBmpW(const uint16_t* path, const uint8_t* pixels, uint32_t pixelBytes,
                   const void* header, uint32_t headerBytes) {
  char nativePath[kNativePathBytes];
  // A nonzero conversion result becomes the export's own result, and SaveBmp is not reached with
  // an unusable path.
  if (const int32_t error = Utf16ToNativePath(path, nativePath)) return error;
  return SaveBmp(nativePath, pixels, pixelBytes, static_cast<const uint8_t*>(header), headerBytes);
}

int32_t OcSaveJpgA(const char* path, const uint8_t* frame, uint32_t frameBytes) {
  return SaveJpg(path, frame, frameBytes);
}

int32_t OcSaveJpgW(const uint16_t* path, const uint8_t* frame, uint32_t frameBytes) {
  char nativePath[kNativePathBytes];
  if (const int32_t error = Utf16ToNativePath(path, nativePath)) return error;
  return SaveJpg(nativePath, frame, frameBytes);
}

int32_t OcGetDualIrisImages(DualIrisRequest* request) {
  // With no device open the request record is left as the caller filled it.
  if (!Device().IsOpen) return OC_ERROR;
  return GetDualIrisImages(Device(), request);
}

}  // extern "C"
