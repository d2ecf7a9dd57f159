// talcoresrc in real pipelines against real virtual cameras: the element as gst-inspect shows
// it, its pictures against the library's own, negotiation, the end of a stream, its buffers,
// timestamps and latency, the camera's messages, its controls, and the camera's faults.
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "holder.h"
#include "library_pictures.h"
#include "pipeline.h"
#include "vcam_process.h"

namespace {

using gsttest::LibraryCall;
using gsttest::Message;
using gsttest::milliseconds;
using gsttest::Pipeline;
using gsttest::Sample;
using testsupport::DeviceDir;
using testsupport::VcamProcess;

using Clock = std::chrono::steady_clock;

// Far above the library's 5 s waits for a camera that stops answering, far below forever.
constexpr milliseconds kHangBound(15000);

// Apart from the gst-inspect check, the tests run talcoresrc in gst-launch pipelines and judge it
// from up to three sides: the samples and messages that come out, the registers and ground truth
// in the virtual camera's state, and the pictures kept from the library's own calls. Small helpers
// turn these into values that can be compared. Where a test has both, the camera is started before
// the pipeline and outlives it, so the element always shuts down before its camera's process
// object goes.
std::vector<uint8_t> TopRowFirst(const std::vector<uint8_t>& bottomUp, size_t rowBytes) {
  std::vector<uint8_t> rows(bottomUp.size());
  const size_t height = bottomUp.size() / rowBytes;
  for (size_t y = 0; y < height; ++y)
    std::copy_n(bottomUp.begin() + (height - 1 - y) * rowBytes, rowBytes,
                rows.begin() + y * rowBytes);
  return rows;
}

// Copies the data out, so the result stays good after the sample is released. A buffer that cannot
// be mapped gives an empty vector, which fails the size comparison with a real picture.
std::vector<uint8_t> Bytes(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
  std::vector<uint8_t> bytes(map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
  return bytes;
}

int CapsInt(GstSample* sample, const char* field) {
  // Stays -1 when the caps lack the field, which matches no real width or height.
  int value = -1;
  gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), field, &value);
  return value;
}

int Register(const VcamProcess& camera, int channel, int reg) {
  // Both levels of the state are keyed by decimal strings: channel 0, register 5 is read from
  // ["registers"]["0"]["5"]. In these tests channel 0 is the iris sensor and channel 1 the face
  // sensor.
  return camera.State()["registers"][std::to_string(channel)][std::to_string(reg)].get<int>();
}

class TalcoreSrc : public ::testing::Test {
 protected:
  // As a fixture member it exists before the test body starts a camera in it and goes after that
  // camera. GoogleTest makes a new fixture for each test, so no test sees another's directory.
  DeviceDir dir_;
};

