// The About dialog: the program's name, version and copyright, and the camera's identity as
// start-up read it (the dialog does not talk to the camera).
#pragma once

#include <QDialog>

#include "setup/camera_setup.h"

namespace talmira {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  AboutDialog(const capture::CameraIdentity& identity, QWidget* parent = nullptr);
};

}  // namespace talmira
