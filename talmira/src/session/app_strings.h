// The viewer's own texts: window titles, the About dialog's lines, the version text that
// also marks a settings file as this version's, the status bar's notices, and the dialogs'
// capture button.
#pragma once

namespace talmira {

inline constexpr char kWindowTitle[] = "Talmira";
inline constexpr char kIrisWindowTitle[] = "Talmira - Iris";
inline constexpr char kFaceWindowTitle[] = "Talmira - Face";
inline constexpr char kApplicationName[] = "Talmira - Orvanta Demo Application";
inline constexpr char kVersionText[] = "Version: 1.0.0.17";
inline constexpr char kCopyrightText[] = "Copyright (C) 2026 Halvern";
inline constexpr char kMakerAddress[] = "https://halvern.example";
inline constexpr char kWaitingForCamera[] = "Waiting for Camera...";
// The status bar's notices when the camera refuses a mode of the record: short enough for the
// narrowest window, the 320-pixel face preview.
inline constexpr char kPreviewModeRefused[] = "Preview mode refused; kept the previous one";
inline constexpr char kStillModeRefused[] = "Still mode refused; kept the previous one";

// The settings dialogs' capture button: what pressing it does next.
inline const char* CaptureButtonLabel(bool livePreview) {
  return livePreview ? "Still Capture" : "Preview";
}

}  // namespace talmira