TEST_F(TalcoreSrc, InspectShowsTheElementAndItsPadTemplate) {
  // In the sanitizer build the tool must load the sanitizer's runtime before the plugin (and
  // leaves its own allocations to GStreamer's exit).
#ifdef ORVANTA_GST_TOOL_PRELOAD
  const std::string command = "env LD_PRELOAD=" ORVANTA_GST_TOOL_PRELOAD
                              " ASAN_OPTIONS=detect_leaks=0 gst-inspect-1.0 talcoresrc";
#else
  const std::string command = "gst-inspect-1.0 talcoresrc";
#endif
  FILE* tool = popen(command.c_str(), "r");
  ASSERT_NE(tool, nullptr);
  std::string out;
  char chunk[4096];
  // The output is read to its end before pclose waits for the tool; the other way round, a tool
  // blocked on a full pipe would never exit.
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, tool)) > 0;) out.append(chunk, n);
  EXPECT_EQ(pclose(tool), 0) << out;
  for (const char* expected :
       {"Orvanta camera source", "SRC template: 'src'", "video/x-raw", "image/jpeg", "GRAY8",
        "BGRx", "RGB16", "source", "overlay", "controls", "auto-exposure"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

// Every format, pulled through appsink, is the library's own picture of the same frame with its
// rows turned top row first (JPEG files byte for byte), and the eyes are where the camera put
// them.
TEST_F(TalcoreSrc, EveryFormatIsTheLibrarysPictureTopRowFirst) {
  VcamProcess camera(dir_, {"--scenario", "static"});
  // The last column names the library call whose output is compared with the buffer. BGRx is the
  // one case taken from the decompressor; the others are what OcGetImage wrote.
  const struct Case {
    const char* source;
    const char* caps;
    int bytesPerPixel;  // 0: a JPEG file
    LibraryCall call;
  } cases[] = {
      {"iris", "video/x-raw,format=GRAY8,width=640,height=180", 1, LibraryCall::kGetImage},
      {"iris", "video/x-raw,format=BGR,width=640,height=180", 3, LibraryCall::kGetImage},
      {"iris", "video/x-raw,format=RGB16,width=640,height=180", 2, LibraryCall::kGetImage},
      {"iris", "video/x-raw,format=BGRx,width=640,height=180", 4, LibraryCall::kDecompressMjpg},
      {"iris", "image/jpeg,width=640,height=180", 0, LibraryCall::kGetImage},
      {"face", "video/x-raw,format=BGR,width=320,height=240", 3, LibraryCall::kGetImage},
  };
  constexpr int kFrames = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.caps);
    // Must come before the pipeline starts, so that entry 0 is the stream's very first take. It
    // also drops what the previous case left.
    gsttest::KeepLibraryPictures(true);
    std::vector<Sample> samples;
    {
      // The inner scope destroys the pipeline before the kept pictures are read, so no call can
      // add to them meanwhile. The samples live outside it and hold their own references to their
      // buffers.
      Pipeline pipeline(std::string("talcoresrc source=") + c.source +
                        " num-buffers=" + std::to_string(kFrames) + " ! " + c.caps +
                        " ! appsink name=sink sync=false");
      ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
      for (int i = 0; i < kFrames; ++i) {
        samples.push_back(pipeline.Pull());
        ASSERT_TRUE(samples.back())
            << gsttest::ErrorText(pipeline.WaitFor(GST_MESSAGE_ERROR, milliseconds(0)).get());
      }
    }
    // The stream's first take only times the camera; each buffer holds the next picture.
    const std::vector<std::vector<uint8_t>> pictures = gsttest::LibraryPictures(c.call);
    gsttest::KeepLibraryPictures(false);
    // Three buffers need four takes. An extra or a missing one would shift the pairing below, so
    // the count is settled first.
    ASSERT_EQ(pictures.size(), size_t{kFrames + 1});
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<uint8_t> got = Bytes(samples[i].get());
      // For example 640 * 1 = 640 bytes for GRAY8, 640 * 3 = 1920 for BGR and 320 * 3 = 960 for
      // the face picture. These widths all give multiples of 4, so GStreamer's default strides add
      // no padding and the buffer can be compared whole. For JPEG the result is 0 and goes unused.
      const size_t rowBytes = size_t(CapsInt(samples[i].get(), "width")) * c.bytesPerPixel;
      const std::vector<uint8_t> want =
          c.bytesPerPixel ? TopRowFirst(pictures[i + 1], rowBytes) : pictures[i + 1];
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want) << "frame " << i;
      if (!c.bytesPerPixel) {
        // A JPEG file starts with the bytes FF D8.
        EXPECT_TRUE(got.size() > 2 && got[0] == 0xFF && got[1] == 0xD8);
      }
    }
    // Only the one-byte format lets y * 640 + x index a pixel's brightness directly.
    if (c.bytesPerPixel == 1) {
      const std::vector<uint8_t> grey = Bytes(samples.back().get());
      const nlohmann::json truth = camera.State()["groundTruth"];
      for (const char* eye : {"rightEye", "leftEye"}) {
        const int x = static_cast<int>(std::lround(truth[eye]["x"].get<double>()));
        const int y = static_cast<int>(std::lround(truth[eye]["y"].get<double>()));
        // Twenty rows past the lower edge of the iris. With an eye at y = 90 and a radius of 50
        // this is row 160; the assertion keeps the index inside the 180 rows.
        const int below = y + static_cast<int>(truth[eye]["irisRadius"].get<double>()) + 20;
        ASSERT_LT(below, 180);
        // The pupil is dark where the camera drew it; the skin under the eye is not.
        EXPECT_LT(grey[y * 640 + x] * 2, grey[below * 640 + x]) << eye;
      }
    }
  }
}

