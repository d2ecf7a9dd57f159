// Whether a person can reach every control of an open dialog: the dialog on its screen's
// available area, its push buttons in view as it opens, every other control in view once its
// scroll area (if any) has scrolled to it.
#pragma once

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QtTest>

namespace talmira::testing {

// The first control of `dialog` a person cannot reach, named; empty when there is none.
inline QString UnreachableControl(QWidget* dialog) {
  const QRect available = dialog->screen()->availableGeometry();
  if (!available.contains(dialog->frameGeometry()))
    return QString("the dialog itself (%1x%2 on %3x%4)")
        .arg(dialog->frameGeometry().width())
        .arg(dialog->frameGeometry().height())
        .arg(available.width())
        .arg(available.height());
  const auto shown = [](QWidget* w) { return w->visibleRegion().boundingRect() == w->rect(); };
  for (QPushButton* button :
       dialog->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (button->isVisibleTo(dialog) && !shown(button))
      return "button " + button->objectName() + " before scrolling";
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w);
    if (!control || !w->isVisibleTo(dialog) || qobject_cast<QScrollBar*>(w)) continue;
    for (QWidget* up = w->parentWidget(); up && up != dialog; up = up->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(w, 0, 0);
    if (!shown(w)) return w->metaObject()->className() + QString(" ") + w->objectName();
  }
  return {};
}

}  // namespace talmira::testing
