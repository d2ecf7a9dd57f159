// The viewer's own texts: window titles, the About dialog's lines and the version text that
// also marks a settings file as this version's.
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

}  // namespace talmira