TEST_F(TalcoreSrc, CapsPickTheModeAskedFor) {
  VcamProcess camera(dir_, {"--scenario", "static"});
  // The last case gives neither format nor height, so the element has to complete the mode itself;
  // the expected height of 1200 checks its choice.
  const struct Case {
    const char* source;
    int channel;
    const char* caps;
    int width, height;
  } cases[] = {
      {"iris", 0, "video/x-raw,format=GRAY8,width=640,height=180", 640, 180},
      {"iris", 0, "video/x-raw,format=BGR,width=1280,height=360", 1280, 360},
      {"iris", 0, "image/jpeg,width=2560,height=720", 2560, 720},
      {"face", 1, "video/x-raw,format=RGB16,width=640,height=480", 640, 480},
      {"face", 1, "video/x-raw,width=1600", 1600, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.caps);
    Pipeline pipeline(std::string("talcoresrc source=") + c.source + " ! " + c.caps +
                      " ! appsink name=sink sync=false");
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Waiting for a sample makes sure that the caps are settled and the camera is streaming before
    // its registers are read. The pipeline is still playing at that point.
    Sample sample = pipeline.Pull();
    ASSERT_TRUE(sample);
    EXPECT_EQ(CapsInt(sample.get(), "width"), c.width);
    EXPECT_EQ(CapsInt(sample.get(), "height"), c.height);
    // The camera streams the window asked for.
    EXPECT_EQ(Register(camera, c.channel, 29), c.width);
    EXPECT_EQ(Register(camera, c.channel, 30), c.height);
  }
}

TEST_F(TalcoreSrc, AnImpossibleRequestFailsNegotiationNotTheCamera) {
  VcamProcess camera(dir_, {"--scenario", "static"});
  // The first two strings are caps for the default source: an odd width, and a JPEG size that it
  // does not offer. The third has to choose the face sensor, so it carries its own element.
  for (const char* caps : {"video/x-raw,width=641,height=180", "image/jpeg,width=320,height=240",
                           "talcoresrc source=face ! video/x-raw,width=2560,height=1920"}) {
    SCOPED_TRACE(caps);
    // rfind with position 0 is a prefix test: a string that already starts with the element only
    // gets a sink added.
    const std::string description = std::string(caps).rfind("talcoresrc", 0) == 0
                                        ? std::string(caps) + " ! fakesink"
                                        : std::string("talcoresrc ! ") + caps + " ! fakesink";
    Pipeline pipeline(description);
    // The result is not looked at here, because the test judges the error that reaches the bus.
    pipeline.SetState(GST_STATE_PLAYING);
    Message error = pipeline.WaitFor(GST_MESSAGE_ERROR, kHangBound);
    ASSERT_TRUE(error);
    EXPECT_NE(gsttest::ErrorText(error.get()).find("not-negotiated"), std::string::npos)
        << gsttest::ErrorText(error.get());
  }
  // The camera never left its stopped state and still opens.
  Pipeline pipeline("talcoresrc num-buffers=1 ! fakesink");
  // One frame all the way to EOS shows that the camera still works after the three refusals.
  pipeline.SetState(GST_STATE_PLAYING);
  Message end = pipeline.WaitFor(GST_MESSAGE_EOS, kHangBound);
  ASSERT_TRUE(end);
  EXPECT_EQ(GST_MESSAGE_TYPE(end.get()), GST_MESSAGE_EOS) << gsttest::ErrorText(end.get());
}

