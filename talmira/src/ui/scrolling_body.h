// The controls of a settings dialog in a scroll area that asks for their whole size: the dialog
// opens complete where the screen has room, and where it has not (PlaceDialogBeside keeps it on
// the available area) the controls scroll while the buttons below them stay in view.
#pragma once

#include <QLayout>
#include <QScrollArea>

namespace talmira {

// `controls` laid out in a frameless scroll area made a child of `dialog`, ready to go into the
// dialog's layout above its buttons.
QScrollArea* ScrollingBody(QLayout* controls, QWidget* dialog);

}  // namespace talmira
