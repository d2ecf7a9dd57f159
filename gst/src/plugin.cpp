// The plugin libgsttalcore: the Orvanta camera's source element.
#include <gst/gst.h>

#include "talcore_src.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return gst_element_register(plugin, "talcoresrc", GST_RANK_NONE, gst_talcore_src_get_type());
}

}  // namespace

#define PACKAGE "orvanta"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, talcore,
                  "The Orvanta biometric camera (iris strip and face) as a live source", PluginInit,
                  ORVANTA_VERSION, "Proprietary", "Orvanta", "https://halvern.example/orvanta")