TEST_F(TalcoreSrc, NumBuffersAndAnEosEventEndTheStream) {
  VcamProcess camera(dir_, {"--scenario", "static"});
  {
    Pipeline pipeline("talcoresrc num-buffers=30 ! appsink name=sink sync=false");
    pipeline.SetState(GST_STATE_PLAYING);
    // All 30 samples are taken before the wait for EOS, because appsink by default holds the EOS
    // back until its queue is empty.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(pipeline.Pull()) << "frame " << i;
    Message end = pipeline.WaitFor(GST_MESSAGE_EOS, kHangBound);
    ASSERT_TRUE(end);
    EXPECT_EQ(GST_MESSAGE_TYPE(end.get()), GST_MESSAGE_EOS) << gsttest::ErrorText(end.get());
    EXPECT_FALSE(pipeline.Pull(milliseconds(100)));
    // A null sample could also mean a timeout, so the sink is asked whether it really is at the
    // end.
    EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(pipeline.Element("sink"))));
  }
  Pipeline pipeline("talcoresrc name=src ! fakesink");
  pipeline.SetState(GST_STATE_PLAYING);
  // Makes sure that data has reached the sink, so the event ends a running stream and not one that
  // is still starting.
  ASSERT_TRUE(pipeline.WaitFor(GST_MESSAGE_ASYNC_DONE, kHangBound));
  // The call takes ownership of the event. The pipeline posts its EOS message once the sink has
  // received the end of stream.
  gst_element_send_event(pipeline.Element("src"), gst_event_new_eos());
  Message end = pipeline.WaitFor(GST_MESSAGE_EOS, kHangBound);
  ASSERT_TRUE(end);
  EXPECT_EQ(GST_MESSAGE_TYPE(end.get()), GST_MESSAGE_EOS) << gsttest::ErrorText(end.get());
}

// Buffers come from the element's pool and go back to it; each carries the pipeline clock's
// time of its hand-over, and the latency is the camera's frame interval.
TEST_F(TalcoreSrc, PooledBuffersTimestampsAndLatency) {
  VcamProcess camera(dir_, {"--scenario", "static"});
  // The sink keeps just the newest sample and drops older ones, so a slow reader neither piles up
  // buffers nor makes the pool grow.
  Pipeline pipeline("talcoresrc name=src ! appsink name=sink max-buffers=1 drop=true");
  pipeline.SetState(GST_STATE_PLAYING);
  // Holds bare addresses without references, so each buffer can return to the pool when its sample
  // goes. Buffers in reuse then show up as repeated addresses: 40 pulls may give at most 4.
  std::set<GstBuffer*> buffers;
  GstClockTime previous = 0;
  GstClockTime duration = GST_CLOCK_TIME_NONE;
  for (int i = 0; i < 40; ++i) {
    Sample sample = pipeline.Pull();
    ASSERT_TRUE(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    EXPECT_NE(buffer->pool, nullptr);
    buffers.insert(buffer);
    ASSERT_TRUE(GST_BUFFER_PTS_IS_VALID(buffer));
    // The first buffer has no earlier timestamp to be compared with.
    if (i > 0) {
      EXPECT_GT(GST_BUFFER_PTS(buffer), previous);
    }
    previous = GST_BUFFER_PTS(buffer);
    duration = GST_BUFFER_DURATION(buffer);
  }
  EXPECT_LE(buffers.size(), 4u) << "buffers are made per frame";
  // The strip's frames come at more than 25 a second and at most 2,000.
  ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(duration));
  // In time per frame, the duration must lie between 0.5 ms and 40 ms, both excluded.
  EXPECT_GT(duration, GST_SECOND / 2000);
  EXPECT_LT(duration, GST_SECOND / 25);

  GstQuery* query = gst_query_new_latency();
  // Asking the element's own source pad leaves out any latency that the sink or the pipeline would
  // add. Unlike Element, this call returns a reference, which is released below.
  GstPad* pad = gst_element_get_static_pad(pipeline.Element("src"), "src");
  ASSERT_TRUE(gst_pad_query(pad, query));
  gboolean live = FALSE;
  GstClockTime min = 0, max = 0;
  gst_query_parse_latency(query, &live, &min, &max);
  EXPECT_TRUE(live);
  // Minimum and maximum are both one frame, equal to the duration on the last buffer pulled.
  EXPECT_EQ(min, duration);
  EXPECT_EQ(max, duration);
  gst_object_unref(pad);
  gst_query_unref(query);
}

