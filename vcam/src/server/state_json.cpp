// Keys are part of the operator channel's contract (tests assert on them): registers are
// keyed by decimal number as text, channels by "0" and "1".
#include "server/state_json.h"

#include <string>

namespace vcam::server {
namespace {

using nlohmann::json;

// Turns one camera snapshot into the JSON document the operator reads. StateJson fills four
// objects side by side, each keyed by channel, then adds the write log and the camera-wide values.
// It works only from its two arguments.
json EyeJson(const vcam::scene::EyeTruth& eye) {
  return {{"visible", eye.visible},
          {"x", eye.x},
          {"y", eye.y},
          {"pupilRadius", eye.pupilRadius},
          {"irisRadius", eye.irisRadius}};
}

// A register with neither access bit gets no entry under "registers", but its access counts are
// still reported.
bool HasWordValue(const device::RegisterInfo& info) {
  return (info.access & (device::kRead | device::kWrite)) != 0;
}

}  // namespace

json StateJson(const device::CameraSnapshot& s, bool hostHeld) {
  // A default json is null, so each container is created as an object and an empty one prints as
  // {}.
  json registers = json::object(), counts = json::object(), blocks = json::object(),
       sensor = json::object();
  for (int c = 0; c < device::kChannelCount; ++c) {
    const device::ChannelSnapshot& ch = s.channels[c];
    const std::string key = std::to_string(c);
    json values = json::object(), accesses = json::object();
    for (const device::RegisterInfo& info : device::kRegisterMap) {
      const std::string reg = std::to_string(info.number);
      // Both arrays are indexed by register number, not by position in the map, so every number in
      // kRegisterMap must be within their bounds.
      if (HasWordValue(info)) values[reg] = ch.registers[info.number];
      accesses[reg] = {{"reads", ch.counts[info.number].reads},
                       {"writes", ch.counts[info.number].writes}};
    }
    registers[key] = values;
    counts[key] = accesses;

    json tables = json::object();
    // An absent table leaves its key out altogether, so a reader can tell it from a table that is
    // present but empty.
    if (ch.toneCurve.present) tables["13"] = ch.toneCurve.bytes;
    if (ch.quantTables.present) tables["25"] = ch.quantTables.bytes;
    blocks[key] = tables;

    json sensorRegs = json::object();
    // The analog gain is reported even when it was never written. If it was, the loop below stores
    // the same value under the same key again.
    sensorRegs[std::to_string(device::kSensorAnalogGain)] = ch.sensor[device::kSensorAnalogGain];
    for (size_t r = 0; r < ch.sensor.size(); ++r) {
      // Other sensor registers appear only once written, so a missing key means no write was
      // recorded, not a value of 0.
      if (ch.sensorWritten[r]) sensorRegs[std::to_string(r)] = ch.sensor[r];
    }
    sensor[key] = sensorRegs;
  }

  json log = json::array();
  for (const device::WriteLogEntry& e : s.log) {
    json entry = {{"reg", e.reg}, {"value", e.value}, {"channel", e.channel}};
    // Only block writes carry the two extra keys: with blockBytes 0 the entry has just reg, value
    // and channel.
    if (e.blockBytes != 0) {
      entry["block"] = true;
      entry["bytes"] = e.blockBytes;
    }
    log.push_back(std::move(entry));
  }

  // The json library makes a braced list an object only when each element is a pair starting with
  // a string; one element of another shape would turn that level into an array.
  return {
      {"selectedChannel", s.selectedChannel},
      {"registers", registers},
      {"counts", counts},
      {"log", log},
      {"blocks", blocks},
      {"sensor", sensor},
      {"framesSent", s.framesSent},
      {"lastFrameBytes", s.lastFrameBytes},
      {"cameraTime", s.cameraTimeSeconds},
      {"irComposite", s.irComposite},
      {"led", s.ledColour},
      {"flashLevel", s.flashLevel},
      {"flashReady", s.flashReady},
      {"flashesFired", s.flashesFired},
      {"audioPulses", s.audioPulses},
      {"lastTone", s.lastTone},
      {"button", s.buttonBits},
      {"hostHeld", hostHeld},
      {"scenario", s.scenario},
      {"faults",
       {{"stall", s.stallFault}, {"corruptJpeg", s.corruptJpegFault}, {"slow", s.slowLinkFault}}},
      {"subject",
       {{"present", s.subject.present},
        {"spoof", s.subject.spoof},
        {"distanceMm", s.subject.distanceMm},
        {"offsetXmm", s.subject.offsetXmm},
        {"offsetYmm", s.subject.offsetYmm},
        {"lidDroopMm", s.subject.lidDroopMm}}},
      {"groundTruth",
       {{"rightEye", EyeJson(s.groundTruth.rightEye)},
        {"leftEye", EyeJson(s.groundTruth.leftEye)}}},
  };
}

}  // namespace vcam::server
