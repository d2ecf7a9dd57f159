// About dialog. Fields carry their resource ids as object names.
#include "about_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app_strings.h"
#include "setup/about_texts.h"

namespace talmira {

using capture::AboutTexts;
using capture::CameraIdentity;
using capture::MakeAboutTexts;

namespace {

// Builds the About dialog once, in its constructor, from the camera identity handed in.
// MakeAboutTexts turns the identity into display texts, Line makes the heading labels and Field
// the read-only edits, and the layouts stack both above an OK button. Nothing is refreshed later,
// so the dialog keeps showing the identity as it was at construction. The widgets have the dialog
// as their parent, which deletes them with it.
QLabel* Line(const QString& text, const char* id, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  if (id) label->setObjectName(id);
  return label;
}

QLineEdit* Field(const std::u16string& text, const char* id, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromStdU16String(text), parent);
  edit->setObjectName(id);
  edit->setReadOnly(true);
  // Setting the text leaves the cursor at its end, and an edit scrolls to keep its cursor visible,
  // so a long text would show its tail instead of its beginning.
  edit->setCursorPosition(0);
  // Wide enough for the whole text: the fields are for reading, not for scrolling.
  const QFontMetrics metrics = edit->fontMetrics();
  // The 16 pixels leave room around the text. With an average character of 8 pixels, a 100-pixel
  // text gets max(192, 116) = 192 and a 300-pixel text gets 316.
  edit->setMinimumWidth(std::max(metrics.averageCharWidth() * 24,
                                 metrics.horizontalAdvance(edit->text()) + 16));
  return edit;
}

}  // namespace

AboutDialog::AboutDialog(const CameraIdentity& identity, QWidget* parent) : QDialog(parent) {
  setObjectName("103");
  setWindowTitle("About");
  const AboutTexts texts = MakeAboutTexts(identity);

  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(":/talmira.svg").pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* heading = new QVBoxLayout;
  heading->addWidget(Line(kApplicationName, "1062", this));
  heading->addWidget(Line(kVersionText, "1083", this));
  heading->addWidget(Line(kCopyrightText, "1084", this));
  // This line has no object name, which is the case the null check in Line is for.
  heading->addWidget(Line(kMakerAddress, nullptr, this));
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(heading, 1);

  auto* fields = new QFormLayout;
  fields->addRow("Manufacturer:", Field(texts.manufacturer, "1048", this));
  fields->addRow("Product:", Field(texts.product, "1049", this));
  fields->addRow("Serial Number:", Field(texts.serialNumber, "1050", this));
  fields->addRow("Hardware Version:", Field(texts.hardwareVersion, "1001", this));
  fields->addRow("Firmware Version:", Field(texts.firmwareVersion, "1002", this));
  fields->addRow("Library Version:", Field(texts.libraryVersion, "1003", this));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName("1");
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(fields);
  layout->addWidget(buttons);
  // The dialog is held at its size hint and cannot be resized, so the fields' minimum widths take
  // effect on its width.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace talmira
