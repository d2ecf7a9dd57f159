// The eye finder's entry points: geometry of the picture, the two halves, and the search of
// one half through its stages until a candidate's edge search succeeds.
#include "iris/eye_finder.h"

namespace talcore {

namespace {

// Blocks across half the strip; the margin, the search area and the iris radius follow.
constexpr int kBlocksPerHalf = 40;
constexpr int kMarginBlocks = 4;
constexpr int kWindowBlocks = 4;
// A window needs its own blocks plus a ring block on each side.
constexpr int kWindowSpan = kWindowBlocks + 2;

void ComputeGeometry(EyeFinderState& f, int32_t width, int32_t height) {
  f.Width = width;
  f.Height = height;
  const int32_t b = (width / 2) / kBlocksPerHalf;
  f.BlockSize = b;
  f.Margin = kMarginBlocks * b;
  const int32_t searchWidth = width / 2 - 2 * f.Margin;
  const int32_t searchHeight = height - 2 * f.Margin;
  f.GridColumns = b > 0 ? searchWidth / b : 0;
  f.GridRows = b > 0 ? searchHeight / b : 0;
  f.WindowColumns = f.GridColumns - (kWindowSpan - 1);
  f.WindowRows = f.GridRows - (kWindowSpan - 1);
  f.MinDarkPixels = 3 * b * b / 4;
  f.MinSaturated = b / 4;
  f.MaxSaturated = 11 * b;
  f.IrisRadius = width / 20;
  const int64_t cells = static_cast<int64_t>(f.GridColumns) * f.GridRows;
  f.GridFits = b > 0 && b <= kMaxBlockSize && f.WindowColumns > 0 && f.WindowRows > 0 &&
               cells <= kMaxGridCells;
}

}  // namespace

void EyeFinderSetup(EyeFinderState& f, const DualIrisRequest& request) {
  if (request.Width != f.Width || request.Height != f.Height) {
    ComputeGeometry(f, request.Width, request.Height);
  }
  f.Image = request.Image;
  f.IrisWidth = request.IrisWidth;
  f.IrisHeight = request.IrisHeight;
}

void SelectHalf(EyeFinderState& f, StripHalf half) {
  f.OriginX = (half == StripHalf::Left ? 0 : f.Width / 2) + f.Margin;
  f.OriginY = f.Margin;
}

void FindEyeInHalf(EyeFinderState& f, EyeResult& eye) {
  if (!f.GridFits || f.Image == nullptr) return;
  MeasureBlocks(f);
  BuildWindows(f);
  SelectCandidates(f);
  for (int i = 0; i < f.CandidateCount; ++i) {
    if (LocatePupil(f, i, eye) == 0) return;
  }
}

int FindEyes(DeviceState& state, DualIrisRequest& request) {
  request.RightEye.NotFound = 1;
  request.LeftEye.NotFound = 1;
  if (state.EyeFinder == nullptr) return 1;
  EyeFinderState& f = *state.EyeFinder;
  EyeFinderSetup(f, request);
  SelectHalf(f, StripHalf::Left);
  FindEyeInHalf(f, request.RightEye);
  SelectHalf(f, StripHalf::Right);
  FindEyeInHalf(f, request.LeftEye);
  return request.RightEye.NotFound && request.LeftEye.NotFound ? 1 : 0;
}

}  // namespace talcore
