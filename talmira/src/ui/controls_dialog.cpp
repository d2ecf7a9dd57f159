// Controls dialog widgets. Every control carries its resource id as its object name.
#include "controls_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "dialog_button.h"
#include "scrolling_body.h"

namespace talmira {

namespace {

// Shows the state of a ControlsEditor in widgets and passes the user's input back to it. The Build
// methods create the widgets and connect them. A slider move, a box or radio click, the capture
// button and the timer each call the editor first and then Sync, which copies the editor's whole
// state into the widgets, because one change may alter other controls. The widgets hold no state
// of their own that matters, and Sync blocks their signals so that its writes do not come back as
// input.
constexpr int kRefreshInterval = 1000;
constexpr int kSliderMinimumWidth = 300;

// Sets a radio group's check without any radio's signals: the chosen one, or none.
template <size_t N>
void CheckOnly(const std::array<QRadioButton*, N>& radios, int chosen) {
  for (size_t i = 0; i < N; ++i) {
    const QSignalBlocker block(radios[i]);
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is off
    // while the state is set. A chosen value of -1 matches no index and leaves the whole group
    // unchecked.
    radios[i]->setAutoExclusive(false);
    radios[i]->setChecked(static_cast<int>(i) == chosen);
    radios[i]->setAutoExclusive(true);
  }
}

}  // namespace

ControlsDialog::ControlsDialog(ControlsEditor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor) {
  setObjectName("129");
  setWindowTitle(editor_.Caption());
  auto* controls = new QVBoxLayout;
  controls->addLayout(BuildSliders());
  controls->addLayout(BuildGroups());
  controls->addLayout(BuildOptions());
  controls->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  // The buttons are laid out below the scrolling body, not in it, so they stay in reach when the
  // controls are scrolled.
  layout->addWidget(ScrollingBody(controls, this));
  layout->addLayout(BuildButtons());
  // Sync uses every slider, box, radio and group pointer, so it can run only after the Build
  // methods have filled them. Running it here also shows the values at once instead of after the
  // first timer interval.
  Sync();
  connect(&timer_, &QTimer::timeout, this, [this] {
    editor_.Tick();
    Sync();
  });
  timer_.start(kRefreshInterval);
}

QLayout* ControlsDialog::BuildSliders() {
  auto* grid = new QGridLayout;
  // Room for a sign and seven digits, plus 12 pixels for the edit's frame and margins.
  const int editWidth = fontMetrics().horizontalAdvance("-0000000") + 12;
  for (int i = 0; i < static_cast<int>(Slider::kCount); ++i) {
    const SliderRow& row = kSliderRows[i];
    SliderWidgets& w = sliders_[i];
    w.label = new QLabel(row.label, this);
    w.label->setObjectName(row.labelId);
    w.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    w.slider = new QSlider(Qt::Horizontal, this);
    w.slider->setObjectName(row.sliderId);
    w.slider->setTickPosition(QSlider::NoTicks);
    w.slider->setPageStep(1);
    w.slider->setMinimumWidth(kSliderMinimumWidth);
    w.edit = new QLineEdit(this);
    w.edit->setObjectName(row.editId);
    w.edit->setReadOnly(true);
    w.edit->setFixedWidth(editWidth);
    grid->addWidget(w.label, i, 0);
    grid->addWidget(w.slider, i, 1);
    grid->addWidget(w.edit, i, 2);
    const auto slider = static_cast<Slider>(i);
    // valueChanged reports drags, keys and wheel alike, but also changes made by the program,
    // which is why Sync has to block the slider's signals. The Sync here shows the position and
    // text the editor settled on, which need not be the position passed in.
    connect(w.slider, &QSlider::valueChanged, this, [this, slider](int position) {
      editor_.MoveSlider(slider, position);
      Sync();
    });
  }
  grid->setColumnStretch(1, 1);
  return grid;
}

// Creates the check box and files it in boxes_ under its enum value. Sync walks that array up to
// Box::kCount without a null check, so a new Box value needs a MakeBox call in one of the Build
// methods.
QCheckBox* ControlsDialog::MakeBox(Box box) {
  const BoxRow& row = kBoxRows[static_cast<int>(box)];
  auto* check = new QCheckBox(row.text, this);
  check->setObjectName(row.id);
  boxes_[static_cast<int>(box)] = check;
  // clicked comes from the user's action and not from setChecked, so it carries real input only.
  connect(check, &QCheckBox::clicked, this, [this, box](bool checked) {
    editor_.SetBox(box, checked);
    Sync();
  });
  return check;
}

// The parent matters: Qt makes radio buttons exclusive among those sharing a parent, so passing
// the group box keeps the AGC, flash and acquisition choices independent of each other.
QRadioButton* ControlsDialog::MakeRadio(const RadioRow& row, QWidget* parent) {
  auto* radio = new QRadioButton(row.text, parent);
  radio->setObjectName(row.id);
  return radio;
}

QLayout* ControlsDialog::BuildGroups() {
  auto* row = new QHBoxLayout;
  auto group = [&](const char* title, const char* id) {
    auto* box = new QGroupBox(title, this);
    if (id) box->setObjectName(id);
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignTop);
    row->addWidget(box);
    return std::make_pair(box, column);
  };

