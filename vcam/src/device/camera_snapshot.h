// A copy of the camera's observable state for the operator channel: register words, access
// counts, the write log, the tables, sensor registers, counters and the scene's truth.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "device/registers.h"
#include "scene/scene.h"

namespace vcam::device {

inline constexpr size_t kSensorRegisterCount = 256;

struct ChannelSnapshot {
  RegisterFile::Words registers{};  // what a read would return, without read side effects
  std::array<AccessCounts, kHighestRegister + 1> counts{};
  TableBlock toneCurve;
  TableBlock quantTables;
  std::array<uint16_t, kSensorRegisterCount> sensor{};
  std::bitset<kSensorRegisterCount> sensorWritten;
};

struct CameraSnapshot {
  int selectedChannel = 0;
  std::array<ChannelSnapshot, 2> channels;
  std::vector<WriteLogEntry> log;  // oldest first
  uint64_t framesSent = 0;
  uint64_t lastFrameBytes = 0;
  double cameraTimeSeconds = 0;
  uint16_t irComposite = 0;
  int ledColour = 0;  // bits 0..2: red, green, blue
  uint16_t flashLevel = 0;
  bool flashReady = true;
  uint64_t flashesFired = 0;
  uint64_t audioPulses = 0;
  int lastTone = 0;
  uint16_t buttonBits = 0;
  bool stallFault = false;
  bool corruptJpegFault = false;
  bool slowLinkFault = false;
  std::string scenario;
  scene::Subject subject;
  scene::GroundTruth groundTruth;
};

}  // namespace vcam::device
