// The Format & Resolution dialog without its widgets: the preview and still modes of the
// active camera (format, resolution, zoom, sizes and offsets). Changes go into the record at
// once; the camera sees preview offsets directly and everything else when the loop sets the
// preview or still mode up again. The widgets show the state kept here and forward what the
// user does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/viewer_tables.h"
#include "viewer_session.h"

namespace talmira {

enum class Column { kPreview, kStill };

// The six number edits of a column, in the dialog's order.
enum class SizeEdit { kDestWidth, kDestHeight, kSrcWidth, kSrcHeight, kAoiX, kAoiY, kCount };

// Resource ids of one column's controls.
struct ColumnIds {
  const char* format;
  const char* resolution;
  const char* zoom;
  std::array<const char*, 6> edits;
  std::array<const char*, 6> upDowns;
};
extern const ColumnIds kPreviewIds;
extern const ColumnIds kStillIds;
extern const char* const kSizeEditLabels[6];

// A drop-down list: its item texts, the ids behind them, the selected row (-1: none).
struct ChoiceList {
  std::vector<std::string> names;
  std::vector<int32_t> ids;
  int selected = -1;
  bool enabled = true;
};

struct ColumnView {
  ChoiceList formats;
  ChoiceList resolutions;
  ChoiceList zooms;
  std::array<std::string, 6> texts;
  std::array<bool, 6> enabled{};
};

class FormatEditor {
 public:
  explicit FormatEditor(ViewerSession& session);

  // Takes the active record and its backup and fills both columns. False for a video source
  // that is neither camera: the dialog then does not open.
  bool Open();
  const char* Title() const;
  bool Iris() const { return session_.Settings().VideoSource == capture::kIrisCamera; }

  void SelectFormat(Column column, int row);
  void SelectResolution(Column column, int row);
  void SelectZoom(Column column, int row);
  // The user's text in an edit: a decimal number goes into the field without a range check
  // and waits for Apply; other text changes nothing.
  void Type(Column column, SizeEdit edit, const std::string& text);
  // An up-down arrow: up (true) or down; the new value follows the edit's step rule.
  void Step(Column column, SizeEdit edit, bool up);
  void Apply();
  // The record as it was at opening; both modes are set up again.
  void Cancel();
  void CaptureButton();
  void Tick();

  const ColumnView& View(Column column) const { return columns_[Index(column)]; }
  bool ApplyEnabled() const { return applyEnabled_; }
  const char* CaptureLabel() const;
  capture::CameraSettings& Record() { return *record_; }

 private:
  static int Index(Column c) { return static_cast<int>(c); }
  static const capture::ModeFields& Fields(Column c);
  void Fill(Column column);
  void FillZooms(Column column);
  void ShowValues(Column column);
  void ApplyEnableRules(Column column);
  void MarkDirty(Column column, SizeEdit edit);

  ViewerSession& session_;
  capture::Camera& camera_;
  capture::CameraSettings* record_ = nullptr;
  capture::CameraSettings backup_{};
  std::array<ColumnView, 2> columns_;
  bool previewModeDirty_ = false;
  bool previewAoiXDirty_ = false;
  bool previewAoiYDirty_ = false;
  bool stillDirty_ = false;
  bool applyEnabled_ = false;
  bool shownLive_ = false;
};

}  // namespace talmira
