// The seam between the USB request decoder and the register file behind it: the four
// register operations a vendor request can ask for. Each returns false to stall.
#pragma once

#include <cstdint>
#include <span>

namespace vcam::device {

class RegisterBus {
 public:
  virtual ~RegisterBus() = default;
  virtual bool ReadRegister(uint16_t reg, uint16_t* value) = 0;
  virtual bool WriteRegister(uint16_t reg, uint16_t value) = 0;
  // Block moves: a read or write of other than one word, or a table with a data stage.
  virtual bool ReadBlock(uint16_t reg, std::span<uint8_t> out) = 0;
  virtual bool WriteBlock(uint16_t reg, std::span<const uint8_t> data) = 0;
};

}  // namespace vcam::device
