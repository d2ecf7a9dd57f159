// talcoredeviceprovider through GstDeviceMonitor, as gst-device-monitor-1.0 uses it: the
// camera's two sensors with their modes, each device's element streaming from its sensor, and
// no device without a camera.
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline.h"
#include "vcam_process.h"

namespace {

struct Found {
  std::string name;
  std::string source;  // talcore.source
  GstCaps* caps;
  GstDevice* device;
};

// The video sources the monitor lists that this plugin made, with a reference each.
std::vector<Found> OurDevices() {
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  std::vector<Found> ours;
  for (GList* at = devices; at; at = at->next) {
    GstDevice* device = GST_DEVICE(at->data);
    GstStructure* properties = gst_device_get_properties(device);
    const char* source =
        properties ? gst_structure_get_string(properties, "talcore.source") : nullptr;
    if (source) {
      gchar* name = gst_device_get_display_name(device);
      ours.push_back(
          {name, source, gst_device_get_caps(device), GST_DEVICE(gst_object_ref(device))});
      g_free(name);
    }
    if (properties) gst_structure_free(properties);
  }
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return ours;
}

void Release(std::vector<Found>& found) {
  for (Found& f : found) {
    gst_caps_unref(f.caps);
    gst_object_unref(f.device);
  }
  found.clear();
}

bool Offers(GstCaps* caps, const char* mode) {
  GstCaps* wanted = gst_caps_from_string(mode);
  const bool offered = gst_caps_can_intersect(caps, wanted);
  gst_caps_unref(wanted);
  return offered;
}

TEST(TalcoreDeviceProvider, ListsBothSensorsWithTheirModes) {
  testsupport::DeviceDir dir;
  EXPECT_TRUE(OurDevices().empty()) << "devices without a camera";

  testsupport::VcamProcess camera(dir, {"--serial", "GST-PROBE-1"});
  std::vector<Found> found = OurDevices();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].source, "iris");
  EXPECT_EQ(found[1].source, "face");
  EXPECT_NE(found[0].name.find("iris camera (GST-PROBE-1)"), std::string::npos) << found[0].name;
  EXPECT_TRUE(Offers(found[0].caps, "video/x-raw,format=GRAY8,width=640,height=180"));
  EXPECT_FALSE(Offers(found[0].caps, "video/x-raw,width=320,height=240"));
  EXPECT_TRUE(Offers(found[1].caps, "image/jpeg,width=1600,height=1200"));

  // The face device's element streams the face camera; the probe let the camera go.
  gsttest::Pipeline pipeline("queue name=in ! appsink name=sink sync=false");
  GstElement* source = gst_device_create_element(found[1].device, "face");
  ASSERT_NE(source, nullptr);
  GstElement* in = pipeline.Element("in");
  GstObject* bin = gst_element_get_parent(in);
  gst_bin_add(GST_BIN(bin), source);
  gst_object_unref(bin);
  ASSERT_TRUE(gst_element_link(source, in));
  pipeline.SetState(GST_STATE_PLAYING);
  gsttest::Sample sample = pipeline.Pull();
  ASSERT_TRUE(sample) << gsttest::ErrorText(
      pipeline.WaitFor(GST_MESSAGE_ERROR, gsttest::milliseconds(0)).get());
  int width = 0;
  gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0), "width",
                        &width);
  EXPECT_EQ(width, 320);  // the face camera's preview
  Release(found);
}

}  // namespace
