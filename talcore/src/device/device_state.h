// DeviceState: the library's one record of the open device - transport handles, identity,
// the selected channel and both channel records, and the working states it owns.
#pragma once

#include <cstdint>
#include <mutex>

#include "device/channel_config.h"
#include "platform/platform.h"

namespace talcore {

struct JpegDecoder;
struct EyeFinderState;
struct IllumControlState;
struct FrameRing;

inline constexpr int kIdentityStringUnits = 256;

// What the running stream was started with. Frames are read with this, never with the
// channel's cache: a format, compression or window written while a stream runs is taken up
// at the next start, and the ring's slots only ever hold frames of this geometry.
struct StreamSetup {
  uint16_t Mode;  // 0 no stream, 1 continuous, 2 single stills
  uint16_t Channel;
  uint16_t Format;
  uint16_t CompressedTx;
  uint16_t Width;  // the window, as the caller sees the picture
  uint16_t Height;
  uint32_t TransferBytes;  // what each bulk read asks for: a frame that fills it may be cut
};

struct DeviceState {
  uint8_t IsOpen;
  platform::Handle DeviceHandle;
  uint8_t UsesWinUsb;
  platform::WinUsbHandle WinUsbHandle;
  uint16_t SelectedChannel;
  uint16_t HostActive;
  int32_t JpegReady;
  JpegDecoder* Jpeg;
  std::timed_mutex* JpegLock;
  int32_t OutputImageSize;
  uint32_t LastFrameBytes;
  uint16_t RotationAngle;
  uint16_t FrameWidth;
  uint16_t FrameHeight;
  uint8_t* DecodeBuffer;
  int32_t DecodeBufferSize;
  uint8_t* GrayBuffer;
  int32_t GrayBufferSize;
  uint8_t* RotateBuffer;
  int32_t RotateBufferSize;
  uint16_t HardwareVersion;
  uint16_t FirmwareVersion;
  uint16_t DriverVersion;
  uint16_t VendorId;
  uint16_t ProductId;
  char16_t Manufacturer[kIdentityStringUnits];
  char16_t Product[kIdentityStringUnits];
  char16_t SerialNumber[kIdentityStringUnits];
  int16_t AutoAcquireReady;
  int32_t AutoIrLevel;
  int32_t DistanceZone;
  int32_t IrRegisterShadow;
  uint16_t NominalDistance;
  EyeFinderState* EyeFinder;
  IllumControlState* Illum;
  FrameRing* Ring;
  int32_t DistanceLimits[4];
  ChannelConfig Channels[2];
  StreamSetup Stream;

  ChannelConfig& Channel() { return Channels[SelectedChannel]; }
};

// The process-wide record; starts closed (all zero, handles invalid).
DeviceState& Device();

// Zeroes the whole record, both channel records included, with both handles invalid.
void ResetDeviceState(DeviceState& state);

}  // namespace talcore
