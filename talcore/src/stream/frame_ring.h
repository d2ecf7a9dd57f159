// FrameRing: the three-slot ring that carries frames from the reader thread to OcGetImage,
// and the stream stop that every path out of streaming goes through.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "device/device_state.h"
#include "stream/tick_count.h"

namespace talcore {

enum RingMode : uint32_t { RING_IDLE = 0, RING_SINGLE = 1, RING_THREADED = 2 };
enum SlotState : uint32_t { SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_FULL = 2, SLOT_TAKEN = 3 };

inline constexpr int kRingSlots = 3;
inline constexpr uint32_t kReaderStopWaitMs = 10000;

// The byte count and tick are written by the reader before the slot turns SLOT_FULL
// (release) and read by whoever sees it full (acquire); they are atomics only because a
// dropped slot can be refilled while a late scan still looks at its tick.
struct FrameSlot {
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  std::atomic<uint32_t> state{SLOT_FREE};
  std::atomic<uint32_t> byteCount{0};
  std::atomic<uint32_t> tick{0};
};

// The reader's acknowledgement that it left its loop (an auto-reset event).
struct StopEvent {
  std::mutex mutex;
  std::condition_variable signalled;
  bool set = false;
};

// Where a take sleeps until the ring has news for it: the reader counts a change whenever a
// slot turns full or the device is reported gone, the stopper whenever it asks the reader to
// end. `takers` counts the takes inside the ring, so that a stop lets them go before it
// hands the slots back.
struct TakeWake {
  std::mutex mutex;
  std::condition_variable changed;
  uint32_t changes = 0;  // guarded by mutex
  int takers = 0;        // guarded by mutex
};

struct FrameRing {
  uint32_t (*tickCount)() = SystemTickCount;  // replaceable where a test must force time
  uint32_t mode = RING_IDLE;
  std::thread thread;
  StopEvent* stopEvent = nullptr;
  std::atomic<uint32_t> stopFlag{0};
  // Set by the reader while the transport reports the device unplugged, so that a take
  // fails at once instead of waiting out its budget.
  std::atomic<bool> deviceGone{false};
  // Counts releases and stop requests. A reader that finds every slot busy and nothing to
  // drop waits for it to move: frames that arrived within one tick are all kept, and only the
  // consumer can free a slot then.
  std::atomic<uint32_t> releases{0};
  TakeWake takeWake;
  FrameSlot slots[kRingSlots];
};

inline constexpr uint32_t kFrameWaitMs = 5000;
// The frame budget is counted on the ring's tick clock, which a waiting take reads again at
// least this often; a fill, a gone device or a stop wakes it at once.
inline constexpr uint32_t kTakeClockLookMs = 50;
// The reader retries failing reads after a pause that doubles from the first to the last.
inline constexpr uint32_t kFirstRetryMs = 1;
inline constexpr uint32_t kLastRetryMs = 50;

// A frame borrowed from the ring by the consumer.
struct Frame {
  uint8_t* data;
  uint32_t bytes;
};

// Allocates the idle ring into state.Ring; 1 when the allocation fails.
int CreateFrameRing(DeviceState& state);

// Stops the reader thread (if any) and the camera's stream; the ring becomes idle. A take
// waiting in the ring is woken, fails, and has left the ring before the slots are reset.
void StopRing(DeviceState& state);

// Stream operation with mode 0: Capture 0, ring stopped, image buffers freed.
void StopStream(DeviceState& state);

// One scan of the reader: drops full slots that a strictly newer full slot supersedes and
// returns the first free slot, or -1 when none is.
int ScanForFreeSlot(FrameRing& ring);

// Starts the ring in mode 1 (reader thread) or 2 (one synchronous read per take) with every
// read asking for transferSize bytes. 0, or 1 when the ring is not idle, a buffer cannot be
// had, or the thread cannot start (the ring then is left as it was for the caller to stop).
int StartRing(DeviceState& state, uint16_t mode, uint32_t transferSize);

// Takes the newest complete frame: 0, or 1 when no stream runs, no frame arrives within
// 5,000 ms (a single still: 5,000 ms plus its exposure), the device is gone, the stream is
// being stopped, or a single-mode read fails. A take that waits sleeps until the reader fills
// a slot.
int TakeFrame(DeviceState& state, Frame* frame);
// Gives back the slot whose buffer `data` is; unknown pointers and single mode do nothing.
void ReleaseFrame(DeviceState& state, const uint8_t* data);

// Stops, frees the slot buffers and the ring, clears state.Ring.
void FreeFrameRing(DeviceState& state);

// Frees DecodeBuffer, GrayBuffer and RotateBuffer and zeroes their sizes.
void FreeImageBuffers(DeviceState& state);

}  // namespace talcore
