// Dialog placement through the session layer's rule.
#include "place_dialog.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "dialog_placement.h"

namespace talmira {

void PlaceDialogBeside(QWidget* dialog, const QWidget* mainWindow) {
  QScreen* screen = mainWindow->screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QRect frame = mainWindow->frameGeometry();
  // The dialog's frame does not exist before it is shown; the main window's decoration stands
  // in for it.
  const QSize decoration = frame.size() - mainWindow->size();
  const QSize room = available.size() - decoration;
  QSize wanted = dialog->sizeHint();
  // Cut to the screen's height, the controls scroll, and their scroll bar needs room beside them.
  if (wanted.height() > room.height())
    wanted.rwidth() += dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  dialog->resize(wanted.boundedTo(room).expandedTo(dialog->minimumSizeHint()));
  const QSize outer = dialog->size() + decoration;
  const ScreenPoint at = PlaceBeside(
      {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()},
      outer.width(), outer.height(),
      {available.left(), available.top(), available.left() + available.width(),
       available.top() + available.height()});
  dialog->move(at.x, at.y);
}

}  // namespace talmira
