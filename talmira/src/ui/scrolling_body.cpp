// Scrolling dialog bodies.
#include "scrolling_body.h"

namespace talmira {

namespace {

// A scroll area's own size hint is a fixed guess; this one asks for its controls' whole size.
class WholeSizeScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
  }
};

}  // namespace

QScrollArea* ScrollingBody(QLayout* controls, QWidget* dialog) {
  auto* body = new QWidget;
  controls->setContentsMargins(0, 0, 0, 0);
  body->setLayout(controls);
  auto* area = new WholeSizeScrollArea(dialog);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(body);
  return area;
}

}  // namespace talmira
