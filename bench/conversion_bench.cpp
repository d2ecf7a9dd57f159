// Every image path of the library against its anchor, each measured side by side with the
// anchor's best path to the same result (see ratio_table.h for how):
// - YUYV to bottom-up BGR24 and RGB565 against libyuv through ARGB, in strips of rows held in a
//   reused buffer, so that the intermediate stays in the cache, at the strip height that suits
//   libyuv best; BGRX32 against libyuv's YUY2ToARGB;
// - YUYV to Gray8 against libyuv's YUY2ToY and against a plain copy of the frame;
// - 24-bit colour with streaming stores against the same through the cache;
// - the quarter turn against libyuv's RotatePlane;
// - the JPEG decoder against libjpeg-turbo's raw integer-transform decode, each band of eight
//   rows packed to YUYV by libyuv while it is in the cache;
// - OcDecompressMjpg to BGR24 against tjDecompress2 to bottom-up BGR with its merged
//   (non-interpolating) upsampling, the same chroma rule as ours.
// libyuv and libjpeg-turbo use other colour matrices; the work, not the figures, is the same.
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "camera_jpeg.h"
#include "device/device_state.h"
#include "image/jpeg_decoder.h"
#include "image/mjpeg_decompress.h"
#include "image/pixel_convert.h"
#include "image/rotation.h"
#include "ratio_table.h"
#include "talcore.h"

namespace {

using camerajpeg::Bytes;

struct Size {
  int width, height;
};

constexpr Size kConversionSizes[] = {{2560, 1920}, {2560, 720}, {640, 180}};
constexpr Size kJpegSizes[] = {{2560, 1920}, {640, 480}};

// The strip heights libyuv is tried with before a colour case: the anchor runs with whichever
// is fastest on this machine at that frame size.
constexpr int kStripRows[] = {8, 16, 32, 64, 128};

std::string Name(const char* what, Size s, const char* anchor) {
  return std::string(what) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
         " / " + anchor;
}

Bytes YuyvFrame(Size s) {
  Bytes frame(size_t(s.width) * s.height * 2);
  uint32_t noise = 1;
  for (size_t i = 0; i < frame.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    frame[i] = static_cast<uint8_t>((i / 7) + (noise >> 28));
  }
  return frame;
}

using LibyuvFromArgb = int (*)(const uint8_t*, int, uint8_t*, int, int, int);

// YUYV to a bottom-up picture through ARGB strips: each strip's rows land, flipped, in the
// destination rows they belong to. With no packing step the ARGB picture is the result itself.
void LibyuvViaArgbStrips(const uint8_t* source, uint8_t* argb, int stripRows, uint8_t* destination,
                         Size s, int bytesPerPixel, LibyuvFromArgb fromArgb) {
  const int width = s.width;
  if (!fromArgb) {
    libyuv::YUY2ToARGB(source, width * 2, destination, width * 4, width, -s.height);
    return;
  }
  for (int top = 0; top < s.height; top += stripRows) {
    const int rows = std::min(stripRows, s.height - top);
    libyuv::YUY2ToARGB(source + size_t(top) * width * 2, width * 2, argb, width * 4, width, rows);
    fromArgb(argb, width * 4, destination + size_t(s.height - top - rows) * width * bytesPerPixel,
             width * bytesPerPixel, width, -rows);
  }
}

int FastestStripRows(const uint8_t* source, uint8_t* argb, uint8_t* destination, Size s,
                     int bytesPerPixel, LibyuvFromArgb fromArgb) {
  int fastest = kStripRows[0];
  double fastestSeconds = 1e9;
  for (int rows : kStripRows) {
    auto run = [&] {
      LibyuvViaArgbStrips(source, argb, rows, destination, s, bytesPerPixel, fromArgb);
    };
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) times.push_back(ratio::SecondsPerCall(run, 1));
    if (ratio::Median(times) < fastestSeconds) {
      fastestSeconds = ratio::Median(times);
      fastest = rows;
    }
  }
  return fastest;
}

