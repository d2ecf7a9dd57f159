// The eye finder on painted strips: geometry per picture size, the candidate tests, the
// candidate list's cap and order, the edge searches, and whole strips with two pupils.
#include "iris/eye_finder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "eye_finder_reference.h"
#include "iris_strip.h"

namespace {

using talcore::EyeFinderState;
using talcore::StripHalf;
using testsupport::IrisStrip;

constexpr uint8_t kSkin = 140;  // below the bright bins (144..239)

class EyeFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.EyeFinder = finder_.get();
    state_.IsOpen = 1;
  }

  // Runs the table stages on the left half of `strip`.
  void Tables(IrisStrip& strip) {
    DualIrisRequest request = strip.Request(strip.Width() / 2, strip.Height());
    talcore::EyeFinderSetup(*finder_, request);
    talcore::SelectHalf(*finder_, StripHalf::Left);
    talcore::MeasureBlocks(*finder_);
    talcore::BuildWindows(*finder_);
    talcore::SelectCandidates(*finder_);
  }

  bool IsCandidate(int window) const {
    for (int i = 0; i < finder_->CandidateCount; ++i) {
      if (finder_->Candidates[i].window == window) return true;
    }
    return false;
  }

  std::unique_ptr<EyeFinderState> finder_ = std::make_unique<EyeFinderState>();
  talcore::DeviceState state_{};
};

