// The defect table is read word by word through the indirect memory registers: the address,
// a read command, then each read of the data register returns the next word. The indirect
// registers are written directly rather than through their controls, which would mark the
// tables as possibly overwritten.
#include "controls/defect_list.h"

#include <algorithm>

#include "transport/vendor_requests.h"

namespace talcore {

namespace {
constexpr uint16_t kMagic0 = 0x4450;
constexpr uint16_t kMagic1 = 0x4354;
constexpr uint16_t kTableVersion = 0x0100;
constexpr uint16_t kStartRead = 2;
}  // namespace

void LoadDefectList(DeviceState& state) {
  ChannelConfig& c = state.Channel();
  if (c.DefectListLoaded) return;
  std::fill(std::begin(c.DefectList), std::end(c.DefectList), 0);
  const uint16_t address =
      state.SelectedChannel == kIrisChannel ? kIrisDefectTableAddress : kFaceDefectTableAddress;
  WriteRegister(state, REG_INDIRECT_ADDRESS, IND_MEMORY_ADDRESS);
  WriteRegister(state, REG_INDIRECT_DATA, address);
  WriteRegister(state, REG_INDIRECT_ADDRESS, IND_MEMORY_COMMAND);
  WriteRegister(state, REG_INDIRECT_DATA, kStartRead);
  WriteRegister(state, REG_INDIRECT_ADDRESS, IND_MEMORY_DATA);

  // A read that fails leaves the list unloaded, so the next repaired frame tries again.
  int failed = 0;
  uint16_t header[4] = {};
  for (uint16_t& word : header) failed |= ReadRegister(state, REG_INDIRECT_DATA, &word);
  const bool valid = header[0] == kMagic0 && header[1] == kMagic1 && header[2] == kTableVersion &&
                     header[3] <= kDefectListWords;
  for (int i = 0; valid && i < header[3]; ++i) {
    failed |= ReadRegister(state, REG_INDIRECT_DATA, &c.DefectList[i]);
  }
  c.DefectListLoaded = failed ? 0 : 1;
}

void ForgetDefectLists(DeviceState& state) {
  for (ChannelConfig& c : state.Channels) c.DefectListLoaded = 0;
}

}  // namespace talcore