void AddColourCase(const char* what, const char* goal, talcore::YuyvTarget target,
                   LibyuvFromArgb fromArgb) {
  for (Size s : kConversionSizes) {
    const char* anchor = fromArgb ? "libyuv via ARGB strips" : "libyuv YUY2ToARGB";
    ratio::Add(Name(what, s, anchor), goal, [=] {
      const int bytes = talcore::BytesPerPixel(target);
      auto source = std::make_shared<Bytes>(YuyvFrame(s));
      auto ours = std::make_shared<Bytes>(size_t(s.width) * s.height * bytes);
      auto theirs = std::make_shared<Bytes>(ours->size());
      auto strip =
          std::make_shared<Bytes>(size_t(s.width) * 4 * kStripRows[std::size(kStripRows) - 1]);
      const int stripRows = fromArgb ? FastestStripRows(source->data(), strip->data(),
                                                        theirs->data(), s, bytes, fromArgb)
                                     : 0;
      return std::pair{[=] {
                         talcore::ConvertYuyvPicture(target, ours->data(), s.width, s.height,
                                                     source->data());
                       },
                       [=] {
                         LibyuvViaArgbStrips(source->data(), strip->data(), stripRows,
                                             theirs->data(), s, bytes, fromArgb);
                       }};
    });
  }
}

// Ours is the bottom-up picture; `topDown` writes the same rows in the source's order instead,
// which is not a picture of the library's but shows what the reversed row order costs.
void AddGrayCase(Size s, bool againstCopy, bool topDown) {
  const char* what = topDown ? "Gray8 top-down (the cost of the flip)" : "Gray8";
  const char* anchor = againstCopy ? "memcpy of the frame" : "libyuv YUY2ToY";
  ratio::Add(Name(what, s, anchor), againstCopy && !topDown ? "<= 1.10" : "", [=] {
    auto source = std::make_shared<Bytes>(YuyvFrame(s));
    auto ours = std::make_shared<Bytes>(size_t(s.width) * s.height);
    auto theirs = std::make_shared<Bytes>(againstCopy ? source->size() : ours->size());
    return std::pair{
        [=] {
          if (topDown) {
            talcore::ConvertYuyvRows(talcore::YuyvTarget::Gray8, source->data(), s.width * 2,
                                     ours->data(), s.width, s.width, s.height);
          } else {
            talcore::ConvertYuyvToGray8(ours->data(), s.width, s.height, source->data());
          }
        },
        [=] {
          if (againstCopy) {
            std::memcpy(theirs->data(), source->data(), source->size());
          } else {
            libyuv::YUY2ToY(source->data(), s.width * 2, theirs->data(), s.width, s.width,
                            -s.height);
          }
        }};
  });
}

void AddGrayCases() {
  for (Size s : kConversionSizes) {
    AddGrayCase(s, true, false);
    AddGrayCase(s, false, false);
  }
  AddGrayCase({640, 180}, true, true);
}

// The store kind the library picks by picture size, measured where it has a choice (24-bit
// colour on AVX-512): streaming stores against stores through the cache, the same kernel
// otherwise (below 1: streaming is faster). kStreamingPictureBytes lies between the sizes.
void AddStoreCases() {
  if (talcore::HostSimdLevel() != talcore::SimdLevel::Avx512) return;
  constexpr auto kTarget = talcore::YuyvTarget::Bgr24;
  for (Size s : {Size{2560, 1920}, Size{2560, 1440}, Size{2560, 1200}, Size{2560, 720}}) {
    ratio::Add(Name("BGR24 streaming stores", s, "cached stores"), "", [=] {
      auto source = std::make_shared<Bytes>(YuyvFrame(s));
      auto streamed =
          std::make_shared<Bytes>(size_t(s.width) * s.height * talcore::BytesPerPixel(kTarget));
      auto cached = std::make_shared<Bytes>(streamed->size());
      auto convert = [=](talcore::YuyvStores stores, Bytes* out) {
        talcore::ConvertYuyv(kTarget, talcore::SimdLevel::Avx512, stores, out->data(), s.width,
                             s.height, source->data());
      };
      return std::pair{[=] { convert(talcore::YuyvStores::Streaming, streamed.get()); },
                       [=] { convert(talcore::YuyvStores::Cached, cached.get()); }};
    });
  }
}

