// A pipeline that runs on does not grow: the heap's bytes in use (malloc's own count, exact to
// the byte, where the resident size moves by pages) are the same after a long run as after
// the first seconds. Ten seconds by default (some 1,500 frames: a leak of a few bytes a frame
// shows); ORVANTA_GST_SOAK_SECONDS=60 runs it for a minute.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pipeline.h"
#include "vcam_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using gsttest::milliseconds;

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Runs the pipeline for `duration`, reading its bus as an application would.
void RunFor(gsttest::Pipeline& pipeline, Clock::duration duration) {
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    gsttest::Message message = pipeline.WaitFor(GST_MESSAGE_ELEMENT, milliseconds(50));
    ASSERT_FALSE(message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
        << gsttest::ErrorText(message.get());
  }
}

TEST(TalcoreSrcMemory, APipelineThatRunsOnDoesNotGrow) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator keeps malloc's count at 0; its leak checker "
                  "watches this build";
#endif
  const char* asked = std::getenv("ORVANTA_GST_SOAK_SECONDS");
  const int seconds = asked ? std::atoi(asked) : 10;
  testsupport::DeviceDir dir;
  // The subject walks up and away, so that the acquisition messages come and go meanwhile.
  testsupport::VcamProcess camera(dir, {"--scenario", "approach"});
  gsttest::Pipeline pipeline("talcoresrc overlay=true ! videoconvert ! fakesink");
  ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  ASSERT_NO_FATAL_FAILURE(RunFor(pipeline, std::chrono::seconds(2)));  // pools and caches filled
  const size_t settled = HeapInUse();
  ASSERT_NO_FATAL_FAILURE(RunFor(pipeline, std::chrono::seconds(seconds)));
  const size_t after = HeapInUse();
  std::printf("heap in use: %zu bytes settled, %zu after %d s more\n", settled, after, seconds);
  // Room for the odd allocation of GStreamer's own that comes late (a debug category, a
  // message that is still on its way), none for a frame's.
  EXPECT_LT(after, settled + 16 * 1024) << "from " << settled << " to " << after << " bytes";
}

}  // namespace
