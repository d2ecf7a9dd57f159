// The camera: register semantics for both channels (what each register does when read or
// written), the indirect bus to camera memory and the sensors, the automatic exposure and
// white balance, flash, sound and button, the subject in front of the lens, and the frames
// the bulk pipe delivers. Thread-safe: control requests, the bulk pipe and the operator
// channel run on different threads.
#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "device/camera_config.h"
#include "device/camera_memory.h"
#include "device/camera_snapshot.h"
#include "device/defect_map.h"
#include "device/frame_job.h"
#include "device/frame_source.h"
#include "device/register_bus.h"
#include "device/registers.h"
#include "device/usb_descriptors.h"
#include "scene/scene.h"

namespace vcam::device {

// Shutter units per second for each flicker setting. One mains half-period (1/100 s at
// 50 Hz, 1/120 s at 60 Hz) is 200 units either way, and both rates keep the host's shutter
// step table linear well past 1/138 s.
inline constexpr uint16_t kShutterRate50Hz = 20000;
inline constexpr uint16_t kShutterRate60Hz = 24000;
inline constexpr uint16_t kFlickerPeriodUnits = 200;
inline constexpr double kFlashRechargeSeconds = 1.5;
inline constexpr uint16_t kNoTargetDistanceMm = 2000;  // the range sensor's far limit

Identity CameraIdentity(const CameraConfig& config);

class Camera : public RegisterBus {
 public:
  explicit Camera(const CameraConfig& config);

  // RegisterBus: the vendor requests, false for a stall.
  bool ReadRegister(uint16_t reg, uint16_t* value) override;
  bool WriteRegister(uint16_t reg, uint16_t value) override;
  bool ReadBlock(uint16_t reg, std::span<uint8_t> out) override;
  bool WriteBlock(uint16_t reg, std::span<const uint8_t> data) override;

  // The bulk pipe; one caller at a time. A frame is due while the stream runs and no stall
  // fault holds it back.
  bool FrameDue() const;
  // Snapshots the next frame (running the automatic exposure, white balance and flash on
  // the way); false when no frame is due or the geometry gives an empty window.
  bool NextFrameJob(FrameJob* job);
  std::span<const uint8_t> Produce(const FrameJob& job, bool reuse, scene::GroundTruth* truth);
  // A frame left the camera: its exposure and transfer took `seconds` of camera time.
  void FrameSent(const FrameJob& job, size_t bytes, double seconds,
                 const scene::GroundTruth& truth);

  // The operator's hands.
  void PressButton();
  void ReleaseButton();
  void ClickButton();
  void SetSubjectDistance(double mm);
  void SetSubjectPresent(bool present);
  void SetSubjectSpoof(bool spoof);
  void SetSubjectLids(double droopMm);
  void MoveSubject(double dxMm, double dyMm);
  bool SetScenario(const std::string& name);
  void SetStallFault(bool on);
  void SetCorruptJpegFault(bool on);
  // The link, not the camera: every reply to a host trickles out a byte at a time.
  void SetSlowLinkFault(bool on);
  bool SlowLinkFault() const;

  CameraSnapshot Snapshot() const;

  // Called (without the camera's lock held) after anything that can start, stop or hold
  // back the stream.
  void SetStreamListener(std::function<void()> listener);

 private:
  using Clock = std::chrono::steady_clock;

  int Channel() const { return selected_; }
  uint16_t Reg(uint16_t reg) const { return registers_.Get(selected_, reg); }
  bool ReadLocked(uint16_t reg, uint16_t* value);
  bool WriteLocked(uint16_t reg, uint16_t value);
  uint16_t PeekLocked(int channel, uint16_t reg) const;
  bool IndirectRead(uint16_t* value);
  bool IndirectWrite(uint16_t value);
  uint16_t DistanceReading() const;
  bool FlashReadyLocked() const;
  scene::Readout EffectiveReadout(int channel) const;
  scene::Exposure ExposureFor(int channel) const;
  void RunAutoExposure(int channel, const scene::Exposure& exposure, const scene::Subject& subject);
  void RunAutoWhiteBalance(int channel, const scene::Subject& subject);
  void AwbTarget(const scene::Subject& subject, int* red, int* blue) const;
  void Notify();

  const CameraConfig config_;
  mutable std::mutex mutex_;
  std::function<void()> listener_;

  RegisterFile registers_;
  int selected_ = kIrisChannel;
  uint16_t indirectSelect_ = 0;
  uint16_t sensorAddress_ = 0;
  std::array<std::array<uint16_t, kSensorRegisterCount>, kChannelCount> sensor_{};
  std::array<std::bitset<kSensorRegisterCount>, kChannelCount> sensorWritten_;
  CameraMemory memory_;

  std::array<DefectMap, kChannelCount> defects_;
  std::array<std::unique_ptr<FrameSource>, kChannelCount> sources_;
  scene::SubjectModel subject_;

  double time_ = 0;
  uint64_t framesSent_ = 0;
  uint64_t lastFrameBytes_ = 0;
  scene::GroundTruth truth_;

  bool buttonHeld_ = false;
  bool buttonLatched_ = false;
  bool flashCharging_ = false;
  double flashCameraTime_ = 0;
  Clock::time_point flashWallTime_;
  std::optional<Clock::time_point> lastFrameWall_;  // when the last frame went out
  uint64_t flashesFired_ = 0;
  uint64_t audioPulses_ = 0;
  int lastTone_ = 0;
  bool stallFault_ = false;
  bool corruptJpegFault_ = false;
  bool slowLinkFault_ = false;
};

}  // namespace vcam::device
