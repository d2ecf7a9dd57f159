// Register semantics. Reads of write-only registers return the last word written (or the
// power-on value); writes to read-only registers, words a register does not take, and block
// moves through anything but the tables and the indirect data register stall.
#include "device/camera.h"

#include <algorithm>
#include <cmath>

namespace vcam::device {
namespace {

// Holds the camera's state behind one mutex and turns it into frames. Host writes land in the
// register set of the selected channel, and NextFrameJob condenses them, with the subject and the
// automatic controls, into a self-contained job. Produce renders that job without the lock, and
// FrameSent then advances camera time and the subject, so the order is NextFrameJob, Produce,
// FrameSent. Methods ending in Locked, and the private helpers they use, expect the caller to hold
// the mutex.
constexpr uint16_t kNeutralLevel = 128;
constexpr uint16_t kPowerOnShutterDivisor = 60;    // 1/60 s
constexpr double kAgcTargets[] = {118, 128, 100};  // average, centre, peak metering
// A relative error: with a target of 128, a mean between about 122 and 134.7 leaves the shutter
// alone, which keeps it from hunting.
constexpr double kAgcDeadBand = 0.05;
constexpr double kDarkSceneMean = 50;  // automatic flash fires below this
constexpr double kAutoFlashLevelAtNominal = 6;
constexpr double kLongestPauseSeconds = 10;  // beyond that the eye has long settled

uint16_t ShutterRate(uint16_t flicker) {
  return flicker ? kShutterRate60Hz : kShutterRate50Hz;
}

}  // namespace

Identity CameraIdentity(const CameraConfig& config) {
  Identity identity;
  identity.deviceVersion = config.hardwareVersion;
  identity.manufacturer = u"Halvern";
  identity.product = u"Orvanta Virtual Camera";
  if (config.serial) identity.serial = AsciiToUtf16(*config.serial).value_or(u"");
  return identity;
}

// Gives both channels their power-on registers, then builds what depends on them. The defect maps
// must be filled before the frame sources are made, since the same map feeds both the table in
// memory and the rendered picture.
Camera::Camera(const CameraConfig& config) : config_(config) {
  const SensorSize sensors[kChannelCount] = {config.irisSensor, config.faceSensor};
  const uint16_t tableAddress[kChannelCount] = {kIrisDefectTableAddress, kFaceDefectTableAddress};
  for (int c = 0; c < kChannelCount; ++c) {
    const auto width = static_cast<uint16_t>(sensors[c].width);
    const auto height = static_cast<uint16_t>(sensors[c].height);
    for (uint16_t reg : {REG_SOURCE_WIDTH, REG_WINDOW_WIDTH, REG_MAX_WIDTH}) {
      registers_.Set(c, reg, width);
    }
    for (uint16_t reg : {REG_SOURCE_HEIGHT, REG_WINDOW_HEIGHT, REG_MAX_HEIGHT}) {
      registers_.Set(c, reg, height);
    }
    for (uint16_t reg : {REG_BLUE_BALANCE, REG_RED_BALANCE, REG_BRIGHTNESS, REG_CONTRAST,
                         REG_SATURATION, REG_SHARPNESS}) {
      registers_.Set(c, reg, kNeutralLevel);
    }
    registers_.Set(c, REG_AGC, 1);
    registers_.Set(c, REG_WHITE_BALANCE, 1);
    registers_.Set(c, REG_FLICKER, 1);
    registers_.Set(c, REG_SHUTTER_RATE, ShutterRate(1));
    // The shutter counts units of 1/rate second, so rate / 60 units last 1/60 s.
    registers_.Set(c, REG_SHUTTER, ShutterRate(1) / kPowerOnShutterDivisor);

    if (config.defects != DefectMode::None) {
      // The channel number shifts the seed, so the two sensors do not share one.
      defects_[c] = DefectMap::Generate(sensors[c], config.seed + static_cast<uint64_t>(c));
    }
    memory_.Store(tableAddress[c], DefectMemoryImage(defects_[c], config.defects));
  }
  // These are set in the iris channel's registers only.
  registers_.Set(kIrisChannel, REG_FIRMWARE_VERSION, config.firmwareVersion);
  registers_.Set(kIrisChannel, REG_HARDWARE_VERSION, config.hardwareVersion);
  registers_.Set(kIrisChannel, REG_NOMINAL_DISTANCE, config.nominalDistanceMm);

  sources_[kIrisChannel] =
      std::make_unique<FrameSource>(scene::Sensor::Iris, config.seed, defects_[kIrisChannel]);
  sources_[kFaceChannel] =
      std::make_unique<FrameSource>(scene::Sensor::Face, config.seed, defects_[kFaceChannel]);
  subject_.SetScenario(config.scenario, config.nominalDistanceMm);
}

void Camera::SetStreamListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

// Copies the listener under the lock and calls it after release, so it may call back into methods
// that take the mutex, such as FrameDue.
void Camera::Notify() {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) listener();
}

