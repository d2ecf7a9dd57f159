// The Format & Resolution dialog's behaviour.
#include "format_editor.h"

#include "app_strings.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace talmira {

using capture::CameraSettings;
using capture::CopyStripMode;
using capture::FindViewerResolution;
using capture::kPreviewFields;
using capture::kStillFields;
using capture::ModeFields;
using capture::PictureSize;
using capture::ViewerFormat;
using capture::ViewerFormatTable;
using capture::ViewerResolution;
using capture::ViewerResolutionTable;

// Edits the preview and still modes directly in the active camera's record and keeps the lists,
// texts and enabled flags the widgets show. Open has to succeed first, because the edits go
// through the record pointer it takes. A change writes the record, marks what it touched as dirty,
// and then either runs Apply at once or waits for the button. Apply passes the dirty parts on to
// the session or the camera and clears the marks. The same code serves both columns through sets
// of member pointers that name each column's fields.
const ColumnIds kPreviewIds = {
    "1045", "1046", "1079",
    {"1054", "1055", "1056", "1057", "1058", "1059"},
    {"1068", "1067", "1070", "1069", "1071", "1072"},
};
const ColumnIds kStillIds = {
    "1047", "1048", "1080",
    {"1060", "1061", "1062", "1063", "1064", "1065"},
    {"1073", "1074", "1075", "1076", "1077", "1078"},
};
const char* const kSizeEditLabels[6] = {
    "Destination Width:", "Destination Height:", "Source Width:",
    "Source Height:",     "AOI X Offset:",       "AOI Y Offset:",
};

