// Pipelines for the tests.
#include "pipeline.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

namespace gsttest {

// Owns a parsed pipeline and its bus, and hands out messages and samples that free themselves. The
// constructor takes a reference on each, and the destructor gives both back once the pipeline is
// told to go to NULL. WaitForElementMessage loops over WaitFor, which lets errors through whatever
// was asked for, so callers must check the type of what they get.
Pipeline::Pipeline(const std::string& description) {
  GError* error = nullptr;
  pipeline_ = gst_parse_launch(description.c_str(), &error);
  if (error) {
    ADD_FAILURE() << "cannot make '" << description << "': " << error->message;
    g_error_free(error);
  }
  // A parse can report an error and still return a pipeline, so the bus depends on the pipeline
  // alone.
  if (pipeline_) bus_ = gst_element_get_bus(pipeline_);
}

Pipeline::~Pipeline() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(bus_);
  gst_object_unref(pipeline_);
}

GstElement* Pipeline::Element(const char* name) const {
  GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), name);
  if (element) gst_object_unref(element);  // the pipeline keeps it
  return element;
}

GstStateChangeReturn Pipeline::SetState(GstState state) {
  return gst_element_set_state(pipeline_, state);
}

Message Pipeline::WaitFor(GstMessageType types, milliseconds timeout) {
  const auto wanted = static_cast<GstMessageType>(types | GST_MESSAGE_ERROR);
  // Messages of other types that come first are popped and dropped, so a later wait cannot find
  // them.
  return Message(gst_bus_timed_pop_filtered(
      bus_, static_cast<GstClockTime>(timeout.count()) * GST_MSECOND, wanted));
}

Message Pipeline::WaitForElementMessage(const char* name, milliseconds timeout) {
  // One deadline for all rounds: if an unrelated message comes 300 ms into a 1000 ms wait, the
  // next round gets 700 ms.
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    Message message = WaitFor(GST_MESSAGE_ELEMENT, left);
    if (!message || GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) return message;
    if (gst_message_has_name(message.get(), name)) return message;
  }
}

Sample Pipeline::Pull(milliseconds timeout) {
  GstElement* sink = Element("sink");
  if (!sink) return nullptr;
  return Sample(gst_app_sink_try_pull_sample(
      GST_APP_SINK(sink), static_cast<GstClockTime>(timeout.count()) * GST_MSECOND));
}

std::string ErrorText(GstMessage* message, GQuark* domain, int* code) {
  if (!message || GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return "";
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error->message;
  if (debug) text += std::string(" [") + debug + "]";
  if (domain) *domain = error->domain;
  if (code) *code = error->code;
  g_error_free(error);
  g_free(debug);
  return text;
}

}  // namespace gsttest
