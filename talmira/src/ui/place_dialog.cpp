// Dialog placement through the session layer's rule.
#include "place_dialog.h"

#include <QScreen>
#include <QWidget>

#include "dialog_placement.h"

namespace talmira {

void PlaceDialogBeside(QWidget* dialog, const QWidget* mainWindow) {
  QScreen* screen = mainWindow->screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QRect frame = mainWindow->frameGeometry();
  dialog->adjustSize();
  const ScreenPoint at = PlaceBeside(
      {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()},
      dialog->width(), dialog->height(),
      {available.left(), available.top(), available.left() + available.width(),
       available.top() + available.height()});
  dialog->move(at.x, at.y);
}

}  // namespace talmira