  auto [agcBox, agcColumn] = group("AGC Mode", nullptr);
  for (int i = 0; i < 4; ++i) {
    agc_[i] = MakeRadio(kAgcRadios[i], agcBox);
    agcColumn->addWidget(agc_[i]);
    // The index captured here is the same number CheckOnly later compares with AgcChoice, so the
    // order of kAgcRadios must agree with the editor's numbering.
    connect(agc_[i], &QRadioButton::clicked, this, [this, i] {
      editor_.ChooseAgc(i);
      Sync();
    });
  }
  auto [ledBox, ledColumn] = group("LED", nullptr);
  for (Box box : {Box::kLedAuto, Box::kLedRed, Box::kLedGreen, Box::kLedBlue})
    ledColumn->addWidget(MakeBox(box));
  auto [flashBox, flashColumn] = group("Flash Mode", nullptr);
  for (int i = 0; i < 3; ++i) {
    flashMode_[i] = MakeRadio(kFlashModeRadios[i], flashBox);
    flashColumn->addWidget(flashMode_[i]);
    connect(flashMode_[i], &QRadioButton::clicked, this, [this, i] {
      editor_.ChooseFlashMode(i);
      Sync();
    });
  }
  auto [acquireBox, acquireColumn] = group("Auto Acquire", "1107");
  // Kept because Sync enables or disables the whole group box, which takes the radios inside with
  // it.
  autoAcquireGroup_ = acquireBox;
  for (int i = 0; i < 4; ++i) {
    autoAcquire_[i] = MakeRadio(kAutoAcquireRadios[i], acquireBox);
    acquireColumn->addWidget(autoAcquire_[i]);
    connect(autoAcquire_[i], &QRadioButton::clicked, this, [this, i] {
      editor_.ChooseAutoAcquire(static_cast<AutoAcquireChoice>(i));
      Sync();
    });
  }
  auto [dualBox, dualColumn] = group("Dual Iris Capture", "1100");
  dualIrisGroup_ = dualBox;
  dualColumn->addWidget(MakeBox(Box::kSequenced));
  dualColumn->addWidget(MakeBox(Box::kCrossIllumination));
  return row;
}