bool Camera::ReadRegister(uint16_t reg, uint16_t* value) {
  std::lock_guard lock(mutex_);
  return ReadLocked(reg, value);
}

bool Camera::WriteRegister(uint16_t reg, uint16_t value) {
  bool ok;
  {
    std::lock_guard lock(mutex_);
    ok = WriteLocked(reg, value);
  }
  // Only these two registers can change what FrameDue answers. The call stands outside the block
  // above because Notify takes the mutex itself.
  if (ok && (reg == REG_STREAM_MODE || reg == REG_CHANNEL)) Notify();
  return ok;
}

bool Camera::ReadLocked(uint16_t reg, uint16_t* value) {
  const RegisterInfo* info = FindRegister(reg);
  if (info == nullptr || (info->access & (kRead | kWrite)) == 0) return false;
  switch (reg) {
    case REG_INDIRECT_DATA:
      // A refused read returns before the counter and the stored word change.
      if (!IndirectRead(value)) return false;
      registers_.Set(selected_, reg, *value);
      break;
    // After a press the first read gives 3 (held and clicked), the next gives 1 while the button
    // is still down, and 0 follows once it is released.
    case REG_BUTTON:
      *value = PeekLocked(selected_, reg);
      buttonLatched_ = false;  // a click is reported once
      break;
    default:
      *value = PeekLocked(selected_, reg);
  }
  registers_.CountRead(selected_, reg);
  return true;
}

// Computes a register's value with no side effects, so Snapshot can use it without clearing a
// click or moving the memory address. For the indirect data register it gives the last word moved.
uint16_t Camera::PeekLocked(int channel, uint16_t reg) const {
  switch (reg) {
    case REG_DISTANCE:
      return DistanceReading();
    case REG_FLASH_STATUS:
      return FlashReadyLocked() ? 1 : 0;
    case REG_BUTTON:
      return static_cast<uint16_t>((buttonHeld_ ? 1 : 0) | (buttonLatched_ ? 2 : 0));
    default:
      return registers_.Get(channel, reg);
  }
}

// Checks come before any change, so a refused write leaves the stored word, the counter and the
// log as they were.
bool Camera::WriteLocked(uint16_t reg, uint16_t value) {
  const RegisterInfo* info = FindRegister(reg);
  if (info == nullptr || (info->access & kWrite) == 0 || !AcceptsValue(*info, value)) {
    return false;
  }
  // Taken before the switch, because a write to the channel register changes selected_; that write
  // is stored and logged under the channel it was sent to.
  const int channel = selected_;
  switch (reg) {
    case REG_INDIRECT_DATA:
      if (!IndirectWrite(value)) return false;
      break;
    case REG_INDIRECT_ADDRESS:
      indirectSelect_ = value;
      break;
    case REG_CHANNEL:
      selected_ = value;
      break;
    case REG_FLICKER:
      // The shutter register keeps its count, so its exposure time changes with the new rate.
      registers_.Set(channel, REG_SHUTTER_RATE, ShutterRate(value));
      break;
    case REG_AUDIO_OUT:
      // The low byte 128 is the play strobe; the high byte picks the sound.
      if ((value & 0xFF) == 0x80) {
        ++audioPulses_;
        lastTone_ = value >> 8;
      }
      break;
    default:
      break;
  }
  registers_.Set(channel, reg, value);
  registers_.CountWrite(channel, reg);
  registers_.Log({reg, value, static_cast<uint8_t>(channel), 0});
  return true;
}

