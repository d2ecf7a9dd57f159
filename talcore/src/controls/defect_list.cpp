// The defect table is read word by word through the indirect memory registers: the address,
// a read command, then each read of the data register returns the next word.
#include "controls/defect_list.h"

#include <algorithm>

#include "controls/control_dispatch.h"
#include "talcore.h"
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
  std::fill(std::begin(c.DefectList), std::end(c.DefectList), 0);
  const uint16_t address =
      state.SelectedChannel == kIrisChannel ? kIrisDefectTableAddress : kFaceDefectTableAddress;
  WriteControlValue(state, OC_CONTROL_INDIRECT_ADDRESS, IND_MEMORY_ADDRESS, 2);
  WriteControlValue(state, OC_CONTROL_INDIRECT_DATA, address, 2);
  WriteControlValue(state, OC_CONTROL_INDIRECT_ADDRESS, IND_MEMORY_COMMAND, 2);
  WriteControlValue(state, OC_CONTROL_INDIRECT_DATA, kStartRead, 2);
  WriteControlValue(state, OC_CONTROL_INDIRECT_ADDRESS, IND_MEMORY_DATA, 2);

  uint16_t header[4] = {};
  for (uint16_t& word : header) ReadRegister(state, REG_INDIRECT_DATA, &word);
  if (header[0] != kMagic0 || header[1] != kMagic1 || header[2] != kTableVersion ||
      header[3] > kDefectListWords) {
    return;
  }
  for (int i = 0; i < header[3]; ++i) ReadRegister(state, REG_INDIRECT_DATA, &c.DefectList[i]);
}

}  // namespace talcore
