// talcoresrc: the Orvanta camera as a live GStreamer source. It opens the camera as the viewer
// does (the capture layer's start-up and settings records), picks the mode from the negotiated
// caps, and hands each frame on top row first in a buffer of its own pool.
#pragma once

#include <gst/base/gstpushsrc.h>

G_BEGIN_DECLS

struct TalcoreSrcState;

struct GstTalcoreSrc {
  GstPushSrc parent;
  TalcoreSrcState* state;
};

struct GstTalcoreSrcClass {
  GstPushSrcClass parent_class;
};

GType gst_talcore_src_get_type(void);

G_END_DECLS
