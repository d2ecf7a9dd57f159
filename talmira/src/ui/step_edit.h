// A number edit with up-down arrows whose steps the dialog decides: the arrows and the Up and
// Down keys only report a direction, and the edit takes digits only. The spin box carries
// the up-down control's id, its line edit the edit's id.
#pragma once

#include <functional>

#include <QAbstractSpinBox>
#include <QLineEdit>

namespace talmira {

class StepEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit StepEdit(QWidget* parent = nullptr);

  QLineEdit* Edit() const { return lineEdit(); }
  // Called with true for up, false for down.
  std::function<void(bool)> onStep;

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& position) const override;

 protected:
  StepEnabled stepEnabled() const override;
};

}  // namespace talmira
