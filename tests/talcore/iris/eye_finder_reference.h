// The eye finder written out plainly, stage by stage and without shortcuts, as the yardstick
// for the library's finder, which skips work wherever it can prove the outcome: every block's
// histogram from its pixels, every window's from its sixteen blocks, every ring side from its
// six, the first sixteen acceptable windows sorted by the exchange procedure, and the edge
// search around each candidate in turn.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "talcore.h"

namespace reference {

// `window` indexes windows_ in scan order, row by row: at 640 x 180 there are 27 windows to a row,
// so column 10 of row 3 is 3 * 27 + 10 = 91.
struct Candidate {
  int window;
  uint32_t darkMean;
  uint8_t pupilLevel;
};

class EyeFinder {
 public:
  // The picture is borrowed, not copied, so its pixels must stay in place until the last search. A
  // 640 x 180 strip gives b_ = 8, nx_ = (320 - 64) / 8 = 32 and ny_ = (180 - 64) / 8 = 14; the 8 *
  // b_ leaves a margin of four blocks on either side.
  explicit EyeFinder(const DualIrisRequest& r)
      : image_(r.Image), width_(r.Width), height_(r.Height), b_((r.Width / 2) / 40) {
    nx_ = b_ > 0 ? (width_ / 2 - 8 * b_) / b_ : 0;
    ny_ = b_ > 0 ? (height_ - 8 * b_) / b_ : 0;
  }

  // A window and its ring span six blocks, so a grid of n blocks has n - 5 positions; both
  // directions need at least one.
  bool Searchable() const { return b_ > 0 && nx_ - 5 > 0 && ny_ - 5 > 0; }

  // Searches the half whose search area starts at (originX, originY); the candidate list of
  // the last half searched stays readable.
  void FindEyeInHalf(int originX, int originY, EyeResult& eye) {
    // Cleared before the size check, so an unsearchable picture leaves an empty list instead of
    // the previous half's.
    candidates_.clear();
    if (!Searchable()) return;
    originX_ = originX;
    originY_ = originY;
    BuildBlocks();
    BuildWindows();
    SelectCandidates();
    // The first candidate with all four edges wins, so list order decides the result. If none
    // succeeds, `eye` is untouched; the caller must preset NotFound.
    for (size_t i = 0; i < candidates_.size(); ++i) {
      if (Locate(candidates_[i], eye)) return;
    }
  }

  void FindEyes(DualIrisRequest& r) {
    r.RightEye.NotFound = 1;
    r.LeftEye.NotFound = 1;
    FindEyeInHalf(4 * b_, 4 * b_, r.RightEye);
    FindEyeInHalf(width_ / 2 + 4 * b_, 4 * b_, r.LeftEye);
  }

  const std::vector<Candidate>& Candidates() const { return candidates_; }

 private:
  struct Bins {
    uint32_t count[16] = {}, sum[16] = {};
  };
  struct Side {
    uint32_t count = 0, sum = 0, mean = 0, saturated = 0;
  };
  // x0 and y0 are picture pixels, while bx, by and the spot position are grid blocks. The ring
  // sides are stored left, top, right, bottom.
  struct Window {
    int x0, y0, bx, by;
    Bins bins;
    uint32_t litCount = 0, litSum = 0, litMean = 0, darkCount = 0, darkSum = 0, darkMean = 0;
    uint32_t brightCount = 0;
    bool hasSpot = false;
    int spotColumn = 0, spotRow = 0;
    Side ring[4];
  };

  // y counts from the top, but rows are stored bottom-up: y = 0 reads the last row in memory.
  uint8_t Pixel(int x, int y) const { return image_[(height_ - 1 - y) * width_ + x]; }
  const Bins& Block(int bx, int by) const { return blocks_[by * nx_ + bx]; }
  static uint32_t Mean(uint32_t sum, uint32_t count) { return count == 0 ? 255 : sum / count; }

  void BuildBlocks() {
    blocks_.assign(static_cast<size_t>(nx_) * ny_, Bins{});
    for (int by = 0; by < ny_; ++by) {
      for (int bx = 0; bx < nx_; ++bx) {
        Bins& block = blocks_[by * nx_ + bx];
        for (int y = 0; y < b_; ++y) {
          for (int x = 0; x < b_; ++x) {
            const uint8_t v = Pixel(originX_ + bx * b_ + x, originY_ + by * b_ + y);
            ++block.count[v / 16];
            block.sum[v / 16] += v;
          }
        }
      }
    }
  }

