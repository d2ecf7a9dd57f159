// One eye's iris pattern: radial fibres, the collarette, crypts, furrows and a darker limbus,
// laid out once per seed and stretched between pupil and limbus as the pupil changes size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcam::scene {

class IrisTexture {
 public:
  static constexpr int kSize = 256;
  // Pupil-to-iris radius ratio at which the pattern is laid out.
  static constexpr float kReferencePupil = 0.42f;

  explicit IrisTexture(uint64_t seed);

  // Reflectance at (u, v), in iris radii from the centre (r = its length, r >= pupil), when
  // the pupil's radius is `pupil` iris radii: the band between pupil and limbus keeps its
  // pattern and is squeezed or widened like a rubber sheet.
  float Sample(float u, float v, float r, float pupil) const {
    float rho = (r - pupil) / (1 - pupil);
    rho = rho < 0 ? 0 : (rho > 1 ? 1 : rho);
    const float reference = kReferencePupil + rho * (1 - kReferencePupil);
    const float scale = reference / (r > 1e-4f ? r : 1e-4f) * kHalfSpan;
    const float tu = u * scale + kHalfSpan;
    const float tv = v * scale + kHalfSpan;
    const int iu = static_cast<int>(tu);
    const int iv = static_cast<int>(tv);
    const float wu = tu - static_cast<float>(iu);
    const float wv = tv - static_cast<float>(iv);
    const float* row = texels_.data() + static_cast<size_t>(iv) * kSize + iu;
    const float top = row[0] + (row[1] - row[0]) * wu;
    const float bottom = row[kSize] + (row[kSize + 1] - row[kSize]) * wu;
    return top + (bottom - top) * wv;
  }

 private:
  // Texel coordinate of the centre; u = +-1 lands one texel inside the edges, so the bilinear
  // taps above never leave the texture.
  static constexpr float kHalfSpan = (kSize - 3) / 2.0f;

  std::vector<float> texels_;
};

}  // namespace vcam::scene
