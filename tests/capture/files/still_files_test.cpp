// The stem a capture's files share, chosen against the files a folder already holds.
#include "files/still_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "capture_fixture.h"

namespace capture {
namespace {

TEST(CaptureStemTest, SkipsEveryStemAnEarlierFileCarries) {
  const struct {
    std::vector<std::string> present;
    const char* prefix;
    const char* stem;
  } cases[] = {
      {{}, "Iris", "Iris_S"},
      {{"Iris_S_Left.bmp"}, "Iris", "Iris_S-2"},
      {{"Iris_S.jpg", "Iris_S-2_Right.bmp", "Iris_S-3_Flash.bmp"}, "Iris", "Iris_S-4"},
      // Names that only begin like the stem are no file of it.
      {{"Iris_S0.bmp", "Iris_S-2x.bmp", "Iris_S-.bmp", "Iris_S-99999999999.bmp", "Face_S.bmp"},
       "Iris",
       "Iris_S"},
      {{"sub/Iris_S_Diag.bmp", "Iris_S-2.bmp"}, "sub/Iris", "sub/Iris_S-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    testing::TempCurrentDir dir;
    std::filesystem::create_directory("sub");
    for (const std::string& name : c.present) std::ofstream{name};
    EXPECT_EQ(CaptureStem(c.prefix, "S"), c.stem);
  }
}

}  // namespace
}  // namespace capture
