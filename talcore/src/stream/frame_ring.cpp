// The three-slot ring. The reader fills slots back to back and drops an older full slot as
// soon as a newer one exists; the consumer takes the newest full slot. The two moves out of
// SLOT_FULL race and are compare-and-exchange; every other move belongs to one thread. When
// every slot is busy and none can be dropped, only a release frees one: the reader waits for
// it rather than scanning a full ring at full speed. Likewise a take that finds nothing full
// sleeps until the reader fills a slot, instead of polling the ring.
//
// Stopping a reader that may be blocked on a stalled camera: the stopper sets the flag and
// cancels the device's reads, then waits for the reader's acknowledgement and joins the
// thread, so no slot buffer is freed or reused while the reader can still touch it.
#include "stream/frame_ring.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#include "transport/vendor_requests.h"

namespace talcore {

namespace {

// Reallocates a slot's buffer to `size` bytes unless it already has exactly that.
bool SizeSlot(FrameSlot& slot, uint32_t size) {
  if (slot.buffer && slot.size == size) return true;
  delete[] slot.buffer;
  slot.buffer = new (std::nothrow) uint8_t[size];
  slot.size = slot.buffer ? size : 0;
  return slot.buffer != nullptr;
}

bool CompareExchange(FrameSlot& slot, uint32_t from, uint32_t to) {
  return slot.state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

bool IsFull(const FrameSlot& slot) {
  return slot.state.load(std::memory_order_acquire) == SLOT_FULL;
}

void SignalStopped(StopEvent& event) {
  std::lock_guard lock(event.mutex);
  event.set = true;
  event.signalled.notify_all();
}

bool AnyFree(const FrameRing& ring) {
  for (const FrameSlot& slot : ring.slots) {
    if (slot.state.load(std::memory_order_acquire) == SLOT_FREE) return true;
  }
  return false;
}

void WakeReader(FrameRing& ring) {
  ring.releases.fetch_add(1);
  ring.releases.notify_all();
}

// Sequentially consistent, like the stopper's flag and the release count: a reader that
// still sees the flag clear has read the count before the stopper moved it, so it is woken.
bool Stopping(const FrameRing& ring) {
  return ring.stopFlag.load() != 0;
}

// Counted under the lock that a waiting take holds from its scan into its wait, so news that
// comes after the scan is never missed.
void WakeTakers(FrameRing& ring) {
  TakeWake& wake = ring.takeWake;
  {
    std::lock_guard lock(wake.mutex);
    ++wake.changes;
  }
  wake.changed.notify_all();
}

void ReaderThread(DeviceState& state) {
  FrameRing& ring = *state.Ring;
  uint32_t retryMs = 0;
  while (!Stopping(ring)) {
    const uint32_t releases = ring.releases.load();
    const int target = ScanForFreeSlot(ring);
    if (target < 0) {
      if (!AnyFree(ring) && !Stopping(ring)) ring.releases.wait(releases);
      continue;
    }
    if (Stopping(ring)) continue;
    FrameSlot& slot = ring.slots[target];
    slot.state.store(SLOT_FILLING, std::memory_order_relaxed);
    uint32_t bytes = 0;
    const int result = ReadImagePipe(state, slot.buffer, slot.size, 0, &bytes);
    if (result == 0) {
      slot.tick.store(ring.tickCount(), std::memory_order_relaxed);
      slot.byteCount.store(bytes, std::memory_order_relaxed);
      slot.state.store(SLOT_FULL, std::memory_order_release);
      ring.deviceGone.store(false, std::memory_order_release);
      WakeTakers(ring);
      retryMs = 0;
      continue;
    }
    slot.state.store(SLOT_FREE, std::memory_order_release);
    ring.deviceGone.store(result == kReadDeviceGone, std::memory_order_release);
    if (result == kReadDeviceGone) WakeTakers(ring);
    // A camera whose reads keep failing may still come back, so it is retried, but after a
    // growing pause: an unplugged camera must not cost a core until the caller notices.
    retryMs = std::clamp(retryMs * 2, kFirstRetryMs, kLastRetryMs);
    if (!Stopping(ring)) std::this_thread::sleep_for(std::chrono::milliseconds(retryMs));
  }
  SignalStopped(*ring.stopEvent);
}

// The newest full slot, taken: among full slots the one with the latest tick (the last in
// index order among equal ones). A slot the reader drops under the scan is passed over.
bool TakeNewest(FrameRing& ring, Frame* frame) {
  for (int i = 0; i < kRingSlots; ++i) {
    if (!IsFull(ring.slots[i])) continue;
    int candidate = i;
    const uint32_t tick = ring.slots[i].tick.load(std::memory_order_relaxed);
    for (int j = 0; j < kRingSlots; ++j) {
      if (j != i && IsFull(ring.slots[j]) &&
          ring.slots[j].tick.load(std::memory_order_relaxed) > tick) {
        candidate = j;
      }
    }
    FrameSlot& slot = ring.slots[candidate];
    if (CompareExchange(slot, SLOT_FULL, SLOT_TAKEN)) {
      *frame = {slot.buffer, slot.byteCount.load(std::memory_order_relaxed)};
      return true;
    }
  }
  return false;
}

// Takes a frame of the running reader, waiting for one within the frame budget; `lock` holds
// the take's wake-up lock throughout, except while it sleeps.
int WaitAndTake(FrameRing& ring, std::unique_lock<std::mutex>& lock, Frame* frame) {
  TakeWake& wake = ring.takeWake;
  uint32_t start = ring.tickCount();
  for (;;) {
    const uint32_t seen = wake.changes;
    if (TakeNewest(ring, frame)) return 0;
    if (ring.deviceGone.load(std::memory_order_acquire) || Stopping(ring)) return 1;
    const uint32_t now = ring.tickCount();
    if (now < start) start = now;  // the counter wrapped: the budget starts again
    const uint32_t spent = now - start;
    if (spent > kFrameWaitMs) return 1;
    const uint32_t sleepMs = std::min(kFrameWaitMs + 1 - spent, kTakeClockLookMs);
    wake.changed.wait_for(lock, std::chrono::milliseconds(sleepMs),
                          [&] { return wake.changes != seen; });
  }
}

// A single still is read when asked for: the camera exposes it first.
uint32_t StillBudgetMs(const DeviceState& state) {
  const ChannelConfig& c = state.Channels[state.Stream.Channel];
  const uint32_t exposureMs = c.ShutterRate ? uint32_t{c.Shutter} * 1000 / c.ShutterRate : 0;
  return kFrameWaitMs + exposureMs;
}

}  // namespace

int ScanForFreeSlot(FrameRing& ring) {
  for (int i = 0; i < kRingSlots; ++i) {
    FrameSlot& slot = ring.slots[i];
    const uint32_t s = slot.state.load(std::memory_order_acquire);
    if (s == SLOT_FREE) return i;
    if (s != SLOT_FULL) continue;
    const uint32_t tick = slot.tick.load(std::memory_order_relaxed);
    for (int j = 0; j < kRingSlots; ++j) {
      // Only a strictly later frame makes this one stale; the consumer may win the race
      // for it, and a slot dropped here is not filled in the same scan.
      if (j != i && IsFull(ring.slots[j]) &&
          ring.slots[j].tick.load(std::memory_order_relaxed) > tick) {
        CompareExchange(slot, SLOT_FULL, SLOT_FREE);
        break;
      }
    }
  }
  return -1;
}

int CreateFrameRing(DeviceState& state) {
  state.Ring = new (std::nothrow) FrameRing();
  return state.Ring ? 0 : 1;
}

int StartRing(DeviceState& state, uint16_t mode, uint32_t transferSize) {
  FrameRing* ring = state.Ring;
  if (!ring || ring->mode != RING_IDLE) return 1;
  if (mode == 2) {
    if (!SizeSlot(ring->slots[0], transferSize)) return 1;
    ring->mode = RING_SINGLE;
    WriteRegister(state, REG_STREAM_MODE, 2);
    return 0;
  }
  if (mode != 1) return 1;
  for (FrameSlot& slot : ring->slots) {
    if (!SizeSlot(slot, transferSize)) return 1;
  }
  ring->mode = RING_THREADED;
  ring->stopFlag.store(0);
  ring->deviceGone.store(false);
  WriteRegister(state, REG_STREAM_MODE, 1);
  ring->stopEvent = new (std::nothrow) StopEvent();
  if (!ring->stopEvent) return 1;
  try {
    ring->thread = std::thread(ReaderThread, std::ref(state));
  } catch (const std::system_error&) {
    delete ring->stopEvent;
    ring->stopEvent = nullptr;
    return 1;
  }
  return 0;
}

void StopRing(DeviceState& state) {
  FrameRing* ring = state.Ring;
  if (!ring) return;
  if (ring->thread.joinable()) {
    // A reader blocked on a stalled camera or waiting for a free slot would otherwise never
    // see the flag.
    ring->stopFlag.store(1);
    WakeReader(*ring);
    WakeTakers(*ring);
    platform::ActiveProvider().CancelReads(state.DeviceHandle);
    StopEvent& event = *ring->stopEvent;
    {
      std::unique_lock lock(event.mutex);
      event.signalled.wait_for(lock, std::chrono::milliseconds(kReaderStopWaitMs),
                               [&] { return event.set; });
    }
    ring->thread.join();
    platform::ActiveProvider().ResumeReads(state.DeviceHandle);
    // A woken take leaves at once; the slots it scans must not be reset under it.
    TakeWake& wake = ring->takeWake;
    std::unique_lock lock(wake.mutex);
    wake.changed.wait(lock, [&] { return wake.takers == 0; });
  }
  delete ring->stopEvent;
  ring->stopEvent = nullptr;
  // Frames of a stopped stream are never handed out: the next stream starts with every slot
  // free, before its reader runs, so a consumer cannot take a stale slot the reader then
  // refills under it.
  for (FrameSlot& slot : ring->slots) slot.state.store(SLOT_FREE, std::memory_order_relaxed);
  WriteRegister(state, REG_STREAM_MODE, 0);
  ring->mode = RING_IDLE;
  state.Stream = {};
}

int TakeFrame(DeviceState& state, Frame* frame) {
  FrameRing* ring = state.Ring;
  if (!ring) return 1;
  if (ring->mode == RING_SINGLE) {
    FrameSlot& slot = ring->slots[0];
    uint32_t bytes = 0;
    if (ReadImagePipe(state, slot.buffer, slot.size, StillBudgetMs(state), &bytes) != 0) return 1;
    *frame = {slot.buffer, bytes};
    return 0;
  }
  if (ring->mode != RING_THREADED) return 1;
  TakeWake& wake = ring->takeWake;
  std::unique_lock lock(wake.mutex);
  ++wake.takers;
  const int result = WaitAndTake(*ring, lock, frame);
  if (--wake.takers == 0) wake.changed.notify_all();  // a stop may wait for the takes to leave
  return result;
}

void ReleaseFrame(DeviceState& state, const uint8_t* data) {
  if (!state.Ring) return;
  for (FrameSlot& slot : state.Ring->slots) {
    if (slot.buffer == data && slot.state.load(std::memory_order_acquire) == SLOT_TAKEN) {
      slot.state.store(SLOT_FREE, std::memory_order_release);
      WakeReader(*state.Ring);
      return;
    }
  }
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
