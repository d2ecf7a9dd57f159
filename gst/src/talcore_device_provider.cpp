// talcoredeviceprovider: the camera's two sensors for gst-device-monitor-1.0 and
// GstDeviceMonitor. A probe opens the first camera as talcoresrc would, reads its identity and
// both sensors' modes, and lets it go again; each device makes a talcoresrc on its sensor.
#include "talcore_device_provider.h"

#include <string>

#include "camera_claim.h"
#include "caps_modes.h"
#include "settings/viewer_settings.h"
#include "setup/camera_setup.h"
#include "setup/text_encoding.h"

// parent has to stay first, since GObject casts one pointer between the instance and its parent
// type.
struct GstTalcoreDevice {
  GstDevice parent;
  // Borrowed: it points at a literal, from kSensors or from init, so nothing frees it.
  const char* source;  // talcoresrc's source property: "iris" or "face"
};

struct GstTalcoreDeviceClass {
  GstDeviceClass parent_class;
};

G_DEFINE_TYPE(GstTalcoreDevice, gst_talcore_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE(GstTalcoreDeviceProvider, gst_talcore_device_provider, GST_TYPE_DEVICE_PROVIDER)

namespace {

// The text in source is turned into the element's enum by its nick, so the names in kSensors must
// match the nicks talcoresrc registers. A failed factory gives null, passed on as it is.
GstElement* CreateElement(GstDevice* device, const gchar* name) {
  GstElement* element = gst_element_factory_make("talcoresrc", name);
  if (element)
    gst_util_set_object_arg(G_OBJECT(element), "source",
                            reinterpret_cast<GstTalcoreDevice*>(device)->source);
  return element;
}

struct Sensor {
  int32_t source;
  const char* name;
  const char* words;
};

constexpr Sensor kSensors[] = {
    {capture::kIrisCamera, "iris", "iris camera"},
    {capture::kFaceCamera, "face", "face camera"},
};

// The device is returned with its floating reference, which Probe sinks. A product P with serial
// 12 is shown as "P iris camera (12)"; without a serial the brackets go too.
GstDevice* MakeDevice(const Sensor& sensor, const capture::CameraIdentity& identity,
                      const capture::CameraSettings& record) {
  const std::string serial = capture::Utf8(identity.SerialNumber);
  const std::string name = capture::Utf8(identity.Product) + " " + sensor.words +
                           (serial.empty() ? "" : " (" + serial + ")");
  GstCaps* caps = talcoregst::CameraCaps(sensor.source, record);
  GstStructure* properties =
      gst_structure_new("talcore-device", "device.serial", G_TYPE_STRING, serial.c_str(),
                        "talcore.source", G_TYPE_STRING, sensor.name, nullptr);
  auto* device = static_cast<GstTalcoreDevice*>(
      g_object_new(gst_talcore_device_get_type(), "display-name", name.c_str(), "caps", caps,
                   "device-class", "Video/Source", "properties", properties, nullptr));
  device->source = sensor.name;
  // g_object_new left the device with its own caps reference and its own copy of the properties,
  // so both locals are given up here.
  gst_caps_unref(caps);
  gst_structure_free(properties);
  return GST_DEVICE(device);
}

// Gives the caller a list that owns one reference per device; a camera that is claimed or fails to
// start gives an empty list, not an error.
GList* Probe(GstDeviceProvider*) {
  // A camera this process streams from is not probed again: the library holds one.
  if (!talcoregst::ClaimCamera()) return nullptr;
  capture::OpenStatusCamera camera;
  capture::CameraLink link{camera, false, {}};
  capture::ViewerSettings settings;
  GList* devices = nullptr;
  if (capture::StartCamera(link, settings) == 0) {
    for (const Sensor& sensor : kSensors)
      devices = g_list_append(
          devices,
          gst_object_ref_sink(MakeDevice(sensor, link.identity, *settings.Record(sensor.source))));
    camera.Close();  // lights off: a probe only looks
  }
  // Released after Close, and on the failed start too, so that the next claimant does not meet a
  // camera still open here.
  talcoregst::ReleaseCamera();
  return devices;
}

}  // namespace

static void gst_talcore_device_class_init(GstTalcoreDeviceClass* klass) {
  GST_DEVICE_CLASS(klass)->create_element = CreateElement;
}

static void gst_talcore_device_init(GstTalcoreDevice* device) {
  device->source = "iris";
}

static void gst_talcore_device_provider_class_init(GstTalcoreDeviceProviderClass* klass) {
  GST_DEVICE_PROVIDER_CLASS(klass)->probe = Probe;
  gst_device_provider_class_set_static_metadata(
      GST_DEVICE_PROVIDER_CLASS(klass), "Orvanta camera device provider", "Source/Video",
      "Lists the Orvanta camera's iris and face sensors with their modes", "Orvanta developers");
}

static void gst_talcore_device_provider_init(GstTalcoreDeviceProvider*) {}
