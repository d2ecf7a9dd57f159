// Format & Resolution dialog widgets. Every control carries its resource id as its object name.
#include "format_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "dialog_button.h"
#include "scrolling_body.h"

namespace talmira {

namespace {

// Shows a FormatEditor's two columns, preview and still, and passes the user's choices to it. Each
// list, step edit and button calls the editor and then Sync, which redraws both columns from the
// editor's views; the timer does the same once a second. Sync writes a list's rows or an edit's
// text only where they differ, so a refresh does not disturb what the user is doing. Every way out
// passes through End, and its callers decide beforehand whether the editor applies or cancels.
constexpr int kRefreshInterval = 1000;

void ShowList(QComboBox* combo, const ChoiceList& list) {
  const QSignalBlocker block(combo);
  QStringList names;
  for (const std::string& name : list.names) names << QString::fromStdString(name);
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
  // Refilling only on a difference keeps the periodic refresh from rebuilding a list the user may
  // have open.
  if (shown != names) {
    combo->clear();
    combo->addItems(names);
  }
  // Set after any refill, since clearing and adding rows changes the current index; -1 shows no
  // selection.
  combo->setCurrentIndex(list.selected);
  combo->setEnabled(list.enabled);
}

}  // namespace

FormatDialog::FormatDialog(FormatEditor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor) {
  setObjectName("131");
  setWindowTitle(editor_.Title());

  auto* columns = new QHBoxLayout;
  columns->addWidget(BuildColumn(Column::kPreview, "Preview Image", kPreviewIds));
  columns->addWidget(BuildColumn(Column::kStill, "Still Image", kStillIds));

  auto* buttons = new QHBoxLayout;
  capture_ = MakeDialogButton(QString(), "1092", this);
  connect(capture_, &QPushButton::clicked, this, [this] {
    editor_.CaptureButton();
    Sync();
  });
  auto* ok = MakeDialogButton("OK", "1", this, true);
  // OK applies first and then ends the dialog, while Apply below stays open and calls Sync to show
  // what the editor made of it.
  connect(ok, &QPushButton::clicked, this, [this] {
    editor_.Apply();
    End(QDialog::Accepted);
  });
  auto* cancel = MakeDialogButton("Cancel", "2", this);
  connect(cancel, &QPushButton::clicked, this, &FormatDialog::reject);
  apply_ = MakeDialogButton("Apply", "1081", this);
  connect(apply_, &QPushButton::clicked, this, [this] {
    editor_.Apply();
    Sync();
  });
  buttons->addWidget(capture_);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(apply_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ScrollingBody(columns, this));
  layout->addLayout(buttons);
  Sync();
  connect(&timer_, &QTimer::timeout, this, [this] {
    editor_.Tick();
    Sync();
  });
  timer_.start(kRefreshInterval);
}

QComboBox* FormatDialog::MakeList(const char* id, QWidget* parent,
                                  std::function<void(int)> select) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(id);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated is emitted for a user's choice, even of the row already selected, and not for
  // setCurrentIndex, so Sync cannot trigger it.
  connect(combo, &QComboBox::activated, this, [this, select = std::move(select)](int row) {
    select(row);
    Sync();
  });
  return combo;
}

QGroupBox* FormatDialog::BuildColumn(Column column, const char* title, const ColumnIds& ids) {
  auto* group = new QGroupBox(title, this);
  auto* form = new QFormLayout(group);
  ColumnWidgets& w = columns_[static_cast<int>(column)];
  w.format = MakeList(ids.format, group,
                      [this, column](int row) { editor_.SelectFormat(column, row); });
  w.resolution = MakeList(ids.resolution, group,
                          [this, column](int row) { editor_.SelectResolution(column, row); });
  w.zoom = MakeList(ids.zoom, group, [this, column](int row) { editor_.SelectZoom(column, row); });
  form->addRow("Format:", w.format);
  form->addRow("Resolution:", w.resolution);
  form->addRow("Zoom:", w.zoom);
  const int editWidth = fontMetrics().horizontalAdvance("0000000000") + 40;
  // The index serves as SizeEdit value, as position in the id and label tables and as index into
  // the view's texts, so all of them must keep one order.
  for (int i = 0; i < 6; ++i) {
    auto* edit = new StepEdit(group);
    edit->setObjectName(ids.upDowns[i]);
    edit->Edit()->setObjectName(ids.edits[i]);
    edit->setMinimumWidth(editWidth);
    const auto which = static_cast<SizeEdit>(i);
    edit->onStep = [this, column, which](bool up) {
      editor_.Step(column, which, up);
      Sync();
    };
    // textEdited reports typing but not setText, so the text Sync writes does not return to the
    // editor as input.
    connect(edit->Edit(), &QLineEdit::textEdited, this, [this, column, which](const QString& text) {
      editor_.Type(column, which, text.toStdString());
      Sync();
    });
    w.edits[i] = edit;
    form->addRow(kSizeEditLabels[i], edit);
  }
  return group;
}

void FormatDialog::Sync() {
  for (int c = 0; c < 2; ++c) {
    const ColumnView& view = editor_.View(static_cast<Column>(c));
    ColumnWidgets& w = columns_[c];
    ShowList(w.format, view.formats);
    ShowList(w.resolution, view.resolutions);
    ShowList(w.zoom, view.zooms);
    for (int i = 0; i < 6; ++i) {
      QLineEdit* edit = w.edits[i]->Edit();
      const QString text = QString::fromStdString(view.texts[i]);
      // setText moves the cursor to the end. Skipping equal text lets the user type in the middle
      // of a number: after 1024 becomes 10249 in both places, nothing is rewritten.
      if (edit->text() != text) edit->setText(text);
      w.edits[i]->setEnabled(view.enabled[i]);
    }
  }
  apply_->setEnabled(editor_.ApplyEnabled());
  capture_->setText(editor_.CaptureLabel());
}

// Stops the timer before closing, so the editor gets no further ticks from a dialog that has
// ended.
void FormatDialog::End(int result) {
  timer_.stop();
  done(result);
}

// Reached from the Cancel button and from Escape, which QDialog routes here; the editor cancels
// before the dialog ends.
void FormatDialog::reject() {
  editor_.Cancel();
  End(QDialog::Rejected);
}

// Ends with a result of its own, so the caller can tell the close box from OK and Cancel. Neither
// Apply nor Cancel is called on the editor here, and the base class is left out because its
// closeEvent would call reject.
void FormatDialog::closeEvent(QCloseEvent* event) {
  End(kFormatDialogClosed);
  event->accept();
}

}  // namespace talmira