// The indirect address register selects what the data register stands for. That selection, the
// memory and the sensor address are shared by both channels; the sensor registers themselves are
// separate for each.
bool Camera::IndirectRead(uint16_t* value) {
  switch (indirectSelect_) {
    case IND_MEMORY_ADDRESS:
      *value = memory_.Address();
      return true;
    case IND_MEMORY_COMMAND:
      *value = memory_.LastCommand();
      return true;
    case IND_MEMORY_DATA:
      return memory_.ReadNext(value);
    case IND_SENSOR_ADDRESS:
      *value = sensorAddress_;
      return true;
    case IND_SENSOR_DATA:
      *value = sensor_[selected_][sensorAddress_];
      return true;
    default:
      return false;
  }
}

bool Camera::IndirectWrite(uint16_t value) {
  switch (indirectSelect_) {
    case IND_MEMORY_ADDRESS:
      memory_.SetAddress(value);
      return true;
    case IND_MEMORY_COMMAND:
      return memory_.Command(value);
    case IND_MEMORY_DATA:
      return memory_.WriteNext(value);
    case IND_SENSOR_ADDRESS:
      // This bound is what lets the sensor data accesses index the array without a check of their
      // own.
      if (value >= kSensorRegisterCount) return false;
      sensorAddress_ = value;
      return true;
    case IND_SENSOR_DATA:
      sensor_[selected_][sensorAddress_] = value;
      // Lets a snapshot tell a register the host wrote from one still at its initial value.
      sensorWritten_[selected_].set(sensorAddress_);
      return true;
    default:
      return false;
  }
}

// Moves one word per two bytes, low byte first. An odd length still fetches a whole word and drops
// its high byte: 3 bytes take two words. If a word is refused the call fails, but the words before
// it have already been read and are in the buffer.
bool Camera::ReadBlock(uint16_t reg, std::span<uint8_t> out) {
  std::lock_guard lock(mutex_);
  if (reg != REG_INDIRECT_DATA) return false;
  for (size_t i = 0; i < out.size(); i += 2) {
    uint16_t word = 0;
    if (!IndirectRead(&word)) return false;
    out[i] = static_cast<uint8_t>(word & 0xFF);
    if (i + 1 < out.size()) out[i + 1] = static_cast<uint8_t>(word >> 8);
    registers_.Set(selected_, reg, word);
  }
  registers_.CountRead(selected_, reg);
  return true;
}

bool Camera::WriteBlock(uint16_t reg, std::span<const uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (reg == REG_TONE_CURVE || reg == REG_QUANT_TABLE) {
    // Tables are replaced whole; any other length is refused before the stored table changes.
    if (data.size() != kTableBytes) return false;
    registers_.SetTable(selected_, reg, data.data());
  } else if (reg == REG_INDIRECT_DATA) {
    for (size_t i = 0; i < data.size(); i += 2) {
      // An odd last byte is written as a word with a zero high byte.
      const uint16_t high = i + 1 < data.size() ? data[i + 1] : 0;
      const auto word = static_cast<uint16_t>(data[i] | (high << 8));
      if (!IndirectWrite(word)) return false;
      registers_.Set(selected_, reg, word);
    }
  } else {
    return false;
  }
  registers_.CountWrite(selected_, reg);
  // The log entry has no value but a byte count, whereas a single register write logs its value
  // and a count of 0.
  registers_.Log({reg, 0, static_cast<uint8_t>(selected_), static_cast<uint32_t>(data.size())});
  return true;
}

uint16_t Camera::DistanceReading() const {
  const scene::Subject s = subject_.Current();
  // An absent subject reads as the top of the range, which is also where the clamp below stops a
  // very distant one.
  if (!s.present) return kNoTargetDistanceMm;
  return static_cast<uint16_t>(
      std::clamp(std::lround(s.distanceMm), 0L, static_cast<long>(kNoTargetDistanceMm)));
}

// The capacitor recharges in kFlashRechargeSeconds of camera time; a host that polls the
// ready bit with no frames flowing sees it come back after the same time on the wall clock.
bool Camera::FlashReadyLocked() const {
  // The flag says that a pulse has been fired; from then on the two timers decide, and whichever
  // runs out first makes the flash ready.
  if (!flashCharging_) return true;
  const std::chrono::duration<double> wall = Clock::now() - flashWallTime_;
  return time_ - flashCameraTime_ >= kFlashRechargeSeconds || wall.count() >= kFlashRechargeSeconds;
}

// The cheap test for whether a frame may be asked for. NextFrameJob repeats it under its own lock,
// since the registers can change in between, and also refuses a window that is too small.
bool Camera::FrameDue() const {
  std::lock_guard lock(mutex_);
  return registers_.Get(selected_, REG_STREAM_MODE) != 0 && !stallFault_;
}