TEST_F(EyeFinderTest, GeometryFollowsThePictureSize) {
  struct Case {
    int width, height;
    int block, columns, rows, windowColumns, windowRows, irisRadius;
    bool searched;
  } cases[] = {
      {640, 180, 8, 32, 14, 27, 9, 32, true},
      {1280, 360, 16, 32, 14, 27, 9, 64, true},
      {2560, 720, 32, 32, 14, 27, 9, 128, true},
      {640, 240, 8, 32, 22, 27, 17, 32, true},
      // Full 4:3 frames fit the tables, the CIF sizes (36 x 64 blocks) exactly.
      {640, 480, 8, 32, 52, 27, 47, 32, true},
      {352, 288, 4, 36, 64, 31, 59, 17, true},
      // Too tall a grid for the tables, too narrow for one block, too flat for a window.
      {160, 1200, 2, 32, 592, 27, 587, 8, false},
      {79, 180, 0, 0, 0, -5, -5, 3, false},
      {640, 100, 8, 32, 4, 27, -1, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    IrisStrip strip(c.width, c.height, kSkin);
    talcore::EyeFinderSetup(*finder_, strip.Request(c.width / 2, c.height));
    EXPECT_EQ(finder_->BlockSize, c.block);
    EXPECT_EQ(finder_->Margin, 4 * c.block);
    EXPECT_EQ(finder_->GridColumns, c.columns);
    EXPECT_EQ(finder_->GridRows, c.rows);
    EXPECT_EQ(finder_->WindowColumns, c.windowColumns);
    EXPECT_EQ(finder_->WindowRows, c.windowRows);
    EXPECT_EQ(finder_->IrisRadius, c.irisRadius);
    EXPECT_EQ(finder_->GridFits != 0, c.searched);
  }
}

TEST_F(EyeFinderTest, FindsBothPupilsAtEverySize) {
  struct Case {
    int width, height, spot;
  } cases[] = {{640, 180, 4},
               {1280, 360, 8},
               {2560, 720, 16},
               {640, 480, 4},
               // Blocks of 344 pixels: block rows taller than 255 and dark runs longer, on a
               // grid that fits the tables.
               {80 * 344, 14 * 344, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const int b = c.width / 80, size = 3 * b;
    IrisStrip strip(c.width, c.height, kSkin);
    const int top = c.height / 2 - size / 2;
    const int lefts[2] = {c.width / 4 - size / 2, 3 * c.width / 4 - size / 2};
    for (int x : lefts) strip.Pupil(x, top, size, 30, c.spot);
    DualIrisRequest request = strip.Request(c.width / 2, c.height);

    ASSERT_EQ(talcore::FindEyes(state_, request), 0);
    const EyeResult* eyes[2] = {&request.RightEye, &request.LeftEye};
    for (int e = 0; e < 2; ++e) {
      const EyeResult& eye = *eyes[e];
      ASSERT_EQ(eye.NotFound, 0);
      EXPECT_EQ(eye.CropX, (e == 0 ? 0 : c.width / 2) + 4 * b);
      EXPECT_EQ(eye.CropY, 4 * b);
      // The edges are the first clear column and row on either side: the width counts one
      // more than the dark columns and the centre carries a +1; the height does not.
      EXPECT_EQ(eye.PupilRadius, (size + 1) / 2 + 1);
      EXPECT_EQ(eye.CropX + eye.PupilX, lefts[e] - 1 + (size + 1) / 2 + 1);
      EXPECT_EQ(eye.CropY + eye.PupilY, top - 1 + size / 2);
      EXPECT_EQ(eye.IrisX, eye.PupilX);
      EXPECT_EQ(eye.IrisY, eye.PupilY);
      EXPECT_EQ(eye.IrisRadius, c.width / 20);
      EXPECT_EQ(eye.DistanceScore, 0x55555555);  // the finder leaves the rating alone
    }
  }
}

TEST_F(EyeFinderTest, EmptyOrUnsearchableStripsFindNothing) {
  IrisStrip blank(640, 180, kSkin);
  DualIrisRequest request = blank.Request(320, 180);
  EXPECT_EQ(talcore::FindEyes(state_, request), 1);
  EXPECT_EQ(request.RightEye.NotFound, 1);
  EXPECT_EQ(request.LeftEye.NotFound, 1);
  EXPECT_EQ(request.LeftEye.CropX, 0x55555555);

  // A grid beyond the tables is not searched, whatever it shows.
  IrisStrip tall(160, 1200, kSkin);
  tall.Pupil(30, 600, 6, 30, 1);
  request = tall.Request(80, 1200);
  EXPECT_EQ(talcore::FindEyes(state_, request), 1);
}

// Window (10, 3) of a 640 x 180 strip covers pixels 120..151 x 64..95; its ring the block
// around that. A dark square inside it holds a reflection of `spot` saturated pixels.
constexpr int kWindow = 3 * 27 + 10;

IrisStrip WindowFixture(int spot) {
  IrisStrip strip(640, 180, kSkin);
  strip.Fill(124, 68, 148, 92, 30);
  for (int i = 0; i < spot; ++i) strip.At(128 + i % 16, 72 + i / 16) = 255;
  return strip;
}

TEST_F(EyeFinderTest, ReflectionSizeDecidesCandidacy) {
  // Between B/4 and 11B saturated pixels (2..88 at B = 8).
  struct Case {
    int spot;
    bool candidate;
  } cases[] = {{0, false}, {1, false}, {2, true}, {88, true}, {89, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spot);
    IrisStrip strip = WindowFixture(c.spot);
    Tables(strip);
    EXPECT_EQ(finder_->Windows[kWindow].x0, 120);
    EXPECT_EQ(finder_->Windows[kWindow].y0, 64);
    EXPECT_EQ(IsCandidate(kWindow), c.candidate);
  }
}

TEST_F(EyeFinderTest, WindowBrighterThanAnyRingSideIsRejected) {
  struct Side {
    const char* name;
    int x0, y0, x1, y1;
  } sides[] = {{"left", 112, 56, 120, 104},
               {"top", 112, 56, 160, 64},
               {"right", 152, 56, 160, 104},
               {"bottom", 112, 96, 160, 104}};
  for (const Side& s : sides) {
    SCOPED_TRACE(s.name);
    IrisStrip strip = WindowFixture(16);
    strip.Fill(s.x0, s.y0, s.x1, s.y1, 20);
    Tables(strip);
    EXPECT_FALSE(IsCandidate(kWindow));
  }
  IrisStrip strip = WindowFixture(16);
  Tables(strip);
  EXPECT_TRUE(IsCandidate(kWindow));
}

TEST_F(EyeFinderTest, ReflectionOutsideTheDarkIsRejected) {
  // The reflection's block must hold B^2/16 pixels below 80: a glint on skin is no pupil.
  IrisStrip strip(640, 180, kSkin);
  strip.Fill(124, 68, 148, 92, 30);
  strip.Fill(144, 88, 148, 92, 255);  // all of the square's part of block (14, 7)
  Tables(strip);
  const talcore::WindowStats& w = finder_->Windows[kWindow];
  EXPECT_EQ(w.spotColumn, 14);
  EXPECT_EQ(w.spotRow, 7);
  EXPECT_FALSE(IsCandidate(kWindow));
}

TEST_F(EyeFinderTest, ListKeepsTheFirstSixteenInScanOrderThenSortsThem) {
  // Four pupils near the top give more than 16 acceptable windows; a darker one further down
  // comes later in scan order and must not displace them.
  IrisStrip strip(640, 180, kSkin);
  const uint8_t levels[] = {70, 66, 62, 58};
  for (int i = 0; i < 4; ++i) strip.Pupil(48 + 56 * i, 48, 16, levels[i], 2);
  strip.Pupil(128, 104, 16, 10, 2);
  Tables(strip);

  ASSERT_EQ(finder_->CandidateCount, 16);
  for (int i = 0; i < 16; ++i) {
    const talcore::EyeCandidate& c = finder_->Candidates[i];
    EXPECT_GE(c.darkMean, 58u) << "window " << c.window;
    EXPECT_LT(finder_->Windows[c.window].y0, 104);
    if (i > 0) {
      EXPECT_GE(c.darkMean, finder_->Candidates[i - 1].darkMean);
    }
    EXPECT_EQ(c.darkMean, finder_->Windows[c.window].darkMean);
  }
  EXPECT_EQ(finder_->Candidates[0].darkMean, 58u);
  EXPECT_EQ(finder_->Candidates[0].pupilLevel, 58);
}

// The edge search around a window at (120, 64) with pupil level 30, on a 640 x 180 strip.
class LocatePupilTest : public EyeFinderTest {
 protected:
  int Locate(IrisStrip& strip, EyeResult& eye) {
    talcore::EyeFinderSetup(*finder_, strip.Request(320, 180));
    talcore::SelectHalf(*finder_, StripHalf::Left);
    finder_->Windows[0].x0 = 120;
    finder_->Windows[0].y0 = 64;
    finder_->Candidates[0] = {0, 30, 30};
    finder_->CandidateCount = 1;
    std::memset(&eye, 0x55, sizeof eye);
    return talcore::LocatePupil(*finder_, 0, eye);
  }
};

TEST_F(LocatePupilTest, EdgesOfADarkSquare) {
  IrisStrip strip(640, 180, kSkin);
  strip.Fill(124, 68, 148, 92, 30);
  EyeResult eye;
  ASSERT_EQ(Locate(strip, eye), 0);
  EXPECT_EQ(finder_->PupilThreshold, 36);
  EXPECT_EQ(eye.NotFound, 0);
  EXPECT_EQ(eye.CropX, 32);
  EXPECT_EQ(eye.CropY, 32);
  // Left edge 123, right edge 148: DW 25. Top edge 67, 24 dark rows below it.
  EXPECT_EQ(eye.PupilRadius, 13);
  EXPECT_EQ(eye.PupilX, 123 + 12 + 1 - 32);
  EXPECT_EQ(eye.PupilY, 67 + 12 - 32);
  EXPECT_EQ(eye.IrisRadius, 32);
  EXPECT_EQ(eye.DistanceScore, 0x55555555);
}

TEST_F(LocatePupilTest, RegionsWithoutAllFourEdgesFail) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    uint8_t level;
  } cases[] = {
      {"too wide: no right edge within one block of the window", 115, 68, 171, 92, 30},
      {"left edge more than a block out", 100, 68, 148, 92, 30},
      {"too tall: no bottom edge", 124, 60, 148, 121, 30},
      {"runs shorter than 3B/4", 124, 68, 148, 73, 30},
      {"not dark enough for the pupil level", 124, 68, 148, 92, 37},
      {"nothing dark", 0, 0, 0, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IrisStrip strip(640, 180, kSkin);
    strip.Fill(c.x0, c.y0, c.x1, c.y1, c.level);
    EyeResult eye;
    EXPECT_EQ(Locate(strip, eye), 1);
    EXPECT_EQ(eye.NotFound, 0x55555555);
    EXPECT_EQ(eye.PupilX, 0x55555555);
  }
}

}  // namespace

