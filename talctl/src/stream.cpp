// talctl stream: the preview of either camera with the viewer's settings, reported twice a
// second, as a line of text or of JSON: frames per second, the picture's mean level, the
// subject's distance, automatic acquisition's readiness and the capture button.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "device.h"
#include "output.h"
#include "stills/picture.h"

namespace talctl {

namespace {

using Clock = std::chrono::steady_clock;

// Pulls preview pictures one after another until the time is up or a stop signal is noticed, and
// prints a status line when a report is due. One settings object sizes the buffer, opens the
// camera and starts the preview, so these three have to agree on it. Stop signals are caught
// before the camera is opened, and the loop tests for them between pictures.
constexpr double kDefaultSeconds = 10;
constexpr auto kReportInterval = std::chrono::milliseconds(500);

// Averages the bytes received, whatever the pixel format, and rounds down: 10 and 13 give 11. The
// 64-bit sum cannot overflow, while 32 bits could from about 16.8 million bytes of 255. An empty
// picture gives 0 instead of a division by zero.
unsigned MeanLevel(const capture::Picture& picture, uint32_t bytes) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < bytes; ++i) sum += picture.bits[i];
  return bytes ? static_cast<unsigned>(sum / bytes) : 0;
}

}  // namespace

int RunStream(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"stream takes no operands"};
  const std::optional<std::string> secondsText = line.Value("--seconds");
  const double seconds = secondsText ? ParseSeconds(*secondsText, "--seconds") : kDefaultSeconds;
  const bool json = line.Has("--json");
  capture::ViewerSettings settings;
  settings.VideoSource = SourceOption(line);
  const capture::CameraSettings& record = *settings.Active();
  const capture::PictureSize size = capture::ModeSize(record, capture::kPreviewFields).value();
  capture::Picture picture;
  if (capture::MakePicture(picture, size.width, size.height, record.PreviewFormat) != 0)
    return Problem("no memory for the preview picture");

  CatchStopSignals();
  Device device;
  if (const int failed = OpenAsViewer(device, settings)) return failed;
  capture::StartPreview(device, settings);

  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  Clock::time_point report = start + kReportInterval;
  unsigned frames = 0;
  while (Clock::now() < end && !StopRequested()) {
    uint32_t bytes = 0;
    const int32_t status = device.GetImage(picture.Bits(), picture.BitsSize(), &bytes);
    if (status != OC_SUCCESS) return Failure("no picture from the camera", status);
    ++frames;
    if (Clock::now() < report) continue;
    const double elapsed = std::chrono::duration<double>(report - start).count();
    const double interval = std::chrono::duration<double>(kReportInterval).count();
    const double rate = frames / interval;
    const unsigned level = MeanLevel(picture, bytes);
    // A read that fails ends the command at once: a camera that froze after the frame has
    // already cost this read its whole exchange, and the next frame would cost another.
    int32_t distance = 0;
    uint16_t ready = 0, pressed = 0;
    int32_t read = device.GetControl(OC_CONTROL_DISTANCE, &distance, sizeof distance);
    if (read == OC_SUCCESS)
      read = device.GetControl(OC_CONTROL_AUTO_ACQUIRE_READY, &ready, sizeof ready);
    if (read == OC_SUCCESS)
      read = device.GetControl(OC_CONTROL_CAPTURE_BUTTON, &pressed, sizeof pressed);
    if (read != OC_SUCCESS) return Failure("no report from the camera", read);
    if (json) {
      // One document a line, so that a reader can take each report as it comes.
      std::printf("%s\n", nlohmann::json({{"seconds", std::round(elapsed * 10) / 10},
                                          {"framesPerSecond", std::round(rate * 10) / 10},
                                          {"meanLevel", level},
                                          {"distanceMm", distance},
                                          {"ready", ready != 0},
                                          {"buttonPressed", pressed != 0}})
                              .dump()
                              .c_str());
    } else {
      std::printf("t=%5.1fs  %5.1f frames/s  mean level %3u  distance %4d mm  %-9s  button %s\n",
                  elapsed, rate, level, static_cast<int>(distance), ready ? "ready" : "not ready",
                  pressed ? "pressed" : "up");
    }
    std::fflush(stdout);
    frames = 0;
    report += kReportInterval;
  }
  return 0;
}

}  // namespace talctl