// The source is the whole field of view scaled to the programmed size, cut to the sensor;
// the window is cut to the source and to whole YUYV pixel pairs, and moved inside it.
scene::Readout Camera::EffectiveReadout(int channel) const {
  auto reg = [&](uint16_t r) { return static_cast<int>(registers_.Get(channel, r)); };
  scene::Readout r;
  r.sensorWidth = reg(REG_MAX_WIDTH);
  r.sensorHeight = reg(REG_MAX_HEIGHT);
  // Each bound relies on the one before it: source, then window, then offset. With a source and
  // window 641 wide, the window becomes 640, and an offset of 50 is cut to 1.
  r.sourceWidth = std::min(reg(REG_SOURCE_WIDTH), r.sensorWidth);
  r.sourceHeight = std::min(reg(REG_SOURCE_HEIGHT), r.sensorHeight);
  r.windowWidth = std::min(reg(REG_WINDOW_WIDTH), r.sourceWidth) & ~1;
  r.windowHeight = std::min(reg(REG_WINDOW_HEIGHT), r.sourceHeight);
  r.aoiX = std::min(reg(REG_AOI_X), r.sourceWidth - r.windowWidth);
  r.aoiY = std::min(reg(REG_AOI_Y), r.sourceHeight - r.windowHeight);
  r.flip = reg(REG_FLIP) != 0;
  r.mirror = reg(REG_MIRROR) != 0;
  return r;
}

// Translates registers into light and sensor settings. The infrared word packs the level in bits 3
// to 7 and the selection in bits 13 to 15: 0x40A0 gives level 20 and selection 2.
scene::Exposure Camera::ExposureFor(int channel) const {
  scene::Exposure e;
  const uint16_t ir = registers_.Get(channel, REG_IR_ILLUMINATION);
  e.irLevel = (ir >> 3) & 31;
  e.irSelection = ir >> 13;
  // A shutter of 0 counts as one unit. Taking the maximum as a double also keeps the division from
  // being done in integers.
  e.shutterSeconds = std::max<double>(registers_.Get(channel, REG_SHUTTER), 1) /
                     registers_.Get(channel, REG_SHUTTER_RATE);
  e.analogGain = sensor_[channel][kSensorAnalogGain];
  e.whiteLevel = registers_.Get(channel, REG_WHITE_ILLUMINATION);
  const TableBlock& tone = registers_.Table(channel, REG_TONE_CURVE);
  // Points into the register storage, so it is valid only while the mutex is held; NextFrameJob
  // copies the bytes before it lets go.
  e.toneCurve = tone.present ? tone.bytes.data() : nullptr;
  e.nominalDistanceMm = config_.nominalDistanceMm;
  return e;
}

// Meters the scene through the renderer and moves the shutter part of the way toward the
// target, in whole mains half-periods once the exposure is that long (no banding).
void Camera::RunAutoExposure(int channel, const scene::Exposure& exposure,
                             const scene::Subject& subject) {
  // The clamp keeps the index into the three targets in range.
  const int mode = std::clamp<int>(registers_.Get(channel, REG_AGC), 1, 3);
  // Four brightness steps shift the target by one luma level: at 168, average metering aims for
  // 118 + 10 = 128. The lowest possible target is 100 - 32 = 68, so the square root below never
  // sees a negative number.
  const double target = kAgcTargets[mode - 1] +
                        (static_cast<int>(registers_.Get(channel, REG_BRIGHTNESS)) - 128) / 4.0;
  // The floor of 1 avoids dividing by zero on a black picture.
  const double mean = std::max(sources_[channel]->MeanLuma(exposure, subject), 1.0);
  const double ratio = target / mean;
  if (std::abs(ratio - 1) < kAgcDeadBand) return;
  const uint16_t rate = registers_.Get(channel, REG_SHUTTER_RATE);
  const double shutter = std::max<double>(registers_.Get(channel, REG_SHUTTER), 1);
  // The square root damps the step and the clamp limits it to a halving or doubling per frame: a
  // mean of 32 with a target of 128 gives a ratio of 4 and doubles the shutter.
  long next = std::lround(shutter * std::clamp(std::sqrt(ratio), 0.5, 2.0));
  next = std::clamp(next, 1L, static_cast<long>(rate / 4));
  // Rounding can also hold the shutter still: at 3 periods a ratio of 1.21 asks for 3.3, which
  // goes back to 3.
  if (next >= kFlickerPeriodUnits) {
    next = std::max(1L, std::lround(static_cast<double>(next) / kFlickerPeriodUnits)) *
           kFlickerPeriodUnits;
  }
  registers_.Set(channel, REG_SHUTTER, static_cast<uint16_t>(next));
}

