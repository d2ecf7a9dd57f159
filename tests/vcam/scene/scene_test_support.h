// Shared helpers for the scene tests: rendering into a grey or colour picture, and the few
// measurements the tests make on it (region means, the darkest compact spot).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "scene/scene.h"

namespace vcam::scene::testing {

// The viewer's strip modes: a band through the middle of a 4:3 source of the iris sensor.
inline Readout Strip(int width, int height) {
  Readout r;
  r.sensorWidth = 2560;
  r.sensorHeight = 1920;
  r.sourceWidth = width;
  r.sourceHeight = width * 3 / 4;
  r.windowWidth = width;
  r.windowHeight = height;
  r.aoiY = (r.sourceHeight - height) / 2;
  return r;
}

// An exposure in the middle of what the host's control settles on at the nominal distance.
inline Exposure GoodIrisExposure() {
  Exposure e;
  e.irLevel = 20;
  e.analogGain = 14;
  e.shutterSeconds = 1.0 / 112;
  return e;
}

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> yuyv;
  GroundTruth truth;

  uint8_t Y(int x, int y) const { return yuyv[2 * (static_cast<size_t>(y) * width + x)]; }
  uint8_t Chroma(int x, int y) const { return yuyv[2 * (static_cast<size_t>(y) * width + x) + 1]; }
};

inline Frame RenderFrame(Renderer& renderer, const Readout& readout, const Exposure& exposure,
                         const Subject& subject, double timeSeconds = 0) {
  Frame f;
  f.width = readout.windowWidth;
  f.height = readout.windowHeight;
  // Pre-filled so that bytes the renderer forgets to write show up.
  f.yuyv.assign(static_cast<size_t>(f.width) * f.height * 2, 0xA5);
  renderer.Render(readout, exposure, subject, timeSeconds, f.yuyv.data(), &f.truth);
  return f;
}

// Mean luma over pixels whose distance from (cx, cy) lies in [r0, r1), saturated ones left out.
inline double RingMean(const Frame& f, double cx, double cy, double r0, double r1) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const uint8_t v = f.Y(x, y);
      if (d >= r0 && d < r1 && v < 255) {
        sum += v;
        ++n;
      }
    }
  }
  return n > 0 ? sum / n : -1;
}

inline double BoxMean(const Frame& f, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      sum += f.Y(x, y);
    }
  }
  return sum / ((x1 - x0) * static_cast<double>(y1 - y0));
}

inline double FrameMean(const Frame& f) {
  return BoxMean(f, 0, 0, f.width, f.height);
}

struct Spot {
  double x = 0, y = 0, mean = 0;
};

// Centre of the darkest side x side square in columns [x0, x1), saturated pixels left out of
// the means: where an eye finder would put a pupil.
inline Spot DarkestSquare(const Frame& f, int side, int x0, int x1) {
  const int w = f.width, h = f.height;
  std::vector<double> sum((w + 1) * static_cast<size_t>(h + 1));
  std::vector<int> count(sum.size());
  auto at = [w](int x, int y) { return static_cast<size_t>(y) * (w + 1) + x; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t v = f.Y(x, y);
      const bool use = v < 255;
      sum[at(x + 1, y + 1)] = (use ? v : 0) + sum[at(x, y + 1)] + sum[at(x + 1, y)] - sum[at(x, y)];
      count[at(x + 1, y + 1)] =
          (use ? 1 : 0) + count[at(x, y + 1)] + count[at(x + 1, y)] - count[at(x, y)];
    }
  }
  Spot best;
  best.mean = 1e9;
  for (int y = 0; y + side <= h; ++y) {
    for (int x = x0; x + side <= x1; ++x) {
      const double s =
          sum[at(x + side, y + side)] - sum[at(x, y + side)] - sum[at(x + side, y)] + sum[at(x, y)];
      const int n = count[at(x + side, y + side)] - count[at(x, y + side)] -
                    count[at(x + side, y)] + count[at(x, y)];
      if (n > side * side / 2 && s / n < best.mean) {
        best = {x + (side - 1) / 2.0, y + (side - 1) / 2.0, s / n};
      }
    }
  }
  return best;
}

}  // namespace vcam::scene::testing
