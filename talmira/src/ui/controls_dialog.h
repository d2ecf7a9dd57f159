// The Controls dialog: a slider row per camera value, the AGC, LED, flash, acquisition and
// capture groups, the option boxes, and the capture button. It shows what its editor keeps and
// forwards every move, click and the once-a-second refresh to it.
#pragma once

#include <array>

#include <QDialog>
#include <QTimer>

#include "controls_editor.h"

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace talmira {

class ControlsDialog : public QDialog {
  Q_OBJECT

 public:
  // `editor` has been opened on the active record.
  ControlsDialog(ControlsEditor& editor, QWidget* parent = nullptr);

  // Escape, like the Cancel button: the record as it was at opening.
  void reject() override;

 protected:
  // The close box keeps the changes, like OK.
  void closeEvent(QCloseEvent* event) override;

 private:
  struct SliderWidgets {
    QLabel* label;
    QSlider* slider;
    QLineEdit* edit;
  };
  QLayout* BuildSliders();
  QLayout* BuildGroups();
  QLayout* BuildOptions();
  QLayout* BuildButtons();
  QCheckBox* MakeBox(Box box);
  QRadioButton* MakeRadio(const RadioRow& row, QWidget* parent);
  void Sync();
  void Cancel();

  ControlsEditor& editor_;
  std::array<SliderWidgets, static_cast<int>(Slider::kCount)> sliders_{};
  std::array<QCheckBox*, static_cast<int>(Box::kCount)> boxes_{};
  std::array<QRadioButton*, 4> agc_{};
  std::array<QRadioButton*, 3> flashMode_{};
  std::array<QRadioButton*, 4> autoAcquire_{};
  QGroupBox* autoAcquireGroup_ = nullptr;
  QGroupBox* dualIrisGroup_ = nullptr;
  QPushButton* capture_ = nullptr;
  QTimer timer_;
};

}  // namespace talmira
