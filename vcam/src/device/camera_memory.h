// The camera's 64 KiB of non-volatile memory and the indirect port that reaches it: an
// address, a command that starts a read or a write there, and a data word that steps
// through memory one word per access.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vcam::device {

class CameraMemory {
 public:
  static constexpr size_t kBytes = 0x10000;

  CameraMemory();  // erased memory reads 0xFFFF

  // Programs words at a byte address (the factory calibration written at power-up).
  void Store(uint16_t byteAddress, std::span<const uint16_t> words);
  uint16_t Peek(uint16_t byteAddress) const { return words_[byteAddress / 2]; }

  // Setting the address ends any transfer in progress.
  void SetAddress(uint16_t byteAddress);
  uint16_t Address() const { return address_; }
  // kMemoryCommandRead or kMemoryCommandWrite start a transfer at the address; other
  // commands are refused.
  bool Command(uint16_t command);
  uint16_t LastCommand() const { return command_; }
  // The next word of a read transfer, or false when no read was started.
  bool ReadNext(uint16_t* word);
  bool WriteNext(uint16_t word);

 private:
  enum class Transfer { None, Read, Write };

  std::array<uint16_t, kBytes / 2> words_;
  uint16_t address_ = 0;
  uint16_t command_ = 0;
  uint16_t pointer_ = 0;
  Transfer transfer_ = Transfer::None;
};

}  // namespace vcam::device
