// The up-down number edit.
#include "step_edit.h"

namespace talmira {

// Keeps no number itself: a step goes to onStep as a direction, whatever its count, and typed text
// must be plain digits.
StepEdit::StepEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setKeyboardTracking(true);
  setAccelerated(false);
}

void StepEdit::stepBy(int steps) {
  if (steps != 0 && onStep) onStep(steps > 0);
}

QValidator::State StepEdit::validate(QString& input, int& /*position*/) const {
  // isDigit also accepts digits of other scripts; the comparison with '9' refuses them.
  for (QChar c : input)
    if (!c.isDigit() || c.unicode() > '9') return QValidator::Invalid;
  return input.isEmpty() ? QValidator::Intermediate : QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled StepEdit::stepEnabled() const {
  return isEnabled() ? (StepUpEnabled | StepDownEnabled) : StepNone;
}

}  // namespace talmira