namespace {

constexpr int32_t kCustom = OC_RESOLUTION_CUSTOM;
constexpr int kMaxZoom = 255;

// The record's fields are signed but are compared and shown as unsigned, so a negative value
// counts as a very large one: -1 becomes 4294967295.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// What an up or down arrow does to an edit: down subtracts `down` from a value of at least
// `downFrom`; up adds `up` when the result stays within the bound.
enum class Bound { kSrcWidth, kSrcHeight, kMaxHeight, kFreeWidth, kFreeHeight, kSourceWidthRule };
struct StepRule {
  int32_t down;
  uint32_t downFrom;
  int32_t up;
  Bound bound;
};
// Indexed by SizeEdit, so the rows must keep its order. A destination width of 176 steps down to
// 160 and stops there, because 160 is below `downFrom`. The source width's zeros are not read:
// Step handles that edit in a branch of its own.
constexpr StepRule kStepRules[6] = {
    {16, 176, 16, Bound::kSrcWidth},   // destination width
    {8, 128, 8, Bound::kSrcHeight},    // destination height
    {0, 0, 0, Bound::kSourceWidthRule},
    {8, 128, 8, Bound::kMaxHeight},    // source height
    {16, 16, 16, Bound::kFreeWidth},   // x offset: the room the window leaves in the source
    {4, 4, 4, Bound::kFreeHeight},     // y offset
};

// What follows a step: the changes applied at once, only Apply offered, or nothing more.
enum class FollowUp { kApply, kEnableApply, kDirtyOnly };
// Indexed by SizeEdit. Stepping the preview's source size only offers the Apply button, while the
// other preview steps take effect at once.
constexpr FollowUp kPreviewFollowUps[6] = {FollowUp::kApply,       FollowUp::kApply,
                                           FollowUp::kEnableApply, FollowUp::kEnableApply,
                                           FollowUp::kApply,       FollowUp::kApply};
// A still offset step changes the record and leaves its dirty mark; the next Apply, started from
// either column, then sets the still mode up again.
constexpr FollowUp kStillFollowUps[6] = {FollowUp::kApply,     FollowUp::kApply,
                                         FollowUp::kApply,     FollowUp::kApply,
                                         FollowUp::kDirtyOnly, FollowUp::kDirtyOnly};

// The iris sensor's source sizes: the full sensor and its 2x and 4x binned modes.
struct IrisSource {
  int32_t width;
  int32_t height;
};
// Kept in ascending order: SelectResolution picks an entry by width and Step looks up the height
// that belongs to a width.
constexpr IrisSource kIrisSources[3] = {{640, 480}, {1280, 960}, {2560, 1920}};

// Iris preview lists offer the widths 640 and 1280 and the narrow strips' heights; still lists
// the full width and the wide strips' heights.
bool IrisPreviewEntry(const ViewerResolution& e) {
  // One matching side is enough: an entry of 2560 x 180 would pass by its height alone.
  return e.DestWidth == 640 || e.DestWidth == 1280 || e.DestHeight == 180 ||
         e.DestHeight == 240 || e.DestHeight == 360 || e.DestHeight == 480;
}
bool IrisStillEntry(const ViewerResolution& e) {
  return e.DestWidth == 2560 || e.DestHeight == 720 || e.DestHeight == 960;
}

// The fields behind a column's six edits, in the edits' order.
std::array<int32_t CameraSettings::*, 6> EditFields(const ModeFields& m) {
  // The order must be that of SizeEdit, since EditField and ShowValues index this array by the
  // edit's number.
  return {m.DestWidth, m.DestHeight, m.SrcWidth, m.SrcHeight, m.AoiX, m.AoiY};
}

int32_t CameraSettings::*EditField(const ModeFields& m, SizeEdit edit) {
  return EditFields(m)[static_cast<int>(edit)];
}

std::string UnsignedText(int32_t v) { return std::to_string(U(v)); }

// A decimal number of at most 32 bits, or nothing.
bool ParseUnsigned(const std::string& text, uint32_t& value) {
  // Ten digits is the length of 4294967295, and the limit also keeps the 64-bit sum below from
  // overflowing. Leading zeros count towards it. On failure `value` is left untouched.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > std::numeric_limits<uint32_t>::max()) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

// The session and its camera are held by reference and must outlive the editor. The record stays
// null until Open.
FormatEditor::FormatEditor(ViewerSession& session)
    : session_(session), camera_(session.Device()) {}

const ModeFields& FormatEditor::Fields(Column c) {
  return c == Column::kPreview ? kPreviewFields : kStillFields;
}

const char* FormatEditor::Title() const {
  return Iris() ? "Iris Format & Resolution" : "Face Format & Resolution";
}

bool FormatEditor::Open() {
  record_ = session_.Settings().Active();
  if (!record_) return false;
  // The copy is taken before any edit can reach the record, so Cancel has the state at opening to
  // go back to.
  backup_ = *record_;
  Fill(Column::kPreview);
  Fill(Column::kStill);
  shownLive_ = session_.LivePreview();
  // Marks left from an earlier opening would otherwise make the first Apply set up modes nobody
  // changed this time.
  previewModeDirty_ = previewAoiXDirty_ = previewAoiYDirty_ = stillDirty_ = false;
  applyEnabled_ = false;
  return true;
}

// Rebuilds a column from the record alone. A list whose record value is not among the offered
// entries keeps its selection at -1.
void FormatEditor::Fill(Column column) {
  const ModeFields& m = Fields(column);
  const CameraSettings& r = *record_;
  const bool preview = column == Column::kPreview;
  ColumnView& view = columns_[Index(column)];

  view.formats = {};
  for (const ViewerFormat& f : ViewerFormatTable) {
    // An entry with id 0 ends the table.
    if (f.Id == 0) break;
    // The preview is offered neither of the two JPEG formats; the still column loses only MJPG,
    // and only on the iris camera.
    const bool offered = preview ? f.Id != OC_FORMAT_MJPG && f.Id != OC_FORMAT_JPEG
                                 : !(Iris() && f.Id == OC_FORMAT_MJPG);
    if (!offered) continue;
    // The list's size before the entry is added is the row the entry will get.
    if (f.Id == r.*m.Format) view.formats.selected = static_cast<int>(view.formats.ids.size());
    view.formats.names.push_back(f.Name);
    view.formats.ids.push_back(f.Id);
  }

  view.resolutions = {};
  for (const ViewerResolution& e : ViewerResolutionTable) {
    if (e.Id == 0) break;
    // Sizes larger than the sensor in either direction are left out.
    if (U(e.DestWidth) > U(r.MaxWidth) || U(e.DestHeight) > U(r.MaxHeight)) continue;
    if (Iris() && !(preview ? IrisPreviewEntry(e) : IrisStillEntry(e))) continue;
    if (e.Id == r.*m.Res) view.resolutions.selected = static_cast<int>(view.resolutions.ids.size());
    view.resolutions.names.push_back(e.Name);
    view.resolutions.ids.push_back(e.Id);
  }

  FillZooms(column);
  ShowValues(column);
  ApplyEnableRules(column);
}

// Lists the factors at which the enlarged destination still fits the sensor: 640 x 480 on a 2560 x
// 1920 sensor gives 1X to 4X. The products grow with the factor, so the list starts at 1 without
// gaps, and SelectZoom relies on that to turn a row into a zoom.
void FormatEditor::FillZooms(Column column) {
  const ModeFields& m = Fields(column);
  const CameraSettings& r = *record_;
  ChoiceList& zooms = columns_[Index(column)].zooms;
  zooms = {};
  if (Iris()) {
    zooms.enabled = false;
    return;
  }
  for (int i = 1; i <= kMaxZoom; ++i) {
    // The product is taken in 64 bits because a typed size can be any 32-bit number, and a wrapped
    // product could pass as fitting.
    if (uint64_t{U(r.*m.DestWidth)} * i > U(r.MaxWidth) ||
        uint64_t{U(r.*m.DestHeight)} * i > U(r.MaxHeight))
      continue;
    if (i == r.*m.Zoom) zooms.selected = static_cast<int>(zooms.ids.size());
    zooms.names.push_back(std::to_string(i) + "X");
    zooms.ids.push_back(i);
  }
  if (r.*m.Res == kCustom) {
    zooms.enabled = false;
    zooms.selected = -1;
  }
}

void FormatEditor::ShowValues(Column column) {
  const auto fields = EditFields(Fields(column));
  for (int i = 0; i < 6; ++i) columns_[Index(column)].texts[i] = UnsignedText(record_->*fields[i]);
}

// Which edits a resolution leaves to the user: all of a custom size, none of a strip mode;
// of a fixed resolution only the offsets where the window is smaller than its source (iris)
// or zoomed (face). The source height follows the source width and is never typed.
void FormatEditor::ApplyEnableRules(Column column) {
  const ModeFields& m = Fields(column);
  const CameraSettings& r = *record_;
  const uint32_t res = U(r.*m.Res);
  const bool zoomed = r.*m.Zoom != 1;
  bool sizes = false, x = false, y = false;
  // The face camera's still column keeps its sizes locked even for a custom resolution; just the
  // offsets open, and only when zoomed.
  if (!Iris() && column == Column::kStill) {
    x = y = res <= U(kCustom) && zoomed;
  } else if (res == U(kCustom)) {
    sizes = x = y = true;
  } else if (res < U(kCustom)) {
    // An iris picture of 1280 x 720 cut from a 1280 x 960 source can move down but not across, so
    // only the y offset opens. Ids above the custom one reach no branch and leave everything
    // locked.
    x = Iris() ? U(r.*m.DestWidth) < U(r.*m.SrcWidth) : zoomed;
    y = Iris() ? U(r.*m.DestHeight) < U(r.*m.SrcHeight) : zoomed;
  }
  std::array<bool, 6>& enabled = columns_[Index(column)].enabled;
  enabled = {sizes, sizes, sizes, false, x, y};
}

// The marks of both columns are handled together, so an apply started in one column also carries
// out what was typed and is still waiting in the other.
void FormatEditor::Apply() {
  if (previewModeDirty_) {
    session_.PreviewModeChanged();
  } else {
    // Offsets go to the camera on their own only when nothing else in the preview mode changed;
    // otherwise the mode is set up again from the record.
    if (previewAoiXDirty_) camera_.SetControl(OC_CONTROL_AOI_X, record_->PreviewAoiX);
    if (previewAoiYDirty_) camera_.SetControl(OC_CONTROL_AOI_Y, record_->PreviewAoiY);
  }
  if (stillDirty_) session_.StillModeChanged();
  previewModeDirty_ = previewAoiXDirty_ = previewAoiYDirty_ = stillDirty_ = false;
  applyEnabled_ = false;
}

// Changes of format, resolution and zoom pass kDestWidth here to reach the whole-mode mark. The
// still column has a single mark for everything, offsets included.
void FormatEditor::MarkDirty(Column column, SizeEdit edit) {
  if (column == Column::kStill)
    stillDirty_ = true;
  else if (edit == SizeEdit::kAoiX)
    previewAoiXDirty_ = true;
  else if (edit == SizeEdit::kAoiY)
    previewAoiYDirty_ = true;
  else
    previewModeDirty_ = true;
}

void FormatEditor::SelectFormat(Column column, int row) {
  ChoiceList& formats = columns_[Index(column)].formats;
  // A row outside the list, such as -1 for no selection, changes nothing.
  if (row < 0 || row >= static_cast<int>(formats.ids.size())) return;
  formats.selected = row;
  record_->*Fields(column).Format = formats.ids[row];
  MarkDirty(column, SizeEdit::kDestWidth);
  Apply();
}

// A custom choice keeps the sizes already in the record as the starting point for typing; a fixed
// one replaces sizes, zoom and offsets together.
void FormatEditor::SelectResolution(Column column, int row) {
  ChoiceList& list = columns_[Index(column)].resolutions;
  if (row < 0 || row >= static_cast<int>(list.ids.size())) return;
  list.selected = row;
  const ModeFields& m = Fields(column);
  CameraSettings& r = *record_;
  const int32_t id = list.ids[row];
  r.*m.Res = id;
  if (id == kCustom) {
    ChoiceList& zooms = columns_[Index(column)].zooms;
    zooms.enabled = false;
    zooms.selected = -1;
  } else if (id > kCustom) {
    CopyStripMode(r, m);
  } else if (std::optional<PictureSize> size = FindViewerResolution(id)) {
    r.*m.DestWidth = size->width;
    r.*m.DestHeight = size->height;
    // The zoom goes back to 1 before FillZooms runs, because that call reads the new size and zoom
    // from the record.
    r.*m.Zoom = 1;
    if (Iris()) {
      // Takes the smallest source at least as wide as the picture and centres the picture in it:
      // 1280 x 720 uses 1280 x 960, with offsets 0 and 120.
      const IrisSource& source = size->width <= 640    ? kIrisSources[0]
                                 : size->width <= 1280 ? kIrisSources[1]
                                                       : kIrisSources[2];
      r.*m.SrcWidth = source.width;
      r.*m.SrcHeight = source.height;
      r.*m.AoiX = static_cast<int32_t>(U(source.width - size->width) / 2);
      r.*m.AoiY = static_cast<int32_t>(U(source.height - size->height) / 2);
    } else {
      r.*m.SrcWidth = size->width;
      r.*m.SrcHeight = size->height;
      r.*m.AoiX = r.*m.AoiY = 0;
      FillZooms(column);
      ChoiceList& zooms = columns_[Index(column)].zooms;
      zooms.enabled = true;
      zooms.selected = zooms.ids.empty() ? -1 : 0;
    }
  }
  MarkDirty(column, SizeEdit::kDestWidth);
  Apply();
  ApplyEnableRules(column);
  // All six texts are written again, since a resolution can change any of the fields behind them.
  ShowValues(column);
}

void FormatEditor::SelectZoom(Column column, int row) {
  ChoiceList& zooms = columns_[Index(column)].zooms;
  if (row < 0 || row >= static_cast<int>(zooms.ids.size())) return;
  zooms.selected = row;
  const ModeFields& m = Fields(column);
  CameraSettings& r = *record_;
  // Row 0 is 1X, as FillZooms lists the factors from 1 upwards.
  const int32_t zoom = row + 1;
  r.*m.Zoom = zoom;
  // A resolution the table does not know keeps its destination size.
  if (std::optional<PictureSize> size = FindViewerResolution(r.*m.Res)) {
    r.*m.DestWidth = size->width;
    r.*m.DestHeight = size->height;
  }
  // The destination keeps its size while the source window grows: 640 x 480 at 3X reads 1920 x
  // 1440.
  r.*m.SrcWidth = r.*m.DestWidth * zoom;
  r.*m.SrcHeight = r.*m.DestHeight * zoom;
  // Centred, on the camera's offset grid: 16 columns across, 4 rows down.
  r.*m.AoiX = static_cast<int32_t>((U(r.*m.SrcWidth - r.*m.DestWidth) >> 1) & ~0xFu);
  // Clearing the low bits rounds down to the grid: a height of 750 at 2X leaves 750 rows spare,
  // half of that is 375, and the offset becomes 372.
  r.*m.AoiY = static_cast<int32_t>((U(r.*m.SrcHeight - r.*m.DestHeight) >> 1) & ~0x3u);
  MarkDirty(column, SizeEdit::kDestWidth);
  Apply();
  ApplyEnableRules(column);
  ShowValues(column);
}

void FormatEditor::Type(Column column, SizeEdit edit, const std::string& text) {
  uint32_t value = 0;
  if (!ParseUnsigned(text, value)) return;
  // Values above 2147483647 end up negative in the signed field, and U turns them back for
  // comparing and showing. The text stays as typed, so "007" remains on screen while the field
  // holds 7.
  record_->*EditField(Fields(column), edit) = static_cast<int32_t>(value);
  columns_[Index(column)].texts[static_cast<int>(edit)] = text;
  MarkDirty(column, edit);
  applyEnabled_ = true;
}

// Works out the new value first and writes only if it differs, so an arrow pressed at a limit
// neither marks anything dirty nor restarts a mode.
void FormatEditor::Step(Column column, SizeEdit edit, bool up) {
  const ModeFields& m = Fields(column);
  CameraSettings& r = *record_;
  int32_t& field = r.*EditField(m, edit);
  const StepRule& rule = kStepRules[static_cast<int>(edit)];
  const uint32_t old = U(field);
  uint32_t value = old;
  int32_t height = r.*m.SrcHeight;

  if (rule.bound == Bound::kSourceWidthRule) {
    // The iris source moves between its three widths. From a width that is none of them, up does
    // nothing and down goes to 640.
    if (Iris()) {
      if (up)
        value = old == 640 ? 1280 : old == 1280 ? 2560 : old;
      else
        value = old == 2560 ? 1280 : 640;
      for (const IrisSource& source : kIrisSources)
        if (U(source.width) == value) height = source.height;
    } else {
      if (!up && old >= 176) value = old - 16;
      if (up && old + 16 <= U(r.MaxWidth)) value = old + 16;
      // The face sensor's aspect; a sensor of no width leaves the height as it is.
      if (r.MaxWidth != 0) {
        // On a 2048 x 1536 sensor a source width of 1040 gives a height of 780; fractions are cut
        // off.
        const float h = static_cast<float>(r.MaxHeight) / static_cast<float>(r.MaxWidth) *
                        static_cast<float>(value);
        // Converting a float outside the int32_t range is undefined behaviour, so such a result
        // keeps the old height.
        if (std::isfinite(h) && h > -2147483648.0f && h < 2147483648.0f)
          height = static_cast<int32_t>(h);
      }
    }
  } else if (!up) {
    if (old >= rule.downFrom) value = old - U(rule.down);
  } else {
    uint32_t bound = 0;
    switch (rule.bound) {
      case Bound::kSrcWidth: bound = U(r.*m.SrcWidth); break;
      case Bound::kSrcHeight: bound = U(r.*m.SrcHeight); break;
      case Bound::kMaxHeight: bound = U(r.MaxHeight); break;
      // With a source of 1280 and a destination of 640 the offset can rise to 640, where the
      // window touches the source's right edge.
      case Bound::kFreeWidth: bound = U(r.*m.SrcWidth - r.*m.DestWidth); break;
      case Bound::kFreeHeight: bound = U(r.*m.SrcHeight - r.*m.DestHeight); break;
      case Bound::kSourceWidthRule: break;
    }
    if (old + U(rule.up) <= bound) value = old + U(rule.up);
  }
  if (value == old) return;

  ColumnView& view = columns_[Index(column)];
  field = static_cast<int32_t>(value);
  view.texts[static_cast<int>(edit)] = UnsignedText(field);
  // The height is stored together with the width and before Apply can run, so a mode is not set up
  // from a mismatched pair.
  if (rule.bound == Bound::kSourceWidthRule) {
    r.*m.SrcHeight = height;
    view.texts[static_cast<int>(SizeEdit::kSrcHeight)] = UnsignedText(height);
  }
  MarkDirty(column, edit);
  const FollowUp followUp = (column == Column::kPreview ? kPreviewFollowUps
                                                       : kStillFollowUps)[static_cast<int>(edit)];
  if (followUp == FollowUp::kApply) Apply();
  if (followUp == FollowUp::kEnableApply) applyEnabled_ = true;
}

// Both modes are set up again whatever the dirty marks say, because most edits were applied as
// they were made and have cleared their marks.
void FormatEditor::Cancel() {
  *record_ = backup_;
  session_.PreviewModeChanged();
  session_.StillModeChanged();
}

void FormatEditor::CaptureButton() {
  session_.ToggleStill();
  // Read back after the toggle, so the button's label shows the state the session is really in.
  shownLive_ = session_.LivePreview();
}

// Picks up changes of the preview state that did not come from this dialog's button.
void FormatEditor::Tick() { shownLive_ = session_.LivePreview(); }

const char* FormatEditor::CaptureLabel() const { return CaptureButtonLabel(shownLive_); }

}  // namespace talmira
