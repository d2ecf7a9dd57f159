/* Talcore: the library that owns an Orvanta dual-sensor biometric camera.
 * The whole public surface: twelve exports, their status codes, the control ids, the video
 * format codes and the dual-iris record. Valid C99 and C++. */
#ifndef TALCORE_H
#define TALCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TALCORE_API __attribute__((visibility("default")))
#else
#define TALCORE_API
#endif

/* Status codes returned by every export except the file writers. */
enum {
  OC_SUCCESS = 0,
  OC_ERROR = 1,          /* no device open, transfer failed, time-out, allocation failed */
  OC_ERR_CONTROL = 3,    /* control id not handled */
  OC_ERR_VALUE = 4,      /* value out of its accepted range */
  OC_ERR_FORMAT = 5,     /* value outside a fixed set (format, rotation, resolution, size) */
  OC_ERR_STATE = 7,      /* does not fit the current state (stream, channel, automatic mode) */
  OC_ERR_BUFFER = 8,     /* the caller's buffer is too small */
  OC_ERR_NO_DEVICE = 16, /* no camera present */
  OC_ERR_ACCESS = 17     /* the camera is held by another process */
};

/* Video format codes (control OC_CONTROL_FORMAT; OC_FORMAT_RGB32 only for OcDecompressMjpg). */
enum {
  OC_FORMAT_RGB32 = 1,
  OC_FORMAT_RGB24 = 2,
  OC_FORMAT_RGB565 = 4,
  OC_FORMAT_RGB8 = 6,
  OC_FORMAT_YUYV = 7,
  OC_FORMAT_MJPG = 11,
  OC_FORMAT_JPEG = 19,
  OC_FORMAT_RAW = 21
};

/* Resolution id meaning a custom geometry set through the window and source controls. */
#define OC_RESOLUTION_CUSTOM 255

/* The longest compressed frame (format 11, and format 19 less its 376 added bytes) of a
 * width x height window: 512 bytes for its headers and tables, and a scan of three bytes a
 * pixel over the window rounded up to whole 16 x 16 blocks. The camera's transfer holds that
 * much; a frame that goes on past it is cut, and OcGetImage fails it with OC_ERROR. */
#define OC_MAX_COMPRESSED_FRAME_BYTES(width, height) \
  (512u + ((uint64_t)(width) + 15u) / 16u * 16u * (((uint64_t)(height) + 15u) / 16u * 16u) * 3u)

/* Control ids of OcGetControlValue / OcSetControlValue / OcSetControlPValue.
 * 1..127 basic set, 128..255 extended set. */
enum {
  OC_CONTROL_AGC = 1,
  OC_CONTROL_AOI_X = 2,
  OC_CONTROL_AOI_Y = 3,
  OC_CONTROL_BACKLIGHT = 4,
  OC_CONTROL_REG48 = 5,
  OC_CONTROL_BLUE_BALANCE = 6,
  OC_CONTROL_BRIGHTNESS = 7,
  OC_CONTROL_CAPTURE = 8,
  OC_CONTROL_COMPRESSED_TX = 9,
  OC_CONTROL_COMPRESSION_QUALITY = 10,
  OC_CONTROL_CONTRAST = 11,
  OC_CONTROL_FLICKER_FREQUENCY = 12,
  OC_CONTROL_FORMAT = 13,
  OC_CONTROL_GAMMA = 14,
  OC_CONTROL_REG42 = 15,
  OC_CONTROL_SHUTTER_RATE = 16,
  OC_CONTROL_REG15 = 17,
  OC_CONTROL_INVERT = 18,
  OC_CONTROL_VENDOR_ID = 20,
  OC_CONTROL_MANUFACTURER_A = 21,
  OC_CONTROL_MANUFACTURER_W = 22,
  OC_CONTROL_MIRROR = 23,
  OC_CONTROL_REG20 = 24,
  OC_CONTROL_HOST_ACTIVE = 25,
  OC_CONTROL_PRODUCT_ID = 26,
  OC_CONTROL_PRODUCT_A = 27,
  OC_CONTROL_PRODUCT_W = 28,
  OC_CONTROL_RED_BALANCE = 29,
  OC_CONTROL_RESOLUTION = 30,
  OC_CONTROL_WINDOW_WIDTH = 31,
  OC_CONTROL_WINDOW_HEIGHT = 32,
  OC_CONTROL_SOURCE_WIDTH = 33,
  OC_CONTROL_SOURCE_HEIGHT = 34,
  OC_CONTROL_MAX_RESOLUTION = 35,
  OC_CONTROL_MAX_WIDTH = 36,
  OC_CONTROL_MAX_HEIGHT = 37,
  OC_CONTROL_SATURATION = 38,
  OC_CONTROL_SERIAL_NUMBER_A = 39,
  OC_CONTROL_SERIAL_NUMBER_W = 40,
  OC_CONTROL_SHARPNESS = 41,
  OC_CONTROL_SHUTTER = 42,
  OC_CONTROL_DRIVER_VERSION = 43,
  OC_CONTROL_FIRMWARE_VERSION = 44,
  OC_CONTROL_HARDWARE_VERSION = 45,
  OC_CONTROL_WHITE_BALANCE = 46,
  OC_CONTROL_ZOOM = 47,
  OC_CONTROL_LAST_FRAME_BYTES = 48, /* 32-bit value: needs a 4-byte buffer */
  OC_CONTROL_VIDEO_SOURCE = 49,     /* 0 iris camera, 1 face camera */
  OC_CONTROL_CAPTURE_BUTTON = 50,
  OC_CONTROL_LIBRARY_VERSION = 51,
  OC_CONTROL_ROTATION = 52,
  OC_CONTROL_REG66 = 125,
  OC_CONTROL_INDIRECT_ADDRESS = 126,
  OC_CONTROL_INDIRECT_DATA = 127,