QLayout* ControlsDialog::BuildOptions() {
  auto* row = new QHBoxLayout;
  auto* first = new QVBoxLayout;
  for (Box box : {Box::k60Hz, Box::kMirror, Box::kInvert, Box::kCompressedTx,
                  Box::kAutoWhiteBalance})
    first->addWidget(MakeBox(box));
  auto* second = new QVBoxLayout;
  for (Box box : {Box::kOverlay, Box::kDefectCorrection, Box::kAutoPlayAudio})
    second->addWidget(MakeBox(box));
  auto* play = new QPushButton("Play Audio", this);
  play->setObjectName("1081");
  // Buttons in a dialog are auto-default unless told otherwise; without this, Enter could start
  // the audio.
  play->setAutoDefault(false);
  connect(play, &QPushButton::clicked, this, [this] { editor_.PlayAudio(); });
  second->addWidget(play, 0, Qt::AlignHCenter);
  auto* third = new QVBoxLayout;
  third->addWidget(MakeBox(Box::kVivora));
  for (QVBoxLayout* column : {first, second, third}) {
    column->setAlignment(Qt::AlignTop);
    row->addLayout(column);
  }
  row->addStretch(1);
  return row;
}

QLayout* ControlsDialog::BuildButtons() {
  auto* row = new QHBoxLayout;
  // Created without a text; Sync sets the label from the editor, which can change it while the
  // dialog is open.
  capture_ = MakeDialogButton(QString(), "1092", this);
  connect(capture_, &QPushButton::clicked, this, [this] {
    editor_.CaptureButton();
    Sync();
  });
  auto* ok = MakeDialogButton("OK", "1", this, true);
  // There is nothing to apply on OK, since each change went to the editor when it was made.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = MakeDialogButton("Cancel", "2", this);
  connect(cancel, &QPushButton::clicked, this, &ControlsDialog::Cancel);
  row->addWidget(capture_);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

void ControlsDialog::Sync() {
  for (int i = 0; i < static_cast<int>(Slider::kCount); ++i) {
    const auto slider = static_cast<Slider>(i);
    const SliderView& view = editor_.View(slider);
    SliderWidgets& w = sliders_[i];
    {
      // A smaller range clamps the old position and would emit valueChanged: a slider at 50 given
      // a maximum of 30 would report a move to 30 that the user never made.
      const QSignalBlocker block(w.slider);
      // The range goes before the value, or the old maximum would cut the new position: from 0-10
      // to 0-100 at position 50, the slider would stop at 10.
      w.slider->setRange(0, view.maximum);
      w.slider->setValue(view.position);
    }
    w.edit->setText(QString::fromStdString(view.text));
    const bool enabled = editor_.Enabled(slider);
    for (QWidget* widget : {static_cast<QWidget*>(w.label), static_cast<QWidget*>(w.slider),
                            static_cast<QWidget*>(w.edit)})
      widget->setEnabled(enabled);
  }
  for (int i = 0; i < static_cast<int>(Box::kCount); ++i) {
    const auto box = static_cast<Box>(i);
    const QSignalBlocker block(boxes_[i]);
    boxes_[i]->setChecked(editor_.Checked(box));
    boxes_[i]->setEnabled(editor_.Enabled(box));
  }
  CheckOnly(agc_, editor_.AgcChoice());
  CheckOnly(flashMode_, editor_.FlashModeChoice());
  CheckOnly(autoAcquire_, static_cast<int>(editor_.AutoAcquireChoiceShown()));
  for (QRadioButton* radio : flashMode_) radio->setEnabled(editor_.FlashModeEnabled());
  autoAcquireGroup_->setEnabled(editor_.AutoAcquireEnabled());
  dualIrisGroup_->setEnabled(editor_.DualIrisEnabled());
  capture_->setText(editor_.CaptureLabel());
}

// The timer stops first so that no tick reaches the editor after it has cancelled. It ends with
// done and not reject, because reject is overridden to call this method and would recurse.
void ControlsDialog::Cancel() {
  timer_.stop();
  editor_.Cancel();
  done(QDialog::Rejected);
}

void ControlsDialog::reject() { Cancel(); }

// The base class is not called, because QDialog's own closeEvent calls reject, which here would
// cancel the changes.
void ControlsDialog::closeEvent(QCloseEvent* event) {
  timer_.stop();
  accept();
  event->accept();
}

}  // namespace talmira
