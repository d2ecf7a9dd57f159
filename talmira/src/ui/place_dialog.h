// Opens a settings dialog beside the main window, on the available area of its screen.
#pragma once

class QWidget;

namespace talmira {

void PlaceDialogBeside(QWidget* dialog, const QWidget* mainWindow);

}  // namespace talmira
