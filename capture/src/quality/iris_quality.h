// Quality figures of one iris picture, measured from the pupil the library found and the
// picture's pixels, and the overall score that goes into an iris record. Every figure's
// formula is here, in one place.
//
// Geometry. The library reports the pupil's centre (cx, cy) and radius rp; its iris radius is
// a fixed share of the strip width, so the limbus is measured: along rays within 30 degrees of
// the horizontal on each side of the pupil (the lids rarely reach there), the mean grey level
// at each distance r from 1.2 rp + 3 outwards gives a profile per side, and the limbus on that
// side is the r where the profile rises most steeply (from iris to the brighter sclera) over
// 4 pixels. With rL and rR the two sides' radii:
//   iris radius R          = (rL + rR) / 2 pixels
//   iris centre            = (cx + (rR - rL) / 2, cy)
//   pupil dilation         = 100 rp / R, percent
//   concentricity          = 100 (1 - |iris centre - pupil centre| / R), 0..100
// The iris ring is the pixels between rp + 1 from the pupil centre and R - 1 from the iris
// centre.
//
// Levels. The iris reference level m is the median of the ring's pixels within 30 degrees of
// the horizontal. A ring pixel is covered (lid, lashes, reflection) when it is 250 or more,
// above 1.3 m + 8 (skin and sclera are brighter than iris under infrared) or below 0.45 m
// (lash shadows); pixels of the ring outside the picture are covered too.
//   usable iris area       = 100 x uncovered ring pixels / ring pixels, percent
//   iris-sclera contrast   = 100 (S - I) / (S + I), percent; I the mean of the uncovered ring,
//                            S the mean beyond the limbus (1.1 R .. 1.3 R, within 30 degrees
//                            of the horizontal, reflections left out)
//   iris-pupil contrast    = 100 (I - P) / (I + P), percent; P the mean inside 0.7 rp without
//                            the reflections (200 or more)
//   pupil circularity      = 100 (1 - sd / mean) of the pupil boundary's distance along 32
//                            rays, each the first distance from 0.75 rp on where the level
//                            reaches (P + I) / 2; 0..100
//   grey-scale utilisation = -sum p log2 p over the whole picture's 256-level histogram, bits
//   margin adequacy        = 100 x the smallest of (margin left / 0.6 R, right / 0.6 R,
//                            top / 0.2 R, bottom / 0.2 R), capped at 100 and at least 0: how
//                            much of the margin a cropped iris image needs the picture holds
//   sharpness              = 100 p^2 / (p^2 + c^2), c = kSharpnessKnee; p the mean square over
//                            the uncovered ring of a band-pass filter, 4 A(x, y) minus A at
//                            (x +- 2, y) and (x, y +- 2), A the 2 x 2 mean: defocus removes
//                            exactly the fine texture this band holds, sensor noise mostly
//                            lies above it.
//
// Overall score, 0..100, the product of six factors in 0..1, each 1 where the figure is
// good enough for matching and falling linearly to 0 where it is useless:
//   usable area     (usable - 40) / 40          full at 80 %, nothing at 40 %
//   sharpness       sharpness / 100
//   margin adequacy margin / 100
//   dilation        1 within 30..50 %, falling to 0 at 10 % and at 80 %: a pupil far from its
//                   usual size stretches the iris texture away from how it is enrolled
//   iris radius     (R - 70) / 35               full at 105 pixels (210 across), nothing at 70
//   iris-pupil      contrast / 30               full from 30 % up
// and 255 in the record when the figures could not be measured (no pupil, no limbus).
#pragma once

#include <cstdint>

#include "talcore.h"

namespace capture {

inline constexpr uint8_t kQualityNotComputed = 255;
inline constexpr double kSharpnessKnee = 100;

struct IrisQuality {
  bool measured = false;  // false: no pupil, or no limbus on either side
  double usableArea = 0;
  double irisScleraContrast = 0;
  double irisPupilContrast = 0;
  double pupilCircularity = 0;
  double greyScaleBits = 0;
  double irisRadius = 0;
  double pupilDilation = 0;
  double concentricity = 0;
  double marginAdequacy = 0;
  double sharpness = 0;
  double irisX = 0, irisY = 0;  // iris centre in the picture, top-down
  uint8_t overall = kQualityNotComputed;
};

// The figures by name, for programs that list them all (JSON keys, and words with a unit for
// text).
struct QualityFigure {
  const char* key;
  const char* words;
  const char* unit;
  double IrisQuality::*value;
};

inline constexpr QualityFigure kQualityFigures[] = {
    {"usableArea", "usable area", "%", &IrisQuality::usableArea},
    {"irisScleraContrast", "iris-sclera contrast", "%", &IrisQuality::irisScleraContrast},
    {"irisPupilContrast", "iris-pupil contrast", "%", &IrisQuality::irisPupilContrast},
    {"pupilCircularity", "pupil circularity", "%", &IrisQuality::pupilCircularity},
    {"greyScaleBits", "grey-scale utilisation", "bits", &IrisQuality::greyScaleBits},
    {"irisRadius", "iris radius", "px", &IrisQuality::irisRadius},
    {"pupilDilation", "pupil dilation", "%", &IrisQuality::pupilDilation},
    {"concentricity", "concentricity", "%", &IrisQuality::concentricity},
    {"marginAdequacy", "margin adequacy", "%", &IrisQuality::marginAdequacy},
    {"sharpness", "sharpness", "%", &IrisQuality::sharpness},
};

// The figures of an 8-bit width x height picture (rows bottom-up, stride = width) whose pupil
// `eye` gives relative to the picture (PupilX, PupilY top-down, PupilRadius), as
// OcGetDualIrisImages leaves it for a cut picture.
IrisQuality MeasureIrisQuality(const uint8_t* picture, int32_t width, int32_t height,
                               const EyeResult& eye);

}  // namespace capture
