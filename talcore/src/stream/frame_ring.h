// FrameRing: the three-slot ring that carries frames from the reader thread to OcGetImage,
// and the stream stop that every path out of streaming goes through.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "device/device_state.h"

namespace talcore {

enum RingMode : uint32_t { RING_IDLE = 0, RING_SINGLE = 1, RING_THREADED = 2 };
enum SlotState : uint32_t { SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_FULL = 2, SLOT_TAKEN = 3 };

inline constexpr int kRingSlots = 3;
inline constexpr uint32_t kReaderStopWaitMs = 10000;

struct FrameSlot {
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  std::atomic<uint32_t> state{SLOT_FREE};
  uint32_t byteCount = 0;
  uint32_t tick = 0;
};

// The reader's acknowledgement that it left its loop (an auto-reset event).
struct StopEvent {
  std::mutex mutex;
  std::condition_variable signalled;
  bool set = false;
};

struct FrameRing {
  uint32_t mode = RING_IDLE;
  std::thread thread;
  StopEvent* stopEvent = nullptr;
  std::atomic<uint32_t> stopFlag{0};
  FrameSlot slots[kRingSlots];
};

// Allocates the idle ring into state.Ring; 1 when the allocation fails.
int CreateFrameRing(DeviceState& state);

// Stops the reader thread (if any) and the camera's stream; the ring becomes idle.
void StopRing(DeviceState& state);

// Stream operation with mode 0: Capture 0, ring stopped, image buffers freed.
void StopStream(DeviceState& state);

// Stops, frees the slot buffers and the ring, clears state.Ring.
void FreeFrameRing(DeviceState& state);

// Frees DecodeBuffer, GrayBuffer and RotateBuffer and zeroes their sizes.
void FreeImageBuffers(DeviceState& state);

}  // namespace talcore
