// The real library, with every control write the viewer makes noted on its way through, so a
// test can check the viewer's order and sizes as well as what reached the camera.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session_view.h"
#include "settings_store.h"
#include "setup/camera.h"

namespace talmira::testing {

using capture::Camera;
using capture::Picture;

struct ControlWrite {
  uint32_t id;
  int32_t value;
  uint32_t bytes;
  bool operator==(const ControlWrite&) const = default;
};

class RecordingCamera : public Camera {
 public:
  int32_t SetControl(uint32_t id, int32_t value, uint32_t valueBytes = 4) override {
    writes.push_back({id, value, valueBytes});
    return Camera::SetControl(id, value, valueBytes);
  }
  int32_t GetControl(uint32_t id, void* buffer, uint32_t bufferBytes) override {
    reads.push_back(id);
    return Camera::GetControl(id, buffer, bufferBytes);
  }
  void Clear() {
    writes.clear();
    reads.clear();
  }

  std::vector<ControlWrite> writes;
  std::vector<uint32_t> reads;
};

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
  std::optional<StoredValues> values;
  std::vector<std::vector<std::pair<std::string, std::string>>> saves;
  bool failSave = false;
};

}  // namespace talmira::testing

namespace talmira::testing {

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
  }
  void SourceChanged(int32_t source) override { checkedSource = source; }
  void DrawPanelText(Picture&, int32_t, const std::string&, bool) override {}

  const Picture* shown = nullptr;
  int pictures = 0;
  int frames = 0;
  int noCamera = 0;
  bool waiting = false;
  std::string title;
  std::string frameRate;
  std::string distance;
  int32_t checkedSource = -1;
};

}  // namespace talmira::testing
