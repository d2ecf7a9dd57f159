// What the session tells the windows. The session owns the pictures; a picture it names stays
// valid until it names another one (ShowPicture) or shows that no camera is open: the session
// frees no picture the window may still draw from.
#pragma once

#include <cstdint>
#include <string>

#include "stills/picture.h"

namespace talmira {

enum class StatusField { kFrameRate = 0, kDistance = 1 };

class SessionView {
 public:
  virtual ~SessionView() = default;
  // A new picture to show from the top-left corner: fit the window to its size (at least
  // 280 x 120) and repaint. Null when the picture could not be made: the window shows nothing.
  virtual void ShowPicture(const capture::Picture* picture) = 0;
  // The shown picture's bits hold a new frame: repaint it.
  virtual void FrameReady() = 0;
  // No camera is open: show "Waiting for Camera..." and nothing else.
  virtual void ShowNoCamera() = 0;
  virtual void SetTitle(const char* title) = 0;
  // A status field's new text; empty clears it.
  virtual void SetStatus(StatusField field, const std::string& text) = 0;
  // A one-time notice in the status bar, over its fields for a few seconds.
  virtual void ShowNotice(const std::string& text) = 0;
  // The selected camera, for the "Video Source" radio items.
  virtual void SourceChanged(int32_t source) = 0;
  // Draws one line of text into the dual panel's bits, in its text band (rows 450 to 468 from
  // the top), centred in the 300 pixels from column x, on white: black, or red when `black`
  // is false (which the panel's grey ramp shows as its nearest grey). Text needs fonts, which
  // only the windows have.
  virtual void DrawPanelText(capture::Picture& panel, int32_t x, const std::string& text,
                             bool black) = 0;
};

}  // namespace talmira
