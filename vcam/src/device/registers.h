// The register file: each register's current word per channel (device-wide registers hold
// the same word in both), the 256-byte tables, per-register access counts and a bounded log
// of the writes in the order they arrived.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/register_map.h"

namespace vcam::device {

inline constexpr int kChannelCount = 2;
inline constexpr int kIrisChannel = 0;
inline constexpr int kFaceChannel = 1;
inline constexpr size_t kTableBytes = 256;
inline constexpr size_t kWriteLogCapacity = 4096;

struct WriteLogEntry {
  uint16_t reg = 0;
  uint16_t value = 0;
  uint8_t channel = 0;
  uint32_t blockBytes = 0;  // non-zero for block writes (value is then 0)
};

struct AccessCounts {
  uint32_t reads = 0;
  uint32_t writes = 0;
};

struct TableBlock {
  bool present = false;
  uint32_t generation = 0;  // bumped on every write, so users notice a new table
  std::array<uint8_t, kTableBytes> bytes{};
};

class RegisterFile {
 public:
  using Words = std::array<uint16_t, kHighestRegister + 1>;

  RegisterFile();

  uint16_t Get(int channel, uint16_t reg) const { return values_[channel][reg]; }
  // Per-channel registers change in `channel` only; device-wide ones in both.
  void Set(int channel, uint16_t reg, uint16_t value);

  const TableBlock& Table(int channel, uint16_t reg) const;
  void SetTable(int channel, uint16_t reg, const uint8_t* bytes);

  void CountRead(int channel, uint16_t reg) { ++counts_[channel][reg].reads; }
  void CountWrite(int channel, uint16_t reg) { ++counts_[channel][reg].writes; }
  AccessCounts Counts(int channel, uint16_t reg) const { return counts_[channel][reg]; }

  void Log(const WriteLogEntry& entry);
  // Oldest first; `out` must hold kWriteLogCapacity entries. Returns the number copied.
  size_t CopyLog(WriteLogEntry* out) const;
  uint64_t LoggedTotal() const { return logTotal_; }

 private:
  std::array<Words, kChannelCount> values_{};
  std::array<std::array<AccessCounts, kHighestRegister + 1>, kChannelCount> counts_{};
  std::array<std::array<TableBlock, 2>, kChannelCount> tables_{};  // tone curve, quant tables
  std::array<WriteLogEntry, kWriteLogCapacity> log_{};
  uint64_t logTotal_ = 0;
};

}  // namespace vcam::device
