// A real GStreamer pipeline for a test: made from a gst-launch description, its bus read for
// the messages a test waits for, and its appsink named "sink" pulled for samples.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <memory>
#include <string>

namespace gsttest {

struct MessageUnref {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct SampleUnref {
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
using Message = std::unique_ptr<GstMessage, MessageUnref>;
using Sample = std::unique_ptr<GstSample, SampleUnref>;

using std::chrono::milliseconds;

class Pipeline {
 public:
  explicit Pipeline(const std::string& description);  // fails the test when it does not parse
  ~Pipeline();                                        // to NULL
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  GstElement* Element(const char* name) const;  // a named element (not referenced)
  GstStateChangeReturn SetState(GstState state);

  // The next message of one of `types`, or of an error when `types` lacks it; null when none
  // comes within `timeout`.
  Message WaitFor(GstMessageType types, milliseconds timeout);
  // The next element message whose structure is named `name`, within `timeout`; others are
  // dropped on the way.
  Message WaitForElementMessage(const char* name, milliseconds timeout);
  // The next sample of the appsink "sink"; null at EOS or after `timeout`.
  Sample Pull(milliseconds timeout = milliseconds(10000));

 private:
  GstElement* pipeline_ = nullptr;
  GstBus* bus_ = nullptr;
};

// The text of an error message (domain and code through the arguments when given).
std::string ErrorText(GstMessage* message, GQuark* domain = nullptr, int* code = nullptr);

}  // namespace gsttest