  // Adjoining sides share their corner block, so a saturated pixel in a corner counts twice in the
  // ring total that Acceptable adds up. The mean here includes bin 15, unlike a window's litMean.
  Side RingSide(int bx0, int by0, int dx, int dy) const {
    Side s;
    for (int k = 0; k < 6; ++k) {
      const Bins& block = Block(bx0 + k * dx, by0 + k * dy);
      for (int bin = 0; bin < 16; ++bin) {
        s.count += block.count[bin];
        s.sum += block.sum[bin];
      }
      s.saturated += block.count[15];
    }
    s.mean = s.count == 0 ? 0 : s.sum / s.count;
    return s;
  }

  void BuildWindows() {
    windows_.clear();
    for (int wy = 0; wy < ny_ - 5; ++wy) {
      for (int wx = 0; wx < nx_ - 5; ++wx) {
        Window w{};
        // The offset of one block leaves room for the ring, which spans wx to wx + 5.
        w.bx = wx + 1;
        w.by = wy + 1;
        w.x0 = w.bx * b_ + originX_;
        w.y0 = w.by * b_ + originY_;
        uint32_t mostSaturated = 0;
        for (int dy = 0; dy < 4; ++dy) {
          for (int dx = 0; dx < 4; ++dx) {
            const Bins& block = Block(w.bx + dx, w.by + dy);
            for (int bin = 0; bin < 16; ++bin) {
              w.bins.count[bin] += block.count[bin];
              w.bins.sum[bin] += block.sum[bin];
            }
            // The count compared is the window's running total, so the spot ends on the last block
            // in row order that adds a saturated pixel.
            if (w.bins.count[15] > mostSaturated) {
              mostSaturated = w.bins.count[15];
              w.hasSpot = true;
              w.spotColumn = w.bx + dx;
              w.spotRow = w.by + dy;
            }
          }
        }
        // Bin 15 (240..255) is left out so that a reflection does not raise the window's mean.
        for (int bin = 0; bin <= 14; ++bin) {
          w.litCount += w.bins.count[bin];
          w.litSum += w.bins.sum[bin];
        }
        for (int bin = 0; bin <= 5; ++bin) {
          w.darkCount += w.bins.count[bin];
          w.darkSum += w.bins.sum[bin];
        }
        for (int bin = 9; bin <= 14; ++bin) w.brightCount += w.bins.count[bin];
        w.litMean = Mean(w.litSum, w.litCount);
        w.darkMean = Mean(w.darkSum, w.darkCount);
        const int left = w.bx - 1, top = w.by - 1;
        w.ring[0] = RingSide(left, top, 0, 1);
        w.ring[1] = RingSide(left, top, 1, 0);
        w.ring[2] = RingSide(w.bx + 4, top, 0, 1);
        w.ring[3] = RingSide(left, w.by + 4, 1, 0);
        windows_.push_back(w);
      }
    }
  }

  // With b_ = 8 the limits are at least 48 dark pixels, 2 to 88 saturated ones, at most 88
  // saturated in the ring, at most 32 bright, and at least 4 below 80 in the spot's block. A
  // litMean equal to a side's mean still passes.
  bool Acceptable(const Window& w) const {
    const int blockPixels = b_ * b_;
    if (static_cast<int>(w.darkCount) < 3 * blockPixels / 4) return false;
    const int saturated = static_cast<int>(w.bins.count[15]);
    if (saturated < b_ / 4 || saturated > 11 * b_) return false;
    int ringSaturated = 0;
    for (const Side& side : w.ring) {
      if (w.litMean > side.mean) return false;
      ringSaturated += static_cast<int>(side.saturated);
    }
    if (ringSaturated > 11 * b_) return false;
    if (static_cast<int>(w.brightCount) > blockPixels / 2) return false;
    // Needed when b_ is below 4: b_ / 4 is then 0, and a window without saturated pixels gets this
    // far with no spot block to look at.
    if (!w.hasSpot) return false;
    const Bins& spot = Block(w.spotColumn, w.spotRow);
    int dark = 0;
    for (int bin = 0; bin <= 4; ++bin) dark += static_cast<int>(spot.count[bin]);
    return dark >= blockPixels / 16;
  }

  // Takes the mean of the darkest bin holding more than half a block's pixels, over 32 at b_ = 8.
  // Dark pixels spread thinly over several bins can leave none, hence the fallback of 128.
  uint8_t PupilLevel(const Window& w) const {
    for (int bin = 0; bin <= 7; ++bin) {
      if (w.bins.count[bin] > static_cast<uint32_t>(b_ * b_ / 2)) {
        return static_cast<uint8_t>(Mean(w.bins.sum[bin], w.bins.count[bin]));
      }
    }
    return 128;
  }

