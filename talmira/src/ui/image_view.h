// The scrolling image window: shows the session's current picture upright and unscaled from
// its bottom-up rows, without copying them, or "Waiting for Camera..." while no camera is open.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include "stills/picture.h"

namespace talmira {

class ImageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ImageView(QWidget* parent = nullptr);

  // A new picture (null: nothing to draw); scrolls back to the origin.
  void SetPicture(const capture::Picture* picture);
  // The picture's bits changed.
  void PictureChanged();
  // No camera: only the waiting text, no scroll range.
  void ShowNoCamera();
  QSize PictureSize() const { return image_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollRanges();

  QImage image_;  // wraps the picture's bits
  bool waiting_ = true;
};

}  // namespace talmira