  OC_CONTROL_AUTO_ACQUIRE = 128,
  OC_CONTROL_IR_ILLUMINATION = 129,
  OC_CONTROL_OVERLAY = 130,
  OC_CONTROL_FLASH_ILLUMINATION = 132,
  OC_CONTROL_FLASH_MODE = 133,
  OC_CONTROL_AUTO_ACQUIRE_HOLD_TIME = 134,
  OC_CONTROL_RESERVED_135 = 135, /* reads as 0 */
  OC_CONTROL_AUDIO_OUT_MODE = 137,
  OC_CONTROL_PLAY_AUDIO = 138,
  OC_CONTROL_WHITE_ILLUMINATION = 139,
  OC_CONTROL_IR_ILLUMINATION_MODE = 140,
  OC_CONTROL_DISTANCE = 141,
  OC_CONTROL_NOMINAL_DISTANCE = 142,
  OC_CONTROL_AUTO_ACQUIRE_READY = 143,
  OC_CONTROL_FLASH_READY = 144,
  OC_CONTROL_REG62 = 145,
  OC_CONTROL_RGB_LED = 146,
  OC_CONTROL_AUDIO_OUT_VOLUME = 149,
  OC_CONTROL_DEFECTIVE_PIXEL_CORRECTION = 150
};

/* Result for one eye of OcGetDualIrisImages (and of the preview's eye finder). */
typedef struct EyeResult {
  int32_t NotFound; /* 1 = no pupil found or not searched */
  int32_t CropX;    /* left edge of the cut picture in the strip */
  int32_t CropY;    /* top edge (top-down) */
  int32_t PupilX;   /* pupil centre relative to CropX */
  int32_t PupilY;   /* pupil centre relative to CropY, top-down */
  int32_t PupilRadius;
  int32_t IrisX;
  int32_t IrisY;
  int32_t IrisRadius;
  int32_t DistanceScore;     /* 0..100 (2560-wide strips only) */
  int32_t SaturationPercent; /* percent of pixels above 250 */
  int32_t DynamicRange;
  int32_t MeanLevel;
  int32_t UsableRange;
  int32_t Reserved;
} EyeResult;

/* Request and result record of OcGetDualIrisImages. Left and right mean the subject's eyes:
 * the subject's right eye is seen in the left half of the strip. */
typedef struct DualIrisRequest {
  uint32_t Size;  /* size of this record; not examined */
  uint8_t* Image; /* 8-bit strip, rows bottom-up, stride = Width */
  int32_t Width;
  int32_t Height;
  uint8_t* LeftIrisBuffer;  /* IrisWidth x IrisHeight bytes, or null: do not look for this eye */
  uint8_t* RightIrisBuffer; /* likewise for the subject's right eye */
  int32_t IrisWidth;        /* multiple of 4 */
  int32_t IrisHeight;
  EyeResult LeftEye;
  EyeResult RightEye;
} DualIrisRequest;

