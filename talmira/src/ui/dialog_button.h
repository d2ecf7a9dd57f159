// A dialog's push button carrying its resource id; only OK is the default button, so Enter
// in an edit never presses another.
#pragma once

#include <QPushButton>
#include <QString>

namespace talmira {

QPushButton* MakeDialogButton(const QString& text, const char* id, QWidget* parent,
                              bool isDefault = false);

}  // namespace talmira
