// Text drawn into the dual panel's bits: the panel is a bottom-up 8-bit grey picture, so the
// line is drawn upright on a small band of its own and its rows copied into the panel.
#pragma once

#include <string>

#include "stills/picture.h"

namespace talmira {

// One line, centred in the 300 pixels from column x and in rows 450..468 (from the top), on
// white; black, or red as the grey ramp shows it. A line too wide for the band in the system's
// font is drawn smaller, whole. Nothing outside the panel is touched.
void DrawTextIntoPanel(capture::Picture& panel, int32_t x, const std::string& text, bool black);

}  // namespace talmira