/* Threads and waits. The library holds one camera per process and takes no lock of its own
 * on it: a caller must not run two of the device exports (every export but the four file
 * writers) at the same time; call them from one thread, or serialise them. Every wait inside
 * the library is bounded, so no caller needs OcClose from another thread to end one: a control
 * read or write gives up 5 s after it began on a camera that does not answer, or answers too
 * slowly (which then counts as lost until the next OcOpen), OcGetImage after 5 s without a
 * frame (a single still: 5 s plus its exposure time), and at once when the camera is
 * unplugged; OcClose returns within seconds whatever the camera does. */

/* Finds the cameras and opens the first of them that opens (closing first when one is open).
 * Returns a status: 17 when none opens and one is held by another program or user. */
TALCORE_API int32_t OcOpen(void);

/* Stops any stream, switches the lights off (white, LED, infrared) and releases everything.
 * Always returns 0. */
TALCORE_API int32_t OcClose(void);

/* Takes the newest frame of the selected channel's running stream and writes it, in the
 * format, compression and window the stream was started with, to buffer (capacity bytes);
 * *imageBytes receives the bytes written. Format, compression and window written while the
 * stream runs take effect at its next start. OC_ERR_STATE when the selected channel has no
 * running stream of its own. A raw frame shorter than its window (a source smaller than the
 * window, a transfer that ended early) is converted with the part that did not come black;
 * OC_CONTROL_LAST_FRAME_BYTES tells how many bytes came. A compressed frame cut by the
 * transfer (see OC_MAX_COMPRESSED_FRAME_BYTES) fails with OC_ERROR. */
TALCORE_API int32_t OcGetImage(uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes);

/* Reads control controlId of the selected channel into buffer (bufferBytes bytes; zeroed
 * first). bytesOut may be null. */
TALCORE_API int32_t OcGetControlValue(uint32_t controlId, void* buffer, uint32_t bufferBytes,
                                      uint32_t* bytesOut);

/* Writes control controlId of the selected channel; valueBytes is the value's declared size. */
TALCORE_API int32_t OcSetControlValue(uint32_t controlId, int32_t value, uint32_t valueBytes);

/* As OcSetControlValue with the value or data block at data (dataBytes bytes; a block
 * shorter than the 2-byte value gives only its own bytes, zero-extended). */
TALCORE_API int32_t OcSetControlPValue(uint32_t controlId, const void* data, uint32_t dataBytes);

/* Decodes one compressed frame (as format 11 delivers it) into destination in the given
 * format (1, 2, 4, 6, 7 or 21). Needs an open device (its decoder); null buffers give 1.
 * The source may lie inside the destination (a frame decoded in place): it is copied aside
 * first, and 1 when that copy cannot be allocated. */
TALCORE_API int32_t OcDecompressMjpg(uint8_t* destination, int32_t destinationSize,
                                     const uint8_t* source, int32_t sourceLength, int32_t format);

/* Writes a BMP file from the caller's bitmap header block and pixels. Returns 0 or the
 * system error code of the failed file operation (see the README). Path in file-system bytes. */
TALCORE_API int32_t OcSaveBmpA(const char* path, const uint8_t* pixels, uint32_t pixelBytes,
                               const void* header, uint32_t headerBytes);

/* As OcSaveBmpA with a NUL-terminated UTF-16 path. */
TALCORE_API int32_t OcSaveBmpW(const uint16_t* path, const uint8_t* pixels, uint32_t pixelBytes,
                               const void* header, uint32_t headerBytes);

/* Writes a complete JFIF file from one compressed camera frame. Returns 0 or a system error
 * code. Path in file-system bytes. */
TALCORE_API int32_t OcSaveJpgA(const char* path, const uint8_t* frame, uint32_t frameBytes);

/* As OcSaveJpgA with a NUL-terminated UTF-16 path. */
TALCORE_API int32_t OcSaveJpgW(const uint16_t* path, const uint8_t* frame, uint32_t frameBytes);

/* Finds both pupils in an iris still strip, cuts and rates the per-eye iris pictures. */
TALCORE_API int32_t OcGetDualIrisImages(DualIrisRequest* request);

#ifdef __cplusplus
}
#endif

#endif /* TALCORE_H */