// Gains that neutralise the light: the ambient light is warm, the white LEDs are not, and a
// near face fills the frame with skin tones.
void Camera::AwbTarget(const scene::Subject& subject, int* red, int* blue) const {
  const double white = registers_.Get(selected_, REG_WHITE_ILLUMINATION);
  // 1 with the white LEDs off, falling to 0 at level 128 and above.
  const double warm = 1 - std::min(1.0, white / 128);
  // At the nominal distance this is 8, so with the LEDs off the targets are red 100 and blue 154.
  // A nearer face adds at most 12.
  const double skin = subject.present
                          ? 8 * std::clamp(config_.nominalDistanceMm / subject.distanceMm, 0.0, 1.5)
                          : 0;
  *red = static_cast<int>(std::lround(128 - 20 * warm - skin));
  *blue = static_cast<int>(std::lround(128 + 26 * warm));
}

// Moves each gain a quarter of the way per frame. Integer division yields 0 once the gap is below
// 4, and the gain then jumps to its target instead of stopping short: from 128 toward 100 it goes
// 121, 116, 112 and so on to 103, then 100.
void Camera::RunAutoWhiteBalance(int channel, const scene::Subject& subject) {
  int targets[2];
  AwbTarget(subject, &targets[0], &targets[1]);
  const uint16_t regs[2] = {REG_RED_BALANCE, REG_BLUE_BALANCE};
  for (int i = 0; i < 2; ++i) {
    const int now = registers_.Get(channel, regs[i]);
    const int step = (targets[i] - now) / 4;
    const int next = step != 0 ? now + step : targets[i];
    registers_.Set(channel, regs[i], static_cast<uint16_t>(next));
  }
}