namespace {

// Busy random strips, many more reflections and dark patches than a face shows, at block sizes
// from 2 to 32: the finder must keep every candidate list and every pupil of the plain search.
TEST_F(EyeFinderTest, SameAsThePlainSearchOnBusyStrips) {
  struct Size {
    int width, height;
  } sizes[] = {{640, 180}, {640, 240},  {352, 288}, {800, 225},
               {200, 100}, {1280, 360}, {2560, 720}};
  std::mt19937 random(23);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  int found = 0, candidates = 0, fullLists = 0;
  for (const Size& size : sizes) {
    for (int n = 0; n < 40; ++n) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " strip " << n);
      const int b = size.width / 80;
      IrisStrip strip(size.width, size.height, static_cast<uint8_t>(uniform(90, 200)));
      for (int i = 0; i < size.width * size.height / 32; ++i) {
        strip.At(uniform(0, size.width - 1), uniform(0, size.height - 1)) =
            static_cast<uint8_t>(uniform(0, 255));
      }
      for (int i = uniform(0, 12); i > 0; --i) {
        const int side = uniform(b, 5 * b);
        strip.Pupil(uniform(0, size.width - side), uniform(0, size.height - side), side,
                    static_cast<uint8_t>(uniform(0, 80)), uniform(0, b));
      }
      for (int i = uniform(0, 8); i > 0; --i) {
        const int x = uniform(0, size.width - 1), y = uniform(0, size.height - 1);
        strip.Fill(x, y, x + uniform(1, 2 * b), y + uniform(1, 2 * b),
                   static_cast<uint8_t>(uniform(240, 255)));
      }
      DualIrisRequest got = strip.Request(size.width / 2, size.height);
      DualIrisRequest want = got;
      reference::EyeFinder plain(want);
      talcore::EyeFinderSetup(*finder_, got);
      const struct {
        StripHalf half;
        EyeResult *got, *want;
        int originX;
      } halves[] = {{StripHalf::Left, &got.RightEye, &want.RightEye, 4 * b},
                    {StripHalf::Right, &got.LeftEye, &want.LeftEye, size.width / 2 + 4 * b}};
      for (const auto& h : halves) {
        h.got->NotFound = h.want->NotFound = 1;
        talcore::SelectHalf(*finder_, h.half);
        talcore::FindEyeInHalf(*finder_, *h.got);
        plain.FindEyeInHalf(h.originX, 4 * b, *h.want);
        ASSERT_EQ(finder_->CandidateCount, static_cast<int>(plain.Candidates().size()));
        for (int i = 0; i < finder_->CandidateCount; ++i) {
          EXPECT_EQ(finder_->Candidates[i].window, plain.Candidates()[i].window) << i;
          EXPECT_EQ(finder_->Candidates[i].darkMean, plain.Candidates()[i].darkMean) << i;
          EXPECT_EQ(finder_->Candidates[i].pupilLevel, plain.Candidates()[i].pupilLevel) << i;
        }
        EXPECT_EQ(std::memcmp(h.got, h.want, sizeof(EyeResult)), 0);
        candidates += finder_->CandidateCount;
        fullLists += finder_->CandidateCount == talcore::kMaxCandidates;
        found += h.want->NotFound == 0;
      }
    }
  }
  // The strips exercise the whole search: full lists, and pupils found and missed.
  EXPECT_GT(candidates, 600);
  EXPECT_GT(fullLists, 10);
  EXPECT_GT(found, 70);
}

}  // namespace
