// Iris picture requests and files.
#include "stills/iris_pictures.h"

#include "files/still_files.h"

namespace capture {

namespace {

// Fills in the request for cutting eyes out of a strip and saves a cut eye as a BMP; as the eye
// size is fixed, one shared information block serves every save.
const BitmapInfo kIrisInfo = MakeBitmapInfo(kIrisWidth, kIrisHeight, OC_FORMAT_RGB8);

}  // namespace

DualIrisRequest MakeIrisRequest(Picture& strip, uint8_t* rightIris, uint8_t* leftIris) {
  DualIrisRequest request{};
  request.Size = sizeof request;
  // The request holds bare pointers to the strip and the eye buffers, so these must outlive its
  // use.
  request.Image = strip.Bits();
  request.Width = strip.width;
  request.Height = strip.height;
  request.IrisWidth = kIrisWidth;
  request.IrisHeight = kIrisHeight;
  request.RightIrisBuffer = rightIris;
  request.LeftIrisBuffer = leftIris;
  return request;
}

SavedFile SaveIrisPicture(Camera& camera, const std::string& path, const uint8_t* image) {
  SavedFile file{path, 0};
  // A grey row of 640 bytes is already a multiple of 4, so the rows need no padding.
  file.status = camera.SaveBmp(ToUtf16(file.path).c_str(), image,
                               static_cast<uint32_t>(kIrisWidth) * kIrisHeight, kIrisInfo.data(),
                               kBitmapInfoBytes);
  return file;
}

}  // namespace capture
