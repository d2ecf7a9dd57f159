// Frames to parts: the newest preview frame, its eyes' columns encoded straight from the
// library's bottom-up rows.
#include "device/preview_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "setup/camera_setup.h"
#include "stills/iris_pictures.h"

namespace sbi::device {

namespace {

// Produces a multipart body of JPEG frames from the iris camera for the HTTP side to pull. The
// constructor turns the eye marks on, sizes the buffers for one frame and starts the preview; Read
// then hands out part_ piece by piece and asks NextPart for another once it is used up. The first
// NextPart to return false makes Read call Finish, which gives the camera back, and put the
// closing boundary in part_ as the last thing sent.
constexpr size_t kPartHeaderBytes = 128;

}  // namespace

PreviewStream::PreviewStream(CameraHolder& holder, std::unique_lock<std::timed_mutex> use,
                             int32_t eyes, std::chrono::milliseconds timeout,
                             std::function<bool()> end, std::atomic<bool>& active)
    : holder_(holder),
      use_(std::move(use)),
      deadline_(std::chrono::steady_clock::now() + timeout),
      end_(std::move(end)),
      active_(active) {
  capture::ViewerSettings& settings = holder_.Settings();
  capture::CameraSettings& record = settings.Iris;
  record.Overlay = 1;  // the eye marks: where the library finds the eyes and how well
  holder_.Camera().SetControl(OC_CONTROL_OVERLAY, 1);
  const std::optional<capture::PictureSize> size =
      capture::ModeSize(record, capture::kPreviewFields);
  // NextPart can describe just these two layouts to the encoder: format 6 with one byte a pixel,
  // format 2 with three. A return here leaves started_ false, so Read sends nothing but the
  // closing boundary.
  if (!size || (record.PreviewFormat != 2 && record.PreviewFormat != 6) ||
      capture::MakePicture(preview_, size->width, size->height, record.PreviewFormat) != 0)
    return;
  // The subject's right eye is seen in the picture's left half.
  width_ = eyes == capture::kBothEyes ? size->width : size->width / 2;
  // In a picture 640 wide, the left eye alone gives left_ 320 and width_ 320; the right gives 0
  // and 320.
  left_ = eyes == capture::kLeftEyeBit ? size->width / 2 : 0;
  encoder_ = tjInitCompress();
  if (!encoder_) return;
  const int subsampling = record.PreviewFormat == 6 ? TJSAMP_GRAY : TJSAMP_420;
  // The worst-case size for this width and subsampling, which TJFLAG_NOREALLOC in NextPart relies
  // on.
  jpeg_.resize(tjBufSize(width_, size->height, subsampling));
  part_.reserve(kPartHeaderBytes + jpeg_.size() + 2);
  started_ = capture::StartPreview(holder_.Camera(), settings) == OC_SUCCESS;
}

PreviewStream::~PreviewStream() {
  if (encoder_) tjDestroy(encoder_);
  Finish();
}

// Read and the destructor both come here; a second unlock of use_ would throw, hence finished_.
// The camera is stopped and released while the lock is still held.
void PreviewStream::Finish() {
  if (finished_) return;
  finished_ = true;
  holder_.Camera().SetControl(OC_CONTROL_CAPTURE, 0);
  holder_.Release();
  use_.unlock();
  active_ = false;
}

long PreviewStream::Read(char* buffer, size_t room) {
  while (sent_ == part_.size()) {
    // Reached once part_ is fully sent, so the closing boundary leaves before kEnd.
    if (closed_) return kEnd;
    if (!NextPart()) {
      Finish();
      char closing[64];
      const int length = std::snprintf(closing, sizeof closing, "--%s--\r\n", kStreamBoundary);
      part_.assign(closing, closing + length);
      closed_ = true;
    }
    sent_ = 0;
  }
  const size_t bytes = std::min(room, part_.size() - sent_);
  std::memcpy(buffer, part_.data() + sent_, bytes);
  sent_ += bytes;
  return static_cast<long>(bytes);
}

bool PreviewStream::NextPart() {
  if (!started_ || end_() || std::chrono::steady_clock::now() >= deadline_) return false;
  uint32_t bytes = 0;
  if (holder_.Camera().GetImage(preview_.Bits(), preview_.BitsSize(), &bytes) != OC_SUCCESS)
    return false;
  const bool grey = preview_.format == 6;
  const int pixelBytes = grey ? 1 : 3;
  unsigned char* jpeg = jpeg_.data();
  unsigned long jpegBytes = jpeg_.size();
  // Starts at column left_ but steps by the full row, which skips the other eye: for the left eye
  // in 640 BGR columns, 960 bytes in with a pitch of 1920.
  if (tjCompress2(encoder_, preview_.Bits() + static_cast<size_t>(left_) * pixelBytes, width_,
                  preview_.width * pixelBytes, preview_.height, grey ? TJPF_GRAY : TJPF_BGR, &jpeg,
                  &jpegBytes, grey ? TJSAMP_GRAY : TJSAMP_420, kStreamJpegQuality,
                  TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0)
    return false;
  char header[kPartHeaderBytes];
  const int length = std::snprintf(
      header, sizeof header, "--%s\r\nContent-Type: image/jpeg\r\nContent-Length: %lu\r\n\r\n",
      kStreamBoundary, jpegBytes);
  part_.assign(header, header + length);
  part_.insert(part_.end(), jpeg, jpeg + jpegBytes);
  part_.push_back('\r');
  part_.push_back('\n');
  return true;
}

}  // namespace sbi::device
