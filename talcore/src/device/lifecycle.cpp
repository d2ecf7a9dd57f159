// OcOpen and OcClose. A failed open always ends in a full close, so no partial state
// survives; the close tolerates every half-built state.
#include "device/lifecycle.h"

#include <new>

#include "controls/channel_select.h"
#include "image/jpeg_decoder.h"
#include "iris/eye_finder_state.h"
#include "iris/illum_control.h"
#include "stream/frame_ring.h"
#include "talcore.h"
#include "transport/vendor_requests.h"

namespace talcore {

namespace {

int Fail(DeviceState& state, int status) {
  CloseDevice(state);
  return status;
}

}  // namespace

int OpenDevice(DeviceState& state, const DeviceInterfaceEntry* table, size_t entries) {
  // The close has to come before the reset, which would zero the handles and owning pointers
  // without releasing what they refer to.
  if (state.IsOpen) CloseDevice(state);
  ResetDeviceState(state);

  // This stands only when the table is empty; otherwise the first entry that binds wins, or the
  // last entry's error is returned.
  int status = OC_ERR_NO_DEVICE;
  for (size_t i = 0; i < entries; ++i) {
    status = BindDevice(state, table[i]);
    if (status == OC_SUCCESS) break;
  }
  if (status != OC_SUCCESS) return Fail(state, status);

  ReadDeviceIdentity(state);
  // Read before the defaults are applied, because they depend on it: version 0x0101 or lower,
  // including 0, starts the iris channel at exposure step 91, a higher one at 140.
  state.HardwareVersion = 0;
  ReadRegister(state, REG_HARDWARE_VERSION, &state.HardwareVersion);
  state.FirmwareVersion = 0;
  ReadRegister(state, REG_FIRMWARE_VERSION, &state.FirmwareVersion);

  for (uint16_t index : {kIrisChannel, kFaceChannel}) {
    state.SelectedChannel = index;
    ApplyChannelDefaults(state.Channels[index], index, state.HardwareVersion);
  }
  // The loop leaves the face channel selected, so the iris channel is chosen here, once both
  // records hold their defaults.
  SelectChannel(state, kIrisChannel);

  state.Jpeg = CreateJpegDecoder();
  if (!state.Jpeg) return Fail(state, OC_ERROR);
  state.JpegReady = 1;
  state.JpegLock = new (std::nothrow) std::timed_mutex();
  if (!state.JpegLock) return Fail(state, OC_ERROR);

  if (CreateEyeFinder(state) != 0) return Fail(state, OC_ERROR);
  if (IllumControlOpen(state) != 0) return Fail(state, OC_ERROR);
  if (!state.Ring && CreateFrameRing(state) != 0) return Fail(state, OC_ERROR);
  return OC_SUCCESS;
}

void CloseDevice(DeviceState& state) {
  FreeFrameRing(state);

  // Only the hardware steps depend on IsOpen; the releases below also run for an open that failed
  // before binding.
  if (state.IsOpen) {
    ChannelConfig& channel = state.Channel();
    channel.WhiteIllumination = 0;
    WriteRegister(state, REG_WHITE_ILLUMINATION, 0);
    channel.RgbLed = 0;
    WriteRegister(state, REG_RGB_LED, 0);
    // The infrared illuminator too, whichever channel is selected: nobody is left to steer it.
    state.IrRegisterShadow = 0;
    WriteRegister(state, REG_IR_ILLUMINATION, 0);
    StopStream(state);
    state.HostActive = 0;
    WriteRegister(state, REG_HOST_ACTIVE, 0);
    // Unbinding follows the last register write, since those writes need the bound device.
    UnbindDevice(state);
    state.IsOpen = 0;
  }

  if (state.JpegReady) {
    DestroyJpegDecoder(state.Jpeg);
    state.Jpeg = nullptr;
    state.JpegReady = 0;
  }
  FreeImageBuffers(state);
  // Deleting null does nothing, and clearing each pointer afterwards keeps a repeated close from
  // freeing it twice.
  delete state.EyeFinder;
  state.EyeFinder = nullptr;
  delete state.Illum;
  state.Illum = nullptr;
  delete state.JpegLock;
  state.JpegLock = nullptr;
}

}  // namespace talcore