  void SelectCandidates() {
    // The cap applies before sorting, so a darker window later in scan order never displaces an
    // earlier one.
    for (size_t i = 0; i < windows_.size() && candidates_.size() < 16; ++i) {
      if (Acceptable(windows_[i])) {
        candidates_.push_back({static_cast<int>(i), windows_[i].darkMean, PupilLevel(windows_[i])});
      }
    }
    const size_t n = candidates_.size();
    // Sorts by ascending darkMean, but the order of equal means comes from these exact swaps: A5,
    // B5, C3 becomes C3, B5, A5. A stable sort would give C3, A5, B5 and could change which
    // candidate is located first.
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        if (candidates_[j].darkMean > candidates_[i].darkMean) {
          std::swap(candidates_[i], candidates_[j]);
        }
      }
    }
  }

  int ColumnRun(int x, int top, uint8_t threshold) const {
    int best = 0, run = 0;
    for (int y = top; y < top + 4 * b_; ++y) {
      run = Pixel(x, y) <= threshold ? run + 1 : 0;
      if (run > best) best = run;
    }
    return best;
  }

  int RowRun(int y, int left, int right, uint8_t threshold) const {
    int best = 0, run = 0;
    for (int x = left; x < right; ++x) {
      run = Pixel(x, y) <= threshold ? run + 1 : 0;
      if (run > best) best = run;
    }
    return best;
  }

  // Writes `eye` only once all four edges are found. Example at b_ = 8: a dark square over columns
  // 124..147 and rows 68..91, window at (120, 64), level 30, so t = 36, core = 6 and edge = 1.
  bool Locate(const Candidate& c, EyeResult& eye) const {
    const Window& w = windows_[c.window];
    const int x0 = w.x0, y0 = w.y0, span = 4 * b_, core = 3 * b_ / 4, edge = b_ / 5;
    const auto t = static_cast<uint8_t>(c.pupilLevel + 6);
    int o = 0;
    while (o < span && ColumnRun(x0 + o, y0, t) < core) ++o;
    if (o == span) return false;
    int left = -1;
    // Walks outward from the first solidly dark column, at most to b_ - 1 pixels left of the
    // window. In the example o = 4 and left = 123, the first clear column.
    for (int k = 1; k < b_ + o && left < 0; ++k) {
      if (ColumnRun(x0 + o - k, y0, t) < edge) left = x0 + o - k;
    }
    if (left < 0) return false;
    int right = -1;
    // Starts again from the left edge and stops within one block of the window's right side; the
    // example gives right = 148.
    for (int k = 1; k < x0 + 5 * b_ - left && right < 0; ++k) {
      if (ColumnRun(left + k, y0, t) < edge) right = left + k;
    }
    if (right < 0) return false;
    int o2 = 0;
    while (o2 < span && RowRun(y0 + o2, left, right, t) < core) ++o2;
    if (o2 == span) return false;
    int top = -1;
    // Rows are measured only between the left and right edges, so those must be found first. Here
    // top = 67.
    for (int k = 1; k < b_ + o2 && top < 0; ++k) {
      if (RowRun(y0 + o2 - k, left, right, t) < edge) top = y0 + o2 - k;
    }
    if (top < 0) return false;
    int darkHeight = -1;
    for (int k = 1; k < y0 + 5 * b_ - top && darkHeight < 0; ++k) {
      // k - 1 leaves out the clear row that ended the search: row 92 is clear at k = 25, giving a
      // height of 24.
      if (RowRun(top + k, left, right, t) < edge) darkHeight = k - 1;
    }
    if (darkHeight < 0) return false;
    const int darkWidth = right - left;
    eye.NotFound = 0;
    eye.CropX = originX_;
    eye.CropY = originY_;
    // The width includes the clear left column: 148 - 123 = 25, so the radius is 13. PupilX is 123
    // + 12 + 1 - 32 = 104 and PupilY 67 + 12 - 32 = 47, both relative to the crop origin.
    eye.PupilRadius = darkWidth / 2 + 1;
    eye.PupilX = left + darkWidth / 2 + 1 - originX_;
    eye.PupilY = top + darkHeight / 2 - originY_;
    eye.IrisX = eye.PupilX;
    eye.IrisY = eye.PupilY;
    // Derived from the picture width alone, not measured: 32 at 640.
    eye.IrisRadius = width_ / 20;
    return true;
  }

  const uint8_t* image_;
  int width_, height_, b_, nx_ = 0, ny_ = 0;
  int originX_ = 0, originY_ = 0;
  std::vector<Bins> blocks_;
  // Candidates index into this list, so both must come from the same half.
  std::vector<Window> windows_;
  std::vector<Candidate> candidates_;
};

}  // namespace reference
