// Speed of the YUYV conversions and the quarter turn at the preview, strip and still sizes,
// with libyuv's nearest routines on the same frames as the yardstick (bottom-up output for
// both: libyuv is given a negative height).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/pixel_convert.h"
#include "image/rotation.h"

#ifdef HAVE_LIBYUV
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#endif

namespace {

std::vector<uint8_t> Frame(int width, int height) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 2);
  uint32_t noise = 1;
  for (size_t i = 0; i < frame.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    frame[i] = static_cast<uint8_t>((i / 7) + (noise >> 28));
  }
  return frame;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 180})->Args({2560, 720})->Args({2560, 1920});
}

void Count(benchmark::State& state, int width, int height) {
  state.SetItemsProcessed(state.iterations() * width * height);
  state.SetBytesProcessed(state.iterations() * width * height * 2);
}

template <talcore::YuyvTarget kTarget>
void BM_Ours(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const auto source = Frame(width, height);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * talcore::BytesPerPixel(kTarget));
  const talcore::SimdLevel level = talcore::HostSimdLevel();
  for (auto _ : state) {
    talcore::ConvertYuyv(kTarget, level, out.data(), width, height, source.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Count(state, width, height);
}
BENCHMARK(BM_Ours<talcore::YuyvTarget::Bgr24>)->Name("Bgr24/ours")->Apply(Sizes);
BENCHMARK(BM_Ours<talcore::YuyvTarget::Rgb565>)->Name("Rgb565/ours")->Apply(Sizes);
BENCHMARK(BM_Ours<talcore::YuyvTarget::Gray8>)->Name("Gray8/ours")->Apply(Sizes);
BENCHMARK(BM_Ours<talcore::YuyvTarget::Bgrx32>)->Name("Bgrx32/ours")->Apply(Sizes);

void BM_OursRotate(benchmark::State& state) {
  // The converted picture before the turn: width rows of height pixels.
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int bytes = static_cast<int>(state.range(2));
  const auto source = Frame(width, height * bytes);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * bytes);
  for (auto _ : state) {
    talcore::RotatePixels(source.data(), out.data(), width, height, bytes, 90);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_OursRotate)
    ->Name("Rotate90/ours")
    ->ArgsProduct({{640}, {180}, {1, 2, 3}})
    ->ArgsProduct({{2560}, {720, 1920}, {1, 2, 3}});

#ifdef HAVE_LIBYUV

void BM_LibyuvArgb(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const auto source = Frame(width, height);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (auto _ : state) {
    libyuv::YUY2ToARGB(source.data(), width * 2, out.data(), width * 4, width, -height);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Count(state, width, height);
}
BENCHMARK(BM_LibyuvArgb)->Name("Bgrx32/libyuv_YUY2ToARGB")->Apply(Sizes);

// libyuv has no direct YUY2 to RGB24 or RGB565 routine: it goes through ARGB.
template <int kBytes>
void BM_LibyuvViaArgb(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const auto source = Frame(width, height);
  std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * kBytes);
  for (auto _ : state) {
    libyuv::YUY2ToARGB(source.data(), width * 2, argb.data(), width * 4, width, height);
    if constexpr (kBytes == 3) {
      libyuv::ARGBToRGB24(argb.data(), width * 4, out.data(), width * 3, width, -height);
    } else {
      libyuv::ARGBToRGB565(argb.data(), width * 4, out.data(), width * 2, width, -height);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Count(state, width, height);
}
BENCHMARK(BM_LibyuvViaArgb<3>)->Name("Bgr24/libyuv_YUY2ToARGB+ARGBToRGB24")->Apply(Sizes);
BENCHMARK(BM_LibyuvViaArgb<2>)->Name("Rgb565/libyuv_YUY2ToARGB+ARGBToRGB565")->Apply(Sizes);

void BM_LibyuvY(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const auto source = Frame(width, height);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  for (auto _ : state) {
    libyuv::YUY2ToY(source.data(), width * 2, out.data(), width, width, -height);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Count(state, width, height);
}
BENCHMARK(BM_LibyuvY)->Name("Gray8/libyuv_YUY2ToY")->Apply(Sizes);

void BM_LibyuvRotatePlane(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const auto source = Frame(width, height / 2);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  for (auto _ : state) {
    // Source: width rows of height pixels, as RotatePixels takes it.
    libyuv::RotatePlane(source.data(), height, out.data(), width, height, width, libyuv::kRotate90);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_LibyuvRotatePlane)
    ->Name("Rotate90/libyuv_RotatePlane")
    ->Args({640, 180, 1})
    ->Args({2560, 720, 1})
    ->Args({2560, 1920, 1});

#endif

}  // namespace
