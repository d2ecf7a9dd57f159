// The subject's scenarios and the operator's overrides, driven by the frame clock.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene.h"

namespace vcam::scene {
namespace {

// Drives the subject model by hand, calling Advance in place of a frame clock and reading Current
// after it, so no camera or renderer is needed. The tests cover fixed scenarios, the full approach
// cycle, and overrides that stay in force until SetScenario starts afresh.
constexpr double kFrame = 1.0 / 30;

TEST(SubjectModel, StaticAndAbsentScenariosAndUnknownNames) {
  SubjectModel model;
  ASSERT_TRUE(model.SetScenario("static", 280));
  model.Advance(5);
  Subject s = model.Current();
  EXPECT_TRUE(s.present);
  EXPECT_FALSE(s.spoof);
  EXPECT_EQ(s.distanceMm, 280);
  EXPECT_EQ(s.offsetXmm, 0);

  ASSERT_TRUE(model.SetScenario("absent", 280));
  EXPECT_FALSE(model.Current().present);

  EXPECT_FALSE(model.SetScenario("dance", 280));
  EXPECT_EQ(model.Scenario(), "absent");
}

TEST(SubjectModel, ApproachWalksInSettlesHoldsLeavesStaysAwayAndComesBack) {
  SubjectModel model;
  ASSERT_TRUE(model.SetScenario("approach", 300));
  EXPECT_NEAR(model.Current().distanceMm, 700, 20);

  // Phases as seen frame by frame: longest steady in-focus run, longest absence, and
  // whether the subject shows up again after being away.
  double steady = 0, longestSteady = 0, away = 0, longestAway = 0;
  bool cameBack = false;
  // 600 steps of 1/30 s give 20 s of subject time, which has to hold a full cycle: walk in, hold,
  // leave, stay away, return.
  for (int i = 0; i < 30 * 20; ++i) {
    model.Advance(kFrame);
    const Subject s = model.Current();
    if (s.present && std::abs(s.distanceMm - 300) <= 10) {
      steady += kFrame;
      longestSteady = std::max(longestSteady, steady);
    } else {
      steady = 0;
    }
    if (!s.present) {
      away += kFrame;
      longestAway = std::max(longestAway, away);
    } else {
      // Tested before away is cleared, and latched, so being present at the start does not count
      // as a return.
      cameBack = cameBack || longestAway > 0;
      away = 0;
    }
    EXPECT_GE(s.distanceMm, 250);
  }
  EXPECT_GE(longestSteady, 4.0);
  EXPECT_GE(longestAway, 1.8);
  EXPECT_TRUE(cameBack);

  SubjectModel again;
  again.SetScenario("approach", 300);
  again.Advance(7.3);
  model.SetScenario("approach", 300);
  for (int i = 0; i < 73; ++i) {
    // 73 steps of 0.1 s must land where one step of 7.3 s does; the tolerance only absorbs the
    // rounding of the sum. The model has already run 20 s, so this also needs SetScenario to
    // restart its clock.
    model.Advance(0.1);
  }
  EXPECT_NEAR(model.Current().distanceMm, again.Current().distanceMm, 1e-6);
}

TEST(SubjectModel, OperatorOverridesHoldUntilTheScenarioIsSetAgain) {
  SubjectModel model;
  model.SetScenario("approach", 300);
  model.OverrideDistance(420);
  model.SetPresent(false);
  model.SetSpoof(true);
  model.Move(5, -2);
  model.Move(1, 1);
  for (int i = 0; i < 30 * 12; ++i) {
    model.Advance(kFrame);
    const Subject s = model.Current();
    ASSERT_EQ(s.distanceMm, 420);
    ASSERT_FALSE(s.present);
    ASSERT_TRUE(s.spoof);
  }
  model.SetScenario("static", 300);
  // The offset starts from zero again: had the earlier moves (6, -1 in sum) survived, this would
  // give 9, 3.
  model.Move(3, 4);
  const Subject s = model.Current();
  EXPECT_EQ(s.distanceMm, 300);
  EXPECT_TRUE(s.present);
  EXPECT_FALSE(s.spoof);
  EXPECT_EQ(s.offsetXmm, 3);
  EXPECT_EQ(s.offsetYmm, 4);
}

}  // namespace
}  // namespace vcam::scene
