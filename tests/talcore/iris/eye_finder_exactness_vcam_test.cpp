// The library's eye finder against the plain, unpruned search on real preview frames from the
// virtual camera: the same candidate windows in the same order and the same pupils, frame for
// frame, across scenarios (a still subject that drifts, one walking in and away, an empty
// room, one stepping in and out of focus) and strip sizes, while the exposure control sweeps the
// picture from too bright to settled.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "eye_finder_reference.h"
#include "iris/eye_finder.h"
#include "talcore.h"
#include "vcam_process.h"

namespace {

struct Scenario {
  const char* name;
  std::vector<std::string> cameraArgs;
  int width, height, frames;
  // Operator commands sent before every tenth frame, in turn (none: the scenario alone).
  std::vector<std::string> everyTenFrames;
};

void ExpectSameEye(const EyeResult& got, const EyeResult& want, const char* eye, int frame) {
  SCOPED_TRACE(testing::Message() << eye << " eye, frame " << frame);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
      << "found " << got.NotFound << " / " << want.NotFound << ", pupil (" << got.PupilX << ", "
      << got.PupilY << ") r " << got.PupilRadius << " / (" << want.PupilX << ", " << want.PupilY
      << ") r " << want.PupilRadius;
}

void ExpectSameCandidates(const talcore::EyeFinderState& f,
                          const std::vector<reference::Candidate>& want, int frame) {
  ASSERT_EQ(f.CandidateCount, static_cast<int>(want.size())) << "frame " << frame;
  for (size_t i = 0; i < want.size(); ++i) {
    const talcore::EyeCandidate& c = f.Candidates[i];
    EXPECT_EQ(c.window, want[i].window) << "frame " << frame << ", candidate " << i;
    EXPECT_EQ(c.darkMean, want[i].darkMean) << "frame " << frame << ", candidate " << i;
    EXPECT_EQ(c.pupilLevel, want[i].pupilLevel) << "frame " << frame << ", candidate " << i;
  }
}

class EyeFinderExactness : public ::testing::TestWithParam<Scenario> {};

TEST_P(EyeFinderExactness, SameAsThePlainSearchOnEveryFrame) {
  const Scenario& s = GetParam();
  testsupport::DeviceDir dir;
  std::vector<std::string> args = {"--link-rate", "unlimited"};
  args.insert(args.end(), s.cameraArgs.begin(), s.cameraArgs.end());
  testsupport::VcamProcess camera(dir, args);
  ASSERT_EQ(OcOpen(), OC_SUCCESS);
  // The viewer's strip: the middle band of a 4:3 source.
  const std::pair<uint32_t, int> settings[] = {{OC_CONTROL_WINDOW_WIDTH, s.width},
                                               {OC_CONTROL_WINDOW_HEIGHT, s.height},
                                               {OC_CONTROL_SOURCE_WIDTH, s.width},
                                               {OC_CONTROL_SOURCE_HEIGHT, s.width * 3 / 4},
                                               {OC_CONTROL_AOI_Y, (s.width * 3 / 4 - s.height) / 2},
                                               {OC_CONTROL_FORMAT, OC_FORMAT_RGB8},
                                               {OC_CONTROL_CAPTURE, 1}};
  for (const auto& [control, value] : settings) {
    ASSERT_EQ(OcSetControlValue(control, value, 2), OC_SUCCESS) << control;
  }

  std::vector<uint8_t> picture(static_cast<size_t>(s.width) * s.height);
  talcore::DeviceState library{};
  auto finder = std::make_unique<talcore::EyeFinderState>();
  library.EyeFinder = finder.get();
  int eyesFound = 0, candidatesSeen = 0;
  for (int frame = 0; frame < s.frames && !HasFatalFailure(); ++frame) {
    if (frame % 10 == 0 && !s.everyTenFrames.empty()) {
      camera.Ctl(s.everyTenFrames[(frame / 10) % s.everyTenFrames.size()]);
    }
    uint32_t bytes = 0;
    ASSERT_EQ(OcGetImage(picture.data(), picture.size(), &bytes), OC_SUCCESS);
    DualIrisRequest got;
    std::memset(&got, 0x55, sizeof got);
    got.Image = picture.data();
    got.Width = s.width;
    got.Height = s.height;
    got.IrisWidth = s.width / 2;
    got.IrisHeight = s.height;
    DualIrisRequest want = got;

    // Half by half, so each half's candidate list can be compared too.
    reference::EyeFinder plain(want);
    const int b = s.width / 80;
    talcore::EyeFinderSetup(*finder, got);
    const struct {
      talcore::StripHalf half;
      EyeResult *got, *want;
      int originX;
    } halves[] = {{talcore::StripHalf::Left, &got.RightEye, &want.RightEye, 4 * b},
                  {talcore::StripHalf::Right, &got.LeftEye, &want.LeftEye, s.width / 2 + 4 * b}};
    for (const auto& h : halves) {
      h.got->NotFound = h.want->NotFound = 1;
      talcore::SelectHalf(*finder, h.half);
      talcore::FindEyeInHalf(*finder, *h.got);
      plain.FindEyeInHalf(h.originX, 4 * b, *h.want);
      ExpectSameCandidates(*finder, plain.Candidates(), frame);
      candidatesSeen += finder->CandidateCount;
    }
    ExpectSameEye(got.RightEye, want.RightEye, "right", frame);
    ExpectSameEye(got.LeftEye, want.LeftEye, "left", frame);
    eyesFound += (want.RightEye.NotFound == 0) + (want.LeftEye.NotFound == 0);

    // FindEyes, the preview's entry, gives the same as the halves one by one.
    DualIrisRequest both = got;
    talcore::FindEyes(library, both);
    EXPECT_EQ(std::memcmp(&both, &got, sizeof both), 0) << "frame " << frame;
  }
  OcClose();
  std::printf("%s: %d frames, %d eyes found, %d candidates compared\n", s.name, s.frames, eyesFound,
              candidatesSeen);
  if (std::string(s.name) != "empty_room") {
    EXPECT_GT(eyesFound, s.frames / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, EyeFinderExactness,
    ::testing::Values(
        Scenario{
            "still_subject_drifting",
            {"--seed", "1"},
            640,
            180,
            400,
            {"subject move 3 1", "subject move 2 -1", "subject move -4 0", "subject move -1 0"}},
        Scenario{
            "walking_in_and_away", {"--seed", "2", "--scenario", "approach"}, 640, 180, 600, {}},
        Scenario{"empty_room", {"--seed", "3", "--scenario", "absent"}, 640, 180, 50, {}},
        Scenario{"in_and_out_of_focus",
                 {"--seed", "4"},
                 640,
                 180,
                 200,
                 {"subject distance 330", "subject distance 270", "subject distance 360",
                  "subject distance 300"}},
        Scenario{"strip_1280",
                 {"--seed", "5"},
                 1280,
                 360,
                 80,
                 {"subject move 2 1", "subject move -2 -1"}},
        Scenario{"strip_2560", {"--seed", "6"}, 2560, 720, 30, {}}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
