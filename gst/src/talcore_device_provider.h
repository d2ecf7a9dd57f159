// talcoredeviceprovider: the camera's iris and face sensors as devices, each with its modes
// as caps and a talcoresrc to stream from it.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

struct GstTalcoreDeviceProvider {
  GstDeviceProvider parent;
};

struct GstTalcoreDeviceProviderClass {
  GstDeviceProviderClass parent_class;
};

GType gst_talcore_device_provider_get_type(void);

G_END_DECLS
