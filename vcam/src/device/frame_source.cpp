// Order of the pipeline follows the camera's hardware: the sensor (scene and its defects),
// then the image processor (colour settings), then the overlay, then the encoder. Stuck
// pixels are stamped after the colour settings so they stay exactly 0 or 255 in the frame.
#include "device/frame_source.h"

#include <algorithm>

#include "device/overlay.h"

namespace vcam::device {
namespace {

constexpr size_t kMinJpegBuffer = 4096;

// A readout field that alters the picture must be compared here, or Produce would hand out the old
// picture after it changes.
bool SameReadout(const scene::Readout& a, const scene::Readout& b) {
  return a.sensorWidth == b.sensorWidth && a.sensorHeight == b.sensorHeight &&
         a.sourceWidth == b.sourceWidth && a.sourceHeight == b.sourceHeight &&
         a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight && a.aoiX == b.aoiX &&
         a.aoiY == b.aoiY && a.flip == b.flip && a.mirror == b.mirror;
}

// The toneCurve pointer is left out on purpose: Render sets it on a local copy, and SameScene
// compares the curve's generation instead. Floating-point fields must match exactly, so the
// smallest exposure step forces a new render.
bool SameExposure(const scene::Exposure& a, const scene::Exposure& b) {
  return a.irLevel == b.irLevel && a.irSelection == b.irSelection &&
         a.shutterSeconds == b.shutterSeconds && a.analogGain == b.analogGain &&
         a.whiteLevel == b.whiteLevel && a.flash == b.flash && a.flashLevel == b.flashLevel &&
         a.nominalDistanceMm == b.nominalDistanceMm;
}

bool SameSubject(const scene::Subject& a, const scene::Subject& b) {
  return a.present == b.present && a.spoof == b.spoof && a.distanceMm == b.distanceMm &&
         a.offsetXmm == b.offsetXmm && a.offsetYmm == b.offsetYmm && a.lidDroopMm == b.lidDroopMm;
}

// One SplitMix64 step: it advances the caller's state and returns a well-mixed value, even for
// neighbouring states such as consecutive frame numbers.
uint64_t NextRandom(uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

// Configuring here makes adjust_ match adjustSettings_ from the start, since Render reconfigures
// only when the settings differ.
FrameSource::FrameSource(scene::Sensor sensor, uint64_t seed, const DefectMap& defects)
    : renderer_(scene::MakeRenderer(sensor, seed)), defects_(defects), noiseState_(seed) {
  adjust_.Configure(adjustSettings_);
}

double FrameSource::MeanLuma(const scene::Exposure& exposure, const scene::Subject& subject) const {
  return renderer_->MeanLuma(exposure, subject);
}

// Frame number and time are not compared, so a reused scene stands still in time. The tone curve
// and quantisation tables are compared by generation only: whoever changes their contents must
// change the generation too.
bool FrameSource::SameScene(const FrameJob& job) const {
  return haveFrame_ && job.channel == last_.channel && SameReadout(job.readout, last_.readout) &&
         SameExposure(job.exposure, last_.exposure) && job.hasToneCurve == last_.hasToneCurve &&
         job.toneCurveGeneration == last_.toneCurveGeneration &&
         SameSubject(job.subject, last_.subject) && job.picture == last_.picture &&
         job.overlay == last_.overlay && job.compressed == last_.compressed &&
         job.quantGeneration == last_.quantGeneration && job.corruptJpeg == last_.corruptJpeg;
}

// The returned span points into raw_ or jpeg_ and holds only until the next call. Because
// SameScene also compares `compressed`, a reused JPEG is the encoding of the last rendered frame.
std::span<const uint8_t> FrameSource::Produce(const FrameJob& job, bool reuse,
                                              scene::GroundTruth* truth) {
  if (reuse && SameScene(job)) {
    *truth = lastTruth_;
    if (job.compressed) {
      // Only the counter in the header is renewed, without encoding again; the size check keeps
      // the stamp inside the encoded bytes.
      if (jpegSize_ >= kJpegHostHeaderBytes) StampJpegCounter(jpeg_.data(), job.frameNumber);
      return {jpeg_.data(), jpegSize_};
    }
    MoveNoise(job);
    return raw_;
  }
  Render(job);
  *truth = lastTruth_;
  if (job.compressed) {
    Encode(job);
    return {jpeg_.data(), jpegSize_};
  }
  return raw_;
}

void FrameSource::Render(const FrameJob& job) {
  const scene::Readout& r = job.readout;
  const size_t pixels = static_cast<size_t>(r.windowWidth) * static_cast<size_t>(r.windowHeight);
  if (raw_.size() != pixels * 2) raw_.resize(pixels * 2);
  // The saved noise pixels belong to the picture about to be overwritten. Restoring them later
  // would put old values into the new one, or write past the end of a smaller buffer.
  noiseCount_ = 0;

  scene::Exposure exposure = job.exposure;
  exposure.toneCurve = job.hasToneCurve ? job.toneCurve.data() : nullptr;
  scene::GroundTruth truth;
  renderer_->Render(r, exposure, job.subject, job.timeSeconds, raw_.data(), &truth);

  if (!(job.picture == adjustSettings_)) {
    adjustSettings_ = job.picture;
    adjust_.Configure(adjustSettings_);
  }
  if (!adjust_.IsIdentity()) adjust_.Apply(raw_.data(), pixels);
  defects_.Stamp(r, raw_.data());
  if (job.overlay) DrawOverlay(raw_.data(), r.windowWidth, r.windowHeight, truth);

  last_ = job;
  lastTruth_ = truth;
  haveFrame_ = true;
}

void FrameSource::Encode(const FrameJob& job) {
  const scene::Readout& r = job.readout;
  // Three bytes per pixel, so 640 x 480 reserves 921600; the minimum takes over below 1366 pixels.
  // The buffer never shrinks here, so jpegSize_, not jpeg_.size(), is the frame's length.
  const size_t capacity =
      std::max(static_cast<size_t>(r.windowWidth) * r.windowHeight * 3, kMinJpegBuffer);
  if (jpeg_.size() < capacity) jpeg_.resize(capacity);
  const EncodedFrame frame = encoder_.Encode(raw_.data(), r.windowWidth, r.windowHeight, job.quant,
                                             job.frameNumber, jpeg_.data(), capacity);
  jpegSize_ = frame.size;
  if (job.corruptJpeg && frame.entropyStart < jpegSize_) {
    // Damage as a flaky link would: garbled entropy data from the middle on, no EOI.
    for (size_t i = frame.entropyStart + (jpegSize_ - frame.entropyStart) / 2; i < jpegSize_;
         i += 7) {
      // With entropy data from 600 to 1000, bytes 800, 807 and so on up to 996 are flipped.
      jpeg_[i] ^= 0x5A;
    }
    if (jpegSize_ >= 2 && jpeg_[jpegSize_ - 2] == 0xFF) jpegSize_ -= 2;
  }
}

// Restores the pixels the previous call disturbed and disturbs a fresh set, leaving stuck and
// clipped pixels alone.
void FrameSource::MoveNoise(const FrameJob& job) {
  // Newest first matters when one pixel was picked twice: with 100 raised to 102 and then 104, the
  // records hold 100 and 102, and undoing them backwards ends at 100.
  for (size_t i = noiseCount_; i-- > 0;) raw_[noise_[i].offset] = noise_[i].original;
  noiseCount_ = 0;
  const size_t pixels = raw_.size() / 2;
  if (pixels == 0) return;
  // noiseState_ itself is not advanced, so the spots depend only on it, the frame number and the
  // picture.
  uint64_t state = noiseState_ ^ job.frameNumber;
  for (size_t k = 0; k < kNoiseSpots; ++k) {
    const uint64_t random = NextRandom(state);
    const size_t offset = (random % pixels) * 2;
    const uint8_t value = raw_[offset];
    // Values 3 to 252 move by 2 and stay within 1 to 254, so noise never creates a 0 or 255.
    // Skipped spots are not replaced, so a frame may get fewer than kNoiseSpots.
    if (value < 3 || value > 252) continue;
    noise_[noiseCount_++] = {offset, value};
    raw_[offset] = static_cast<uint8_t>((random >> 40) & 1 ? value + 2 : value - 2);
  }
}

}  // namespace vcam::device
