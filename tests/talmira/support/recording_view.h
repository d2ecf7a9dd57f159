// What the session tells the world, kept for a test: a settings store in memory and a view that
// keeps what the session last told it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording_camera.h"
#include "session_view.h"
#include "settings_store.h"

namespace talmira::testing {

using capture::Picture;
using capture::testing::CaptureCamera;
using capture::testing::ControlWrite;
using capture::testing::RecordingCamera;

// A settings store in memory.
class MemoryStore : public SettingsStore {
 public:
  std::optional<StoredValues> Load() override { return values; }
  bool Save(const std::vector<std::pair<std::string, std::string>>& written) override {
    saves.push_back(written);
    if (failSave) return false;
    values = StoredValues(written.begin(), written.end());
    return true;
  }
  std::optional<std::string> SetAside() override {
    if (!values) return std::nullopt;
    setAside = values;
    return "memory.bad";
  }
  std::optional<StoredValues> values;
  std::optional<StoredValues> setAside;
  std::vector<std::vector<std::pair<std::string, std::string>>> saves;
  bool failSave = false;
};

// A view that keeps what the session last told it.
class RecordingView : public SessionView {
 public:
  void ShowPicture(const Picture* picture) override {
    shown = picture;
    ++pictures;
    waiting = false;
  }
  void FrameReady() override { ++frames; }
  void ShowNoCamera() override {
    waiting = true;
    ++noCamera;
  }
  void SetTitle(const char* text) override { title = text; }
  void SetStatus(StatusField field, const std::string& text) override {
    (field == StatusField::kFrameRate ? frameRate : distance) = text;
    statusWrites.emplace_back(field, text);
  }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  void SourceChanged(int32_t source) override { checkedSource = source; }
  void DrawPanelText(Picture&, int32_t x, const std::string& text, bool black) override {
    panelTexts.push_back({x, text, black});
  }

  struct PanelText {
    int32_t x;
    std::string text;
    bool black;
  };

  const Picture* shown = nullptr;
  int pictures = 0;
  int frames = 0;
  int noCamera = 0;
  bool waiting = false;
  std::string title;
  std::string frameRate;
  std::string distance;
  std::vector<std::pair<StatusField, std::string>> statusWrites;  // every write, in order
  int32_t checkedSource = -1;
  std::vector<PanelText> panelTexts;
  std::vector<std::string> notices;
};

}  // namespace talmira::testing
