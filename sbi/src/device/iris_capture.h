// The registration capture on the held camera: the capture layer's automatic acquisition of
// the wanted eyes, without eye marks, each cut eye made into its own iris record and scored;
// the best record per eye is kept, and the capture ends as soon as every wanted eye reaches
// the requested score, else when the time is up with the best eyes it has.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "protocol/error_codes.h"
#include "records/eye_record.h"
#include "settings/viewer_settings.h"
#include "setup/camera.h"
#include "stills/iris_pictures.h"

namespace sbi::device {

struct BestEye {
  const capture::EyeSide* side = nullptr;
  std::vector<uint8_t> record;  // a one-eye record; empty while no cut of this eye was had
  int quality = -1;             // the record's overall score, 0-100
  std::chrono::system_clock::time_point taken;
};

struct IrisCaptureOutcome {
  protocol::ErrorCode error = protocol::ErrorCode::kSuccess;
  std::vector<BestEye> eyes;  // the eyes had, left before right
};

IrisCaptureOutcome CaptureIrises(capture::Camera& camera, capture::ViewerSettings& settings,
                                 int32_t wanted, std::chrono::milliseconds timeout, double score,
                                 const capture::RecordOptions& options,
                                 const std::function<bool()>& stop);

}  // namespace sbi::device
