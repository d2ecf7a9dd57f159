// The plugin libgsttalcore: the Orvanta camera's source element and its device provider.
#include <gst/gst.h>

#include "talcore_device_provider.h"
#include "talcore_src.h"

namespace {

// The element registers first, and && skips the provider when that fails, so either refusal makes
// the plugin fail to load.
gboolean PluginInit(GstPlugin* plugin) {
  return gst_element_register(plugin, "talcoresrc", GST_RANK_NONE, gst_talcore_src_get_type()) &&
         gst_device_provider_register(plugin, "talcoredeviceprovider", GST_RANK_PRIMARY,
                                      gst_talcore_device_provider_get_type());
}

}  // namespace

// GST_PLUGIN_DEFINE expands PACKAGE as the plugin's source package, so the define has to stand
// before it.
#define PACKAGE "orvanta"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, talcore,
                  "The Orvanta biometric camera (iris strip and face) as a live source", PluginInit,
                  ORVANTA_VERSION, "Proprietary", "Orvanta", "https://halvern.example/orvanta")
