// Register storage; the meaning of the values lives in Camera.
#include "device/registers.h"

#include <algorithm>
#include <cstring>

namespace vcam::device {
namespace {

// Stores words and tables by channel and register number, and keeps the latest writes in a ring.
// Any register other than the tone curve maps to table slot 1, so only the two table registers
// belong here.
int TableSlot(uint16_t reg) {
  return reg == REG_TONE_CURVE ? 0 : 1;
}

}  // namespace

RegisterFile::RegisterFile() = default;

void RegisterFile::Set(int channel, uint16_t reg, uint16_t value) {
  const RegisterInfo* info = FindRegister(reg);
  // A number missing from the map is treated as per-channel.
  if (info != nullptr && !info->perChannel) {
    for (Words& words : values_) words[reg] = value;
  } else {
    values_[channel][reg] = value;
  }
}

const TableBlock& RegisterFile::Table(int channel, uint16_t reg) const {
  return tables_[channel][TableSlot(reg)];
}

void RegisterFile::SetTable(int channel, uint16_t reg, const uint8_t* bytes) {
  TableBlock& table = tables_[channel][TableSlot(reg)];
  std::memcpy(table.bytes.data(), bytes, kTableBytes);
  table.present = true;
  ++table.generation;
}

void RegisterFile::Log(const WriteLogEntry& entry) {
  // Once the ring is full, the newest entry replaces the oldest.
  log_[logTotal_ % kWriteLogCapacity] = entry;
  ++logTotal_;
}

size_t RegisterFile::CopyLog(WriteLogEntry* out) const {
  const size_t count = static_cast<size_t>(std::min<uint64_t>(logTotal_, kWriteLogCapacity));
  // After 5000 writes, 4096 remain and copying starts at entry 904.
  const uint64_t first = logTotal_ - count;
  for (size_t i = 0; i < count; ++i) out[i] = log_[(first + i) % kWriteLogCapacity];
  return count;
}

}  // namespace vcam::device
