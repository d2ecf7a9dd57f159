// Opens a settings dialog beside the main window, on the available area of its screen: at its
// whole size where there is room, else as large as the area allows (its controls then scroll).
#pragma once

class QWidget;

namespace talmira {

void PlaceDialogBeside(QWidget* dialog, const QWidget* mainWindow);

}  // namespace talmira
