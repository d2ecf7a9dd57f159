// The one table of control names and ids, held against the header it mirrors (every
// OC_CONTROL_ id, named after its constant) and against what the library does with each id.
#include "setup/control_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "talcore.h"
#include "vcam_process.h"

namespace {

using capture::ControlInfo;
using capture::Controls;
using testsupport::DeviceDir;
using testsupport::VcamProcess;

// The control ids of talcore.h by the name of their constant: OC_CONTROL_IR_ILLUMINATION is
// "ir-illumination".
std::map<std::string, uint32_t> HeaderControls() {
  std::ifstream in(TALCORE_HEADER);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::map<std::string, uint32_t> controls;
  const std::regex constant(R"(OC_CONTROL_([A-Z0-9_]+) = (\d+))");
  for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
    std::string name = (*it)[1];
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c == '_' ? '-' : static_cast<char>(std::tolower(c)); });
    controls[name] = static_cast<uint32_t>(std::stoul((*it)[2]));
  }
  return controls;
}

TEST(ControlTableTest, NamesAndIdsAreTheHeaders) {
  const std::map<std::string, uint32_t> header = HeaderControls();
  ASSERT_GT(header.size(), 60u);  // the parse found the catalogue
  std::map<std::string, uint32_t> table;
  for (const ControlInfo& control : Controls()) {
    EXPECT_TRUE(table.emplace(control.name, control.id).second) << "twice: " << control.name;
  }
  EXPECT_EQ(table, header);
  EXPECT_EQ(capture::FindControl("ir-illumination")->id, OC_CONTROL_IR_ILLUMINATION);
  EXPECT_EQ(capture::FindControl("129")->id, OC_CONTROL_IR_ILLUMINATION);
  for (const char* unknown : {"", "19", "256", "-7", "Brightness", "brightness ", "0x07"})
    EXPECT_EQ(capture::FindControl(unknown), nullptr) << unknown;
}

// Both cameras' defaults lie in their controls' ranges, and a write is judged against the range
// or, with none defined, left to the library.
TEST(ControlTableTest, RangesHoldTheDefaults) {
  int ranged = 0;
  for (const ControlInfo& control : Controls()) {
    if (control.range.Known()) ++ranged;
    for (const int32_t source : {capture::kIrisCamera, capture::kFaceCamera}) {
      const std::optional<int32_t> value = capture::DefaultValue(control, source);
      if (value && control.range.Known()) {
        EXPECT_TRUE(control.range.Holds(*value)) << control.name << " " << *value;
      }
    }
  }
  EXPECT_GT(ranged, 25);
  EXPECT_EQ(capture::DefaultValue(*capture::FindControl("gamma"), capture::kFaceCamera), 75);
  EXPECT_EQ(capture::DefaultValue(*capture::FindControl("max-width"), capture::kIrisCamera),
            std::nullopt);
  const struct Case {
    const char* name;
    int64_t value;
    const char* refusal;
  } cases[] = {
      {"brightness", 250, ""},
      {"brightness", 251, "takes 0 to 250"},
      {"brightness", -5, "takes 0 to 250"},
      {"auto-acquire-hold-time", 3000, ""},
      {"auto-acquire-hold-time", 405, "takes 0 to 3000 in steps of 10"},
      {"rotation", 180, ""},
      {"distance", 0, "is read-only"},
      {"format", 9999, ""},  // no range of its own: the library judges it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capture::WriteRefusal(*capture::FindControl(c.name), c.value), c.refusal)
        << c.name << " " << c.value;
  }
}

// Readable controls are read by the library (any answer but "not handled"); the others, and
// writes to controls that are not writable, are refused as not handled, so the write changes
// nothing and is safe to try on each.
TEST(ControlTableTest, AccessIsWhatTheLibraryDoes) {
  DeviceDir dir;
  VcamProcess camera(dir);
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  for (const ControlInfo& control : Controls()) {
    SCOPED_TRACE(control.name);
    char buffer[512];
    const int32_t read = OcGetControlValue(control.id, buffer, sizeof buffer, nullptr);
    EXPECT_EQ(read == OC_ERR_CONTROL, !(control.access & capture::kRead)) << read;
    if (!(control.access & capture::kWrite)) {
      EXPECT_EQ(OcSetControlValue(control.id, 0, 4), OC_ERR_CONTROL);
    }
  }
  EXPECT_EQ(OcClose(), OC_SUCCESS);
}

}  // namespace
