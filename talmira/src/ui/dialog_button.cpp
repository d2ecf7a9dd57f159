// Dialog push buttons.
#include "dialog_button.h"

namespace talmira {

// Makes a named push button, clearing the auto-default flag Qt gives buttons in dialogs unless it
// is to be the default.
QPushButton* MakeDialogButton(const QString& text, const char* id, QWidget* parent,
                              bool isDefault) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(id);
  if (isDefault)
    button->setDefault(true);
  else
    button->setAutoDefault(false);
  return button;
}

}  // namespace talmira