// Checks that both fields are present as it reads them. A missing one fails the test but does not
// stop it, and leaves `ready` false or the caller's distance as it was.
bool ReadyIn(GstMessage* message, int* distance) {
  const GstStructure* s = gst_message_get_structure(message);
  gboolean ready = FALSE;
  EXPECT_TRUE(gst_structure_get_boolean(s, "ready", &ready));
  EXPECT_TRUE(gst_structure_get_int(s, "distance", distance));
  return ready;
}

TEST_F(TalcoreSrc, AcquisitionAndButtonMessages) {
  VcamProcess camera(dir_, {"--scenario", "static"});
  Pipeline pipeline("talcoresrc ! fakesink");
  pipeline.SetState(GST_STATE_PLAYING);
  int distance = 0;
  Message ready = pipeline.WaitForElementMessage("talcore-acquisition", kHangBound);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(ReadyIn(ready.get(), &distance));
  // The subject starts at about 300, so 285 to 315 is accepted.
  EXPECT_NEAR(distance, 300, 15);

  camera.Ctl("subject distance 420");
  // Takes the next acquisition message, whatever it says, so the check relies on the move to 420
  // being the next change that is reported.
  Message gone = pipeline.WaitForElementMessage("talcore-acquisition", kHangBound);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(ReadyIn(gone.get(), &distance));
  EXPECT_NEAR(distance, 420, 15);

  camera.Ctl("button click");
  Message button = pipeline.WaitForElementMessage("talcore-button", kHangBound);
  ASSERT_TRUE(button);
  // The wait also returns on an error, so a non-null message is not yet proof of a button.
  EXPECT_TRUE(gst_message_has_name(button.get(), "talcore-button"))
      << gsttest::ErrorText(button.get());
}

