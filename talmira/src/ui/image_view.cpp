// Image window. The library writes rows bottom-up; the painter flips them while drawing, so
// the bits are shown where the library wrote them.
#include "image_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "app_strings.h"

namespace talmira {

using capture::BytesPerPixel;
using capture::Picture;

namespace {

QImage::Format DisplayFormat(int32_t format) {
  switch (format) {
    case 2:
      return QImage::Format_BGR888;
    case 4:
      return QImage::Format_RGB16;
    case 6:
      return QImage::Format_Grayscale8;
    default:
      return QImage::Format_Invalid;
  }
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("ImageWindow");
  setFrameShape(QFrame::NoFrame);
  viewport()->setCursor(Qt::CrossCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::NoFocus);
}

void ImageView::SetPicture(const Picture* picture) {
  waiting_ = false;
  image_ = QImage();
  if (picture && picture->Present()) {
    // The const picture is only read: QImage's const constructor keeps it that way.
    image_ = QImage(static_cast<const uchar*>(picture->bits.data()), picture->width,
                    picture->height, picture->width * BytesPerPixel(picture->format),
                    DisplayFormat(picture->format));
  }
  UpdateScrollRanges();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void ImageView::PictureChanged() {
  viewport()->update(QRect(QPoint(0, 0), image_.size()));
}

void ImageView::ShowNoCamera() {
  waiting_ = true;
  image_ = QImage();
  UpdateScrollRanges();
  viewport()->update();
}

void ImageView::UpdateScrollRanges() {
  // The area the picture gets once the bars it needs are in place: a bar is needed only when
  // the picture does not fit without it.
  const QSize whole = maximumViewportSize();
  const int barWidth = verticalScrollBar()->sizeHint().width();
  const int barHeight = horizontalScrollBar()->sizeHint().height();
  bool across = image_.width() > whole.width();
  bool down = image_.height() > whole.height();
  if (across && !down) down = image_.height() > whole.height() - barHeight;
  if (down && !across) across = image_.width() > whole.width() - barWidth;
  const QSize area(whole.width() - (down ? barWidth : 0), whole.height() - (across ? barHeight : 0));
  horizontalScrollBar()->setRange(0, across ? image_.width() - area.width() : 0);
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setRange(0, down ? image_.height() - area.height() : 0);
  verticalScrollBar()->setPageStep(area.height());
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
}

void ImageView::scrollContentsBy(int, int) { viewport()->update(); }

void ImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QColor background = viewport()->palette().color(QPalette::Base);
  if (waiting_ || image_.isNull()) {
    painter.fillRect(event->rect(), background);
    if (!waiting_) return;
    painter.setPen(viewport()->palette().color(QPalette::Text));
    painter.drawText(QRect(10, 10, viewport()->width(), viewport()->height()),
                     Qt::AlignLeft | Qt::AlignTop, kWaitingForCamera);
    return;
  }
  const int x = horizontalScrollBar()->value();
  const int y = verticalScrollBar()->value();
  // Only the part of the window the picture leaves uncovered gets the background.
  for (const QRect& rect : event->region().subtracted(QRect(-x, -y, image_.width(),
                                                            image_.height())))
    painter.fillRect(rect, background);
  painter.translate(-x, image_.height() - y);
  painter.scale(1, -1);
  painter.drawImage(0, 0, image_);
}

}  // namespace talmira