// Builds everything the next frame needs while holding the lock. When it returns false nothing has
// changed; when it returns true, the automatic exposure and white balance may have stepped and the
// flash may have begun to recharge.
bool Camera::NextFrameJob(FrameJob* job) {
  std::lock_guard lock(mutex_);
  const uint16_t streamMode = registers_.Get(selected_, REG_STREAM_MODE);
  if (streamMode == 0 || stallFault_) return false;
  const int channel = selected_;
  const scene::Readout readout = EffectiveReadout(channel);
  // Rounding down to pixel pairs turns a window one pixel wide into 0, which leaves nothing to
  // render.
  if (readout.windowWidth < 2 || readout.windowHeight < 1) return false;
  auto reg = [&](uint16_t r) { return registers_.Get(channel, r); };

  const scene::Subject subject = subject_.Current();
  scene::Exposure exposure = ExposureFor(channel);
  if (reg(REG_AGC) != 0) {
    // Metering runs before the pause and the flash are filled in, so a flash does not pull the
    // exposure down.
    RunAutoExposure(channel, exposure, subject);
    // Read back so that this frame already uses the shutter just chosen.
    exposure.shutterSeconds = static_cast<double>(reg(REG_SHUTTER)) / reg(REG_SHUTTER_RATE);
  }
  if (reg(REG_WHITE_BALANCE) != 0) RunAutoWhiteBalance(channel, subject);

  // A pause in the stream is lived in wall time: the lamps lit now lit the subject meanwhile.
  if (lastFrameWall_) {
    const std::chrono::duration<double> pause = Clock::now() - *lastFrameWall_;
    exposure.pauseSeconds = std::min(pause.count(), kLongestPauseSeconds);
  }

  // Manual mode burns the flash LEDs at the host's level; the other modes fire one pulse
  // with a still frame and then recharge.
  const uint16_t flashMode = reg(REG_FLASH_MODE);
  const uint16_t flashLevel = reg(REG_FLASH_ILLUMINATION);
  // Manual light neither waits for the capacitor nor discharges it, and each frame taken with it
  // counts as a flash fired.
  if (flashMode == 0 && flashLevel > 0) {
    exposure.flash = true;
    exposure.flashLevel = flashLevel;
  } else if (flashMode != 0 && streamMode == 2 && FlashReadyLocked()) {
    int level = flashLevel;
    if (flashMode == 2) {
      // Light falls off with the square of the distance, so the level grows with it: at twice the
      // nominal distance it is 6 * 4 = 24. With nobody present the no-target distance is used, and
      // the level is capped at 255.
      const double ratio = static_cast<double>(DistanceReading()) / config_.nominalDistanceMm;
      const bool dark = sources_[channel]->MeanLuma(exposure, subject) < kDarkSceneMean;
      level =
          dark ? std::clamp(static_cast<int>(std::lround(kAutoFlashLevelAtNominal * ratio * ratio)),
                            1, 255)
               : 0;
    }
    // At level 0 no pulse is fired, so the capacitor stays charged.
    if (level > 0) {
      exposure.flash = true;
      exposure.flashLevel = level;
      exposure.pauseSeconds = 0;  // the pulse lights this frame only, not the pause before it
      flashCharging_ = true;
      // Camera time before this frame; the frame's own duration, added by FrameSent, therefore
      // counts toward the recharge.
      flashCameraTime_ = time_;
      flashWallTime_ = Clock::now();
    }
  }
  if (exposure.flash) ++flashesFired_;

  job->channel = channel;
  // Only a proposal: the counter moves in FrameSent, so a job that is never sent leaves its number
  // to the next one.
  job->frameNumber = framesSent_ + 1;
  job->timeSeconds = time_;
  job->readout = readout;
  job->hasToneCurve = exposure.toneCurve != nullptr;
  if (job->hasToneCurve) {
    std::copy_n(exposure.toneCurve, job->toneCurve.size(), job->toneCurve.begin());
  }
  job->toneCurveGeneration = registers_.Table(channel, REG_TONE_CURVE).generation;
  // The pointer must not leave the lock, because a later table write would change the bytes under
  // the renderer; the copy in the job replaces it.
  exposure.toneCurve = nullptr;
  job->exposure = exposure;
  job->subject = subject;

  job->picture.brightness = reg(REG_BRIGHTNESS);
  job->picture.contrast = reg(REG_CONTRAST);
  if (channel == kFaceChannel) {
    int red, blue;
    // The picture is tinted by how far the gains are from what the light calls for: a red gain of
    // 120 where 100 is right shifts red by +10, and matching gains shift nothing.
    AwbTarget(subject, &red, &blue);
    job->picture.saturation = reg(REG_SATURATION);
    job->picture.redShift = (reg(REG_RED_BALANCE) - red) / 2;
    job->picture.blueShift = (reg(REG_BLUE_BALANCE) - blue) / 2;
  } else {
    // The iris sensor is monochrome: no colour to saturate or balance.
    job->picture.saturation = kNeutralLevel;
    job->picture.redShift = job->picture.blueShift = 0;
  }
  job->overlay = reg(REG_OVERLAY) != 0;
  job->compressed = reg(REG_COMPRESSION) == 16;
  const TableBlock& quant = registers_.Table(channel, REG_QUANT_TABLE);
  job->quantGeneration = quant.generation;
  // Until the host loads its own tables the standard ones apply.
  job->quant = quant.present ? QuantTablesFromBlock(quant.bytes.data()) : StandardQuantTables();
  job->corruptJpeg = corruptJpegFault_;
  return true;
}

// Runs without the mutex, so register requests are answered while a picture is being rendered. The
// span does not own the bytes it refers to.
std::span<const uint8_t> Camera::Produce(const FrameJob& job, bool reuse,
                                         scene::GroundTruth* truth) {
  return sources_[job.channel]->Produce(job, reuse, truth);
}

// The one place where camera time moves, so the subject stands still while no frames are sent. The
// wall clock is noted as well, because NextFrameJob measures the pause from it.
void Camera::FrameSent(const FrameJob& job, size_t bytes, double seconds,
                       const scene::GroundTruth& truth) {
  std::lock_guard lock(mutex_);
  time_ += seconds;
  subject_.Advance(seconds);
  ++framesSent_;
  lastFrameBytes_ = bytes;
  lastFrameWall_ = Clock::now();
  // Face frames leave the last iris truth in place.
  if (job.channel == kIrisChannel) truth_ = truth;
}

void Camera::PressButton() {
  std::lock_guard lock(mutex_);
  buttonHeld_ = true;
  buttonLatched_ = true;
}