TEST_F(TalcoreSrc, ControlsAreWrittenAndBadOnesFailTheStart) {
  VcamProcess camera(dir_, {"--scenario", "static"});
  {
    Pipeline pipeline(
        "talcoresrc auto-exposure=false controls=\"c,brightness=120,sharpness=90\" ! "
        "appsink name=sink sync=false");
    // ASYNC means that the start got through with these controls and the sink still waits for its
    // first frame.
    ASSERT_EQ(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);
    ASSERT_TRUE(pipeline.Pull());
    EXPECT_EQ(Register(camera, 0, 5), 120);  // the brightness register
  }
  // Each row is refused for a different reason: a misspelt name, a read-only control, one that the
  // element sets itself, a value that is not a number, and a value refused when written. In the
  // last row a good control comes first, so the error must name the second.
  const struct Case {
    const char* controls;
    const char* named;  // what the error must say
  } cases[] = {
      {"c,brightnes=120", "unknown control 'brightnes'"},
      {"c,serial-number-a=1", "unknown control 'serial-number-a'"},  // read only
      {"c,format=6", "control 'format' is set by the element"},
      {"c,brightness=bright", "control 'brightness' takes a whole number"},
      {"c,brightness=100,ir-illumination=1", "control 'ir-illumination' refuses 1 (status 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controls);
    Pipeline pipeline(std::string("talcoresrc source=face controls=\"") + c.controls +
                      "\" ! fakesink");
    // PAUSED is enough, since a source element starts on the way there. The start fails inside
    // this call, so the error is already on the bus and the next wait needs no time.
    EXPECT_EQ(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    Message error = pipeline.WaitFor(GST_MESSAGE_ERROR, milliseconds(0));
    ASSERT_TRUE(error);
    EXPECT_NE(gsttest::ErrorText(error.get()).find(c.named), std::string::npos)
        << gsttest::ErrorText(error.get());
  }
}

// The error a pipeline's start gives, with its domain and code.
std::string StartError(const char* description, GQuark* domain, int* code) {
  Pipeline pipeline(description);
  const auto start = Clock::now();
  EXPECT_EQ(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  // A refused start must also come back in time, and not hang on the camera.
  EXPECT_LT(Clock::now() - start, kHangBound);
  Message error = pipeline.WaitFor(GST_MESSAGE_ERROR, milliseconds(0));
  // Domain and code are written only when there is an error message. Without one the text is
  // empty, so the caller's search fails even if old values are still in them.
  return gsttest::ErrorText(error.get(), domain, code);
}

TEST_F(TalcoreSrc, NoCameraOrAHeldOneFailsTheStart) {
  GQuark domain = 0;
  int code = 0;
  // Runs before any camera has been started in the directory.
  EXPECT_NE(
      StartError("talcoresrc ! fakesink", &domain, &code).find("camera not found (status 16)"),
      std::string::npos);
  EXPECT_EQ(domain, GST_RESOURCE_ERROR);
  EXPECT_EQ(code, GST_RESOURCE_ERROR_NOT_FOUND);

  VcamProcess camera(dir_);
  {
    // The scope lets the camera go again before the next check, where the two elements must
    // collide with each other and not with this holder.
    testsupport::Holder holder;
    ASSERT_EQ(holder.Status(), 0);
    EXPECT_NE(StartError("talcoresrc ! fakesink", &domain, &code).find("(status 17)"),
              std::string::npos);
    EXPECT_EQ(domain, GST_RESOURCE_ERROR);
    EXPECT_EQ(code, GST_RESOURCE_ERROR_BUSY);
  }
  // The library holds one camera per process: a second element of this one is refused too.
  EXPECT_NE(StartError("talcoresrc ! fakesink talcoresrc ! fakesink", &domain, &code)
                .find("another talcoresrc of this program"),
            std::string::npos);
  EXPECT_EQ(code, GST_RESOURCE_ERROR_BUSY);
}

// How long after the camera's fault `fault` the pipeline posts its error.
milliseconds ErrorAfter(const std::function<void()>& fault) {
  Pipeline pipeline("talcoresrc ! appsink name=sink max-buffers=1 drop=true");
  pipeline.SetState(GST_STATE_PLAYING);
  // Five frames show that the stream is running, so the fault hits a working camera and not its
  // start.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(pipeline.Pull());
  // Taken before the fault is made, so the time that the fault itself takes counts too.
  const auto start = Clock::now();
  fault();
  Message error = pipeline.WaitFor(GST_MESSAGE_ERROR, kHangBound);
  // EXPECT and not ASSERT, because a function that returns a value cannot use GoogleTest's fatal
  // assertions.
  EXPECT_TRUE(error);
  GQuark domain = 0;
  EXPECT_NE(gsttest::ErrorText(error.get(), &domain).find("no frame from the camera"),
            std::string::npos)
      << gsttest::ErrorText(error.get());
  EXPECT_EQ(domain, GST_RESOURCE_ERROR);
  // Measured before the shutdown, so the result covers only the way to the error. The check after
  // it covers fault, error and shutdown together.
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  pipeline.SetState(GST_STATE_NULL);  // the camera is let go whatever it does
  EXPECT_LT(Clock::now() - start, kHangBound);
  return took;
}

TEST_F(TalcoreSrc, AnUnpluggedCameraStopsThePipelineWithinASecond) {
  VcamProcess camera(dir_, {"--scenario", "static"});
  // SIGKILL cannot be caught, so the camera's process gets no chance to say goodbye.
  EXPECT_LT(ErrorAfter([&camera] { camera.Kill(SIGKILL); }), milliseconds(1000));
}

TEST_F(TalcoreSrc, AFrozenCameraGivesAnErrorWithinTheLibrarysWaits) {
  // The limit of 8 s lies between one exchange of 5 s and two in a row, which would take 10 s.
  VcamProcess camera(dir_, {"--scenario", "static"});
  // One of the library's 5 s exchanges, whichever the freeze lands in (a frame or the button's
  // read), never two in a row.
  EXPECT_LT(ErrorAfter([&camera] { camera.Freeze(); }), milliseconds(8000));
  // Thawed only after the helper has returned, so the error and the shutdown both happen while the
  // camera is frozen.
  camera.Thaw();
}

}  // namespace
