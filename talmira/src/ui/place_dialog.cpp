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
  // The dialog's frame does not exist before it is shown; the main window's decoration stands
  // in for it.
  const QSize decoration = frame.size() - mainWindow->size();
  const QSize outer = dialog->size() + decoration;
  const ScreenPoint at = PlaceBeside(
      {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()},
      outer.width(), outer.height(),
      {available.left(), available.top(), available.left() + available.width(),
       available.top() + available.height()});
  dialog->move(at.x, at.y);
}

}  // namespace talmira
