// Word-addressed storage behind a byte address, as the firmware's memory bus sees it: odd
// addresses fall on the word that holds them, and transfers wrap at the end of memory.
#include "device/camera_memory.h"

#include "device/register_map.h"

namespace vcam::device {

CameraMemory::CameraMemory() {
  words_.fill(0xFFFF);
}

void CameraMemory::Store(uint16_t byteAddress, std::span<const uint16_t> words) {
  uint16_t at = byteAddress;
  for (uint16_t word : words) {
    words_[at / 2] = word;
    at = static_cast<uint16_t>(at + 2);
  }
}

void CameraMemory::SetAddress(uint16_t byteAddress) {
  address_ = byteAddress;
  transfer_ = Transfer::None;
}

bool CameraMemory::Command(uint16_t command) {
  if (command != kMemoryCommandRead && command != kMemoryCommandWrite) return false;
  command_ = command;
  pointer_ = address_;
  transfer_ = command == kMemoryCommandRead ? Transfer::Read : Transfer::Write;
  return true;
}

bool CameraMemory::ReadNext(uint16_t* word) {
  if (transfer_ != Transfer::Read) return false;
  *word = words_[pointer_ / 2];
  pointer_ = static_cast<uint16_t>(pointer_ + 2);
  return true;
}

bool CameraMemory::WriteNext(uint16_t word) {
  if (transfer_ != Transfer::Write) return false;
  words_[pointer_ / 2] = word;
  pointer_ = static_cast<uint16_t>(pointer_ + 2);
  return true;
}

}  // namespace vcam::device
