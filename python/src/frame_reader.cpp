// The frame reader's thread and its hand-over.
#include "frame_reader.h"

#include <utility>

namespace talcore_python {

FrameReader::FrameReader(Read read) : read_(std::move(read)), thread_([this] { Run(); }) {}

FrameReader::~FrameReader() {
  {
    // Taken so that quit_ cannot change between Run's test of it and its going to sleep, which
    // would lose the wake-up and leave join() waiting.
    const std::lock_guard<std::mutex> lock(lock_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FrameReader::Ask(uint8_t* bits, uint32_t capacity) {
  {
    const std::lock_guard<std::mutex> lock(lock_);
    bits_ = bits;
    capacity_ = capacity;
    asked_ = true;
    answered_ = false;
  }
  changed_.notify_all();
}

// On a timeout the request stays pending, so the caller may wait again without another Ask().
bool FrameReader::Answered(std::chrono::milliseconds wait, int32_t& status, PictureFacts& facts) {
  std::unique_lock<std::mutex> lock(lock_);
  if (!changed_.wait_for(lock, wait, [this] { return answered_; })) return false;
  status = status_;
  facts = facts_;
  asked_ = answered_ = false;
  return true;
}

void FrameReader::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    // Testing answered_ as well keeps one request from being read twice: the thread sleeps until
    // Answered() or a new Ask() clears it.
    changed_.wait(lock, [this] { return quit_ || (asked_ && !answered_); });
    if (quit_) return;
    uint8_t* const bits = bits_;
    const uint32_t capacity = capacity_;
    lock.unlock();
    PictureFacts facts;
    const int32_t status = read_(bits, capacity, facts);
    lock.lock();
    status_ = status;
    facts_ = facts;
    answered_ = true;
    changed_.notify_all();
  }
}

}  // namespace talcore_python
