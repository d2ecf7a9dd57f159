// The Format & Resolution dialog: a column for the preview and one for the still mode, each
// with its format, resolution and zoom lists and six number edits, and the OK, Cancel, Apply
// and capture buttons. It shows what its editor keeps and forwards what the user does.
#pragma once

#include <functional>

#include <array>

#include <QDialog>
#include <QTimer>

#include "format_editor.h"
#include "step_edit.h"

class QComboBox;
class QPushButton;
class QGroupBox;

namespace talmira {

// How the dialog ended: OK, Cancel, or the close box (which keeps the edits unapplied).
inline constexpr int kFormatDialogClosed = 16;

class FormatDialog : public QDialog {
  Q_OBJECT

 public:
  // `editor` has been opened on the active record.
  FormatDialog(FormatEditor& editor, QWidget* parent = nullptr);

  // Escape, like the Cancel button: the record as it was at opening.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct ColumnWidgets {
    QComboBox* format;
    QComboBox* resolution;
    QComboBox* zoom;
    std::array<StepEdit*, 6> edits;
  };
  QGroupBox* BuildColumn(Column column, const char* title, const ColumnIds& ids);
  // A drop-down list whose choice goes to `select` (the row chosen).
  QComboBox* MakeList(const char* id, QWidget* parent, std::function<void(int)> select);
  void Sync();
  void End(int result);

  FormatEditor& editor_;
  std::array<ColumnWidgets, 2> columns_{};
  QPushButton* apply_ = nullptr;
  QPushButton* capture_ = nullptr;
  QTimer timer_;
};

}  // namespace talmira