void Camera::ReleaseButton() {
  std::lock_guard lock(mutex_);
  buttonHeld_ = false;
}

// Latches a click without holding the button, so the next read gives 2 and the one after it 0,
// unless it is also held.
void Camera::ClickButton() {
  std::lock_guard lock(mutex_);
  buttonLatched_ = true;
}

void Camera::SetSubjectDistance(double mm) {
  std::lock_guard lock(mutex_);
  subject_.OverrideDistance(mm);
}

void Camera::SetSubjectPresent(bool present) {
  std::lock_guard lock(mutex_);
  subject_.SetPresent(present);
}

void Camera::SetSubjectSpoof(bool spoof) {
  std::lock_guard lock(mutex_);
  subject_.SetSpoof(spoof);
}

void Camera::SetSubjectLids(double droopMm) {
  std::lock_guard lock(mutex_);
  subject_.SetLidDroop(droopMm);
}

void Camera::MoveSubject(double dxMm, double dyMm) {
  std::lock_guard lock(mutex_);
  subject_.Move(dxMm, dyMm);
}

// Returns false for a scenario name the subject model does not know.
bool Camera::SetScenario(const std::string& name) {
  std::lock_guard lock(mutex_);
  return subject_.SetScenario(name, config_.nominalDistanceMm);
}

void Camera::SetStallFault(bool on) {
  {
    std::lock_guard lock(mutex_);
    stallFault_ = on;
  }
  // Called for both settings and after the lock is released: a waiting reader has to look at
  // FrameDue again when the stall ends.
  Notify();
}

void Camera::SetCorruptJpegFault(bool on) {
  std::lock_guard lock(mutex_);
  // Copied into each job as it is built, so a job already handed out keeps the earlier setting.
  corruptJpegFault_ = on;
}

void Camera::SetSlowLinkFault(bool on) {
  std::lock_guard lock(mutex_);
  slowLinkFault_ = on;
}

bool Camera::SlowLinkFault() const {
  std::lock_guard lock(mutex_);
  return slowLinkFault_;
}

// Copies everything under a single lock, so the values belong to the same moment, and reads
// through PeekLocked so that looking does not disturb what the host will see.
CameraSnapshot Camera::Snapshot() const {
  std::lock_guard lock(mutex_);
  CameraSnapshot s;
  s.selectedChannel = selected_;
  for (int c = 0; c < kChannelCount; ++c) {
    ChannelSnapshot& ch = s.channels[c];
    for (const RegisterInfo& info : kRegisterMap) {
      // Distance, flash status and button are computed for the camera as a whole and appear alike
      // under both channels.
      ch.registers[info.number] = PeekLocked(c, info.number);
      ch.counts[info.number] = registers_.Counts(c, info.number);
    }
    ch.toneCurve = registers_.Table(c, REG_TONE_CURVE);
    ch.quantTables = registers_.Table(c, REG_QUANT_TABLE);
    ch.sensor = sensor_[c];
    ch.sensorWritten = sensorWritten_[c];
  }
  // Sized for the fullest log first, then cut to the number of entries actually copied.
  s.log.resize(kWriteLogCapacity);
  s.log.resize(registers_.CopyLog(s.log.data()));
  s.framesSent = framesSent_;
  s.lastFrameBytes = lastFrameBytes_;
  s.cameraTimeSeconds = time_;
  // The lamp values come from the iris channel's registers, whichever channel is selected.
  s.irComposite = registers_.Get(kIrisChannel, REG_IR_ILLUMINATION);
  // The colour sits in bits 8 to 10: 0x0500 gives 5.
  s.ledColour = (registers_.Get(kIrisChannel, REG_RGB_LED) >> 8) & 7;
  s.flashLevel = registers_.Get(kIrisChannel, REG_FLASH_ILLUMINATION);
  s.flashReady = FlashReadyLocked();
  s.flashesFired = flashesFired_;
  s.audioPulses = audioPulses_;
  s.lastTone = lastTone_;
  s.buttonBits = PeekLocked(selected_, REG_BUTTON);
  s.stallFault = stallFault_;
  s.corruptJpegFault = corruptJpegFault_;
  s.slowLinkFault = slowLinkFault_;
  s.scenario = subject_.Scenario();
  s.subject = subject_.Current();
  s.groundTruth = truth_;
  return s;
}

}  // namespace vcam::device