void AddRotationCases() {
  for (Size s : {Size{2560, 1920}, Size{640, 180}}) {
    ratio::Add(Name("Rotate90 Gray8", s, "libyuv RotatePlane"), "", [s] {
      // The converted picture before the turn: width rows of height pixels.
      auto source = std::make_shared<Bytes>(size_t(s.width) * s.height);
      for (size_t i = 0; i < source->size(); ++i) (*source)[i] = static_cast<uint8_t>(i * 7);
      auto ours = std::make_shared<Bytes>(source->size());
      auto theirs = std::make_shared<Bytes>(source->size());
      return std::pair{
          [=] { talcore::RotatePixels(source->data(), ours->data(), s.width, s.height, 1, 90); },
          [=] {
            libyuv::RotatePlane(source->data(), s.height, theirs->data(), s.width, s.height,
                                s.width, libyuv::kRotate90);
          }};
    });
  }
}

struct DecoderDeleter {
  void operator()(talcore::JpegDecoder* d) const { talcore::DestroyJpegDecoder(d); }
};

// libjpeg-turbo's raw decode with the integer transform, each band of eight rows packed into
// the YUYV picture as soon as it is decoded.
class LibjpegTurboRawToYuyv {
 public:
  LibjpegTurboRawToYuyv(Size s, const Bytes& stream) : size_(s), stream_(stream) {
    info_.err = jpeg_std_error(&errors_);
    jpeg_create_decompress(&info_);
    const int paddedWidth = (s.width + 15) / 16 * 16;
    const int planeWidth[3] = {paddedWidth, paddedWidth / 2, paddedWidth / 2};
    for (int c = 0; c < 3; ++c) {
      planes_[c].resize(size_t(planeWidth[c]) * 8);
      for (int r = 0; r < 8; ++r) rows_[c][r] = &planes_[c][size_t(r) * planeWidth[c]];
    }
    stride_[0] = planeWidth[0];
    stride_[1] = planeWidth[1];
  }
  ~LibjpegTurboRawToYuyv() { jpeg_destroy_decompress(&info_); }

  void operator()(uint8_t* picture) {
    jpeg_mem_src(&info_, stream_.data(), static_cast<unsigned long>(stream_.size()));
    jpeg_read_header(&info_, TRUE);
    info_.raw_data_out = TRUE;
    info_.do_fancy_upsampling = FALSE;
    info_.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info_);
    while (info_.output_scanline < info_.output_height) {
      const int top = static_cast<int>(info_.output_scanline);
      JSAMPARRAY arrays[3] = {rows_[0], rows_[1], rows_[2]};
      const int rows = static_cast<int>(jpeg_read_raw_data(&info_, arrays, 8));
      libyuv::I422ToYUY2(planes_[0].data(), stride_[0], planes_[1].data(), stride_[1],
                         planes_[2].data(), stride_[1], picture + size_t(top) * size_.width * 2,
                         size_.width * 2, size_.width, rows);
    }
    jpeg_finish_decompress(&info_);
  }

 private:
  Size size_;
  const Bytes& stream_;
  jpeg_decompress_struct info_{};
  jpeg_error_mgr errors_{};
  Bytes planes_[3];
  JSAMPROW rows_[3][8];
  int stride_[2];
};

// Every JPEG case runs on the camera's frames at its two qualities, each at three levels of
// detail; a case's name carries the stream's bits per pixel.
struct JpegPicture {
  const camerajpeg::Detail* detail;
  int quality;
};
constexpr JpegPicture kJpegPictures[] = {
    {&camerajpeg::kSmooth, 75}, {&camerajpeg::kTextured, 75}, {&camerajpeg::kBusy, 75},
    {&camerajpeg::kSmooth, 95}, {&camerajpeg::kTextured, 95}, {&camerajpeg::kBusy, 95},
};

