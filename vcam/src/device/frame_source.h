// One sensor's frame pipeline: render the scene for the readout, apply the colour
// processing, stamp the sensor's defects, draw the overlay and, for compressed transfer,
// encode. Buffers are kept per readout size, so steady streaming allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "device/defect_map.h"
#include "device/frame_job.h"
#include "device/jpeg_encoder.h"
#include "device/picture_adjust.h"
#include "scene/scene.h"

namespace vcam::device {

class FrameSource {
 public:
  FrameSource(scene::Sensor sensor, uint64_t seed, const DefectMap& defects);

  double MeanLuma(const scene::Exposure& exposure, const scene::Subject& subject) const;

  // The frame for `job`; the bytes stay valid until the next call. With `reuse`, a frame
  // whose inputs (apart from the clock) match the previous one is not rendered again: it is
  // sent again with a little sensor noise moved and, when compressed, a new frame number.
  std::span<const uint8_t> Produce(const FrameJob& job, bool reuse, scene::GroundTruth* truth);

 private:
  struct NoiseSpot {
    size_t offset;
    uint8_t original;
  };
  static constexpr size_t kNoiseSpots = 256;

  bool SameScene(const FrameJob& job) const;
  void Render(const FrameJob& job);
  void Encode(const FrameJob& job);
  void MoveNoise(const FrameJob& job);

  std::unique_ptr<scene::Renderer> renderer_;
  const DefectMap& defects_;
  PictureAdjust adjust_;
  PictureSettings adjustSettings_;
  JpegEncoder encoder_;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> jpeg_;
  size_t jpegSize_ = 0;
  bool haveFrame_ = false;
  FrameJob last_;
  scene::GroundTruth lastTruth_;
  std::array<NoiseSpot, kNoiseSpots> noise_{};
  size_t noiseCount_ = 0;
  uint64_t noiseState_ = 0;
};

}  // namespace vcam::device
