// Ring lifetime and stopping. A reader still blocked in a read when the stop comes is freed
// by cancelling the device's reads; the thread is always joined before anything it could
// touch is freed or reused.
#include "stream/frame_ring.h"

#include <chrono>
#include <new>

#include "transport/vendor_requests.h"

namespace talcore {

int CreateFrameRing(DeviceState& state) {
  state.Ring = new (std::nothrow) FrameRing();
  return state.Ring ? 0 : 1;
}

void StopRing(DeviceState& state) {
  FrameRing* ring = state.Ring;
  if (!ring) return;
  if (ring->thread.joinable()) {
    // A reader blocked on a stalled camera would otherwise never see the flag.
    ring->stopFlag.store(1);
    platform::ActiveProvider().CancelReads(state.DeviceHandle);
    StopEvent& event = *ring->stopEvent;
    {
      std::unique_lock lock(event.mutex);
      event.signalled.wait_for(lock, std::chrono::milliseconds(kReaderStopWaitMs),
                               [&] { return event.set; });
    }
    ring->thread.join();
    platform::ActiveProvider().ResumeReads(state.DeviceHandle);
    delete ring->stopEvent;
    ring->stopEvent = nullptr;
  }
  WriteRegister(state, REG_STREAM_MODE, 0);
  ring->mode = RING_IDLE;
}

void FreeImageBuffers(DeviceState& state) {
  delete[] state.DecodeBuffer;
  delete[] state.GrayBuffer;
  delete[] state.RotateBuffer;
  state.DecodeBuffer = state.GrayBuffer = state.RotateBuffer = nullptr;
  state.DecodeBufferSize = state.GrayBufferSize = state.RotateBufferSize = 0;
}

void StopStream(DeviceState& state) {
  state.Channel().Capture = 0;
  StopRing(state);
  FreeImageBuffers(state);
}

void FreeFrameRing(DeviceState& state) {
  if (!state.Ring) return;
  StopRing(state);
  for (FrameSlot& slot : state.Ring->slots) delete[] slot.buffer;
  delete state.Ring;
  state.Ring = nullptr;
}

}  // namespace talcore