std::string JpegName(const char* what, Size s, const JpegPicture& p, const char* anchor) {
  const camerajpeg::Streams& streams =
      camerajpeg::StreamsFor(s.width, s.height, *p.detail, p.quality);
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "q%d %s %.2f bpp: %s", p.quality, p.detail->name,
                streams.bitsPerPixel, what);
  return Name(prefix, s, anchor);
}

void AddJpegCases() {
  for (Size s : kJpegSizes) {
    for (const JpegPicture& p : kJpegPictures) {
      const std::string name = JpegName("JPEG -> YUYV", s, p, "libjpeg-turbo raw islow + pack");
      ratio::Add(name, "<= 0.65", [s, p] {
        const camerajpeg::Streams& streams =
            camerajpeg::StreamsFor(s.width, s.height, *p.detail, p.quality);
        auto decoder =
            std::shared_ptr<talcore::JpegDecoder>(talcore::CreateJpegDecoder(), DecoderDeleter{});
        auto ours = std::make_shared<Bytes>(size_t(s.width) * s.height * 2);
        auto theirs = std::make_shared<Bytes>(ours->size());
        auto libjpeg = std::make_shared<LibjpegTurboRawToYuyv>(s, streams.withTables);
        return std::pair{[=, &streams] {
                           int32_t w = 0, h = 0;
                           talcore::ParseJpegHeaders(decoder.get(), streams.camera.data(),
                                                     static_cast<int32_t>(streams.camera.size()),
                                                     &w, &h);
                           talcore::DecodeJpegImage(decoder.get(), ours->data());
                         },
                         [=] { (*libjpeg)(theirs->data()); }};
      });
    }
  }
}

// A device record of its own with a decoder and its lock, as OcOpen leaves them.
struct DecoderDevice {
  DecoderDevice() {
    talcore::ResetDeviceState(state);
    state.Jpeg = talcore::CreateJpegDecoder();
    state.JpegReady = 1;
    state.JpegLock = &lock;
  }
  ~DecoderDevice() { talcore::DestroyJpegDecoder(state.Jpeg); }
  std::timed_mutex lock;
  talcore::DeviceState state;
};

void AddMjpegCases() {
  for (Size s : kJpegSizes) {
    for (const JpegPicture& p : kJpegPictures) {
      const std::string name =
          JpegName("OcDecompressMjpg -> BGR24", s, p, "tjDecompress2 bottom-up BGR");
      ratio::Add(name, "<= 0.70", [s, p] {
        const camerajpeg::Streams& streams =
            camerajpeg::StreamsFor(s.width, s.height, *p.detail, p.quality);
        auto device = std::make_shared<DecoderDevice>();
        auto turbo = std::shared_ptr<void>(tjInitDecompress(), tjDestroy);
        auto ours = std::make_shared<Bytes>(size_t(s.width) * s.height * 3);
        auto theirs = std::make_shared<Bytes>(ours->size());
        return std::pair{
            [=, &streams] {
              talcore::DecompressMjpg(device->state, ours->data(),
                                      static_cast<int32_t>(ours->size()), streams.camera.data(),
                                      static_cast<int32_t>(streams.camera.size()), OC_FORMAT_RGB24);
            },
            [=, &streams] {
              tjDecompress2(turbo.get(), streams.withTables.data(),
                            static_cast<unsigned long>(streams.withTables.size()), theirs->data(),
                            s.width, 0, s.height, TJPF_BGR, TJFLAG_BOTTOMUP | TJFLAG_FASTUPSAMPLE);
            }};
      });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  AddColourCase("YUYV -> BGR24 bottom-up", "<= 0.55", talcore::YuyvTarget::Bgr24,
                libyuv::ARGBToRGB24);
  AddColourCase("YUYV -> RGB565 bottom-up", "hold (0.41)", talcore::YuyvTarget::Rgb565,
                libyuv::ARGBToRGB565);
  AddGrayCases();
  AddStoreCases();
  AddJpegCases();
  AddMjpegCases();
  AddColourCase("YUYV -> BGRX32 bottom-up", "", talcore::YuyvTarget::Bgrx32, nullptr);
  AddRotationCases();
  return ratio::Main(argc, argv);
}
