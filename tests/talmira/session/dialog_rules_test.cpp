// The settings dialogs' pure rules: the shutter step table and the placement beside the main
// window.
#include <gtest/gtest.h>

#include "dialog_placement.h"
#include "shutter_table.h"

namespace talmira {
namespace {

TEST(ShutterTable, LinearStepsThenOneStepPerShutterUnit) {
  std::vector<int32_t> expected;
  for (int x = 4; x <= 34; ++x) expected.push_back(x);
  for (int x : {36, 37, 38, 40, 42, 43, 45, 48, 50, 53, 56, 59, 63, 67, 71, 77, 83, 91, 100,
                111, 125, 143, 167, 200, 250, 333, 500, 1000})
    expected.push_back(x);
  EXPECT_EQ(BuildShutterSteps(1000), expected);
  EXPECT_TRUE(BuildShutterSteps(0).empty());
  // A rate so high that consecutive x never meet: 512 linear steps and no more.
  const std::vector<int32_t> full = BuildShutterSteps(-1);
  ASSERT_EQ(full.size(), 512u);
  EXPECT_EQ(full.back(), 515);
}

TEST(ShutterTable, FirstStepNotBelow) {
  const std::vector<int32_t> steps = BuildShutterSteps(1000);
  EXPECT_EQ(steps[FirstStepNotBelow(steps, 35)], 36);
  EXPECT_EQ(steps[FirstStepNotBelow(steps, 4)], 4);
  EXPECT_EQ(FirstStepNotBelow(steps, 1001), static_cast<int>(steps.size()));
  EXPECT_EQ(FirstStepNotBelow({}, 60), 0);
}

TEST(DialogPlacement, BesideTheMainWindowOnTheScreen) {
  const ScreenRect screen{0, 0, 1280, 760};  // a 40-pixel taskbar below
  struct Case {
    ScreenRect main;
    int32_t width, height;
    ScreenPoint expected;
  } cases[] = {
      {{40, 40, 700, 300}, 400, 500, {700, 40}},     // right of it
      {{500, 40, 1100, 300}, 400, 500, {100, 40}},   // no room right: left of it
      {{200, 40, 1000, 300}, 400, 500, {880, 40}},   // neither: against the right edge
      {{60, 40, 1100, 300}, 400, 500, {880, 40}},
      {{300, 40, 1270, 300}, 400, 500, {0, 40}},     // more room left, but not enough
      {{40, 400, 700, 600}, 400, 500, {700, 260}},   // raised above the taskbar
      {{40, 400, 700, 600}, 400, 900, {700, 0}},     // but never above the screen
  };
  for (const Case& c : cases) {
    const ScreenPoint at = PlaceBeside(c.main, c.width, c.height, screen);
    EXPECT_EQ(at.x, c.expected.x) << c.main.left << "," << c.main.right;
    EXPECT_EQ(at.y, c.expected.y) << c.main.top;
  }
}

}  // namespace
}  // namespace talmira
