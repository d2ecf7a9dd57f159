// talcoresrc: its properties, opening and closing the camera, negotiation, the buffer pool,
// the frames and the camera's events as bus messages.
#include "talcore_src.h"

#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "camera_claim.h"
#include "caps_modes.h"
#include "row_order.h"
#include "settings/viewer_settings.h"
#include "setup/camera_setup.h"
#include "setup/control_table.h"
#include "setup/status_texts.h"

GST_DEBUG_CATEGORY_STATIC(talcore_src_debug);
// GST_INFO_OBJECT below logs to whatever this names, and the category must be initialised in
// class_init before the first such line.
#define GST_CAT_DEFAULT talcore_src_debug

using talcoregst::ClaimCamera;
using talcoregst::Mode;
using talcoregst::ReleaseCamera;

namespace {

using SteadyClock = std::chrono::steady_clock;

enum Property : guint {
  kPropSource = 1,
  kPropOverlay,
  kPropAutoExposure,
  kPropAutoWhiteBalance,
  kPropControls,
};

// The camera button's press stays latched in the camera until it is read, so reading it four
// times a second loses none. Each read is a control transfer, which costs the streaming thread
// about as much as a frame's conversion (talcoresrc_bench): read at every frame it would double
// the element's cost.
constexpr auto kButtonPollInterval = std::chrono::milliseconds(250);

// Controls the element sets itself from the negotiated caps and its own properties.
constexpr uint32_t kElementsControls[] = {
    OC_CONTROL_AOI_X,         OC_CONTROL_AOI_Y,         OC_CONTROL_CAPTURE,
    OC_CONTROL_COMPRESSED_TX, OC_CONTROL_FORMAT,        OC_CONTROL_RESOLUTION,
    OC_CONTROL_WINDOW_WIDTH,  OC_CONTROL_WINDOW_HEIGHT, OC_CONTROL_SOURCE_WIDTH,
    OC_CONTROL_SOURCE_HEIGHT, OC_CONTROL_ZOOM,          OC_CONTROL_VIDEO_SOURCE,
    OC_CONTROL_ROTATION,      OC_CONTROL_OVERLAY,
};

// Registers the enum once, however many threads ask. GLib keeps the pointer to kValues rather than
// a copy, so the table must be static; its last column is what a pipeline description or the
// device provider writes as the source.
GType SourceType() {
  static gsize type = 0;
  static const GEnumValue kValues[] = {
      {capture::kIrisCamera, "The iris camera: the near-infrared strip of both eyes", "iris"},
      {capture::kFaceCamera, "The colour face camera", "face"},
      {0, nullptr, nullptr},
  };
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstTalcoreSource", kValues));
  return static_cast<GType>(type);
}

}  // namespace

// Kept apart from the GObject instance, which GLib allocates as zeroed memory without running C++
// constructors: init creates this with new and Finalize deletes it, so the defaults and the
// members' destructors really run.
struct TalcoreSrcState {
  // Properties, under the object lock; start takes them for the run.
  int32_t source = capture::kIrisCamera;
  bool overlay = false;
  bool autoExposure = true;
  bool autoWhiteBalance = true;
  GstStructure* controls = nullptr;

  // The camera: start and stop use it, and between them the streaming thread alone.
  capture::OpenStatusCamera camera;
  capture::CameraLink link{camera, false, {}};
  capture::ViewerSettings settings;
  // Tells CloseCamera whether the process-wide claim is this element's to give back.
  bool claimed = false;
  GstStructure* runControls = nullptr;  // the controls property as start took it
  GstCaps* caps = nullptr;              // the open camera's modes, under the object lock
  // Empty until SetCaps succeeds and again after CloseCamera; DecideAllocation and Fill refuse to
  // work without it.
  std::optional<Mode> mode;
  std::vector<uint8_t> compressed;  // a compressed frame on its way to the 32-bit picture
  bool videoMeta = false;           // rows the library writes are not GStreamer's default stride
  bool timed = false;               // the frame interval of this mode has been measured
  bool ready = false;               // the acquisition flag as last posted
  uint64_t frames = 0;
  SteadyClock::time_point nextButtonPoll{};

  // Atomic because Fill writes it on the streaming thread while a latency query may read it from
  // another.
  std::atomic<GstClockTime> interval{GST_CLOCK_TIME_NONE};
  std::atomic<bool> flushing{false};
};

G_DEFINE_TYPE(GstTalcoreSrc, gst_talcore_src, GST_TYPE_PUSH_SRC)

namespace {

TalcoreSrcState& StateOf(gpointer object) {
  return *reinterpret_cast<GstTalcoreSrc*>(object)->state;
}

// The pipeline clock's running time now; none without a clock.
GstClockTime RunningTime(GstElement* element) {
  GstClock* clock = gst_element_get_clock(element);
  if (!clock) return GST_CLOCK_TIME_NONE;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(element);
  // Both are unsigned, so a clock still short of the base time would wrap to a huge value; it
  // counts as zero instead.
  return now >= base ? now - base : 0;
}

bool OwnedByElement(uint32_t id) {
  return std::find(std::begin(kElementsControls), std::end(kElementsControls), id) !=
         std::end(kElementsControls);
}

// Writes the controls property's fields in their order. With `checked`, the first field that
// names no writable control, holds no whole number or is refused posts an error naming it and
// gives false; unchecked (writing them again after the mode), refusals are passed over.
bool WriteControls(GstTalcoreSrc* src, const GstStructure* controls, bool checked) {
  if (!controls) return true;
  TalcoreSrcState& s = *src->state;
  for (int i = 0; i < gst_structure_n_fields(controls); ++i) {
    const char* name = gst_structure_nth_field_name(controls, i);
    const capture::ControlInfo* control = capture::FindControl(name);
    if (!control || !(control->access & capture::kWrite)) {
      GST_ELEMENT_ERROR(
          src, RESOURCE, SETTINGS,
          ("unknown control '%s': talctl list-controls names the writable ones", name), (nullptr));
      return false;
    }
    // Such a write would contradict the negotiated mode: a changed format or resolution, for
    // example, would no longer fit the buffers sized from the caps.
    if (OwnedByElement(control->id)) {
      GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS,
                        ("control '%s' is set by the element: choose it with the caps or the "
                         "source and overlay properties",
                         name),
                        (nullptr));
      return false;
    }
    const GValue* value = gst_structure_get_value(controls, name);
    int32_t number = 0;
    if (G_VALUE_HOLDS_INT(value)) {
      number = g_value_get_int(value);
    } else if (G_VALUE_HOLDS_BOOLEAN(value)) {
      number = g_value_get_boolean(value) ? 1 : 0;
    } else {
      GST_ELEMENT_ERROR(
          src, RESOURCE, SETTINGS,
          ("control '%s' takes a whole number, not a %s", name, G_VALUE_TYPE_NAME(value)),
          (nullptr));
      return false;
    }
    const int32_t status = s.camera.SetControl(control->id, number);
    // Controls written before a refused one stay written; in Start the caller then closes the
    // camera.
    if (status != OC_SUCCESS && checked) {
      GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS,
                        ("control '%s' refuses %d (status %d: %s)", name, number, status,
                         capture::StatusMeaning(status)),
                        (nullptr));
      return false;
    }
  }
  return true;
}

// Undoes whatever part of Start was reached, and each step tests its own flag or pointer, so
// failed starts, Stop and Finalize can all call it, even twice. The camera is closed before the
// claim is given back, so another element cannot open it in between.
void CloseCamera(TalcoreSrcState& s) {
  if (s.link.open) s.camera.Close();  // stops the stream and turns the lights off
  s.link.open = false;
  if (s.claimed) ReleaseCamera();
  s.claimed = false;
  s.mode.reset();
  s.compressed = {};
  if (s.runControls) gst_structure_free(s.runControls);
  s.runControls = nullptr;
}

void PostOpenError(GstTalcoreSrc* src, int32_t status) {
  switch (status) {
    case OC_ERR_NO_DEVICE:
      GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("camera not found (status %d)", status),
                        (nullptr));
      break;
    case OC_ERR_ACCESS:
      GST_ELEMENT_ERROR(src, RESOURCE, BUSY,
                        ("camera busy: held by another program, or its device is not yours "
                         "(status %d)",
                         status),
                        (nullptr));
      break;
    default:
      GST_ELEMENT_ERROR(
          src, RESOURCE, OPEN_READ,
          ("cannot open the camera (status %d: %s)", status, capture::StatusMeaning(status)),
          (nullptr));
  }
}

// Takes the properties, claims and opens the camera, writes the record and then the caller's
// controls, and publishes the modes. The negotiated mode is set later, in SetCaps. Every failure
// goes through CloseCamera, because the base class does not call stop for a start that failed.
gboolean Start(GstBaseSrc* base) {
  auto* src = reinterpret_cast<GstTalcoreSrc*>(base);
  TalcoreSrcState& s = *src->state;
  // A fresh record drops the resolution and format that SetCaps wrote into the last run's.
  s.settings = capture::ViewerSettings{};
  GST_OBJECT_LOCK(src);
  s.settings.VideoSource = s.source;
  capture::CameraSettings& record = *s.settings.Active();
  record.Agc = s.autoExposure ? 1 : 0;
  record.WhiteBalance = s.autoWhiteBalance ? 1 : 0;
  record.Overlay = s.overlay ? 1 : 0;
  // A private copy, since SetProperty may free and replace the original from another thread while
  // the camera runs.
  s.runControls = s.controls ? gst_structure_copy(s.controls) : nullptr;
  GST_OBJECT_UNLOCK(src);

  if (!ClaimCamera()) {
    GST_ELEMENT_ERROR(src, RESOURCE, BUSY,
                      ("camera busy: another talcoresrc of this program holds it"), (nullptr));
    // claimed is still false here, so this frees the copied controls without releasing the other
    // element's claim.
    CloseCamera(s);
    return FALSE;
  }
  s.claimed = true;
  if (capture::StartCamera(s.link, s.settings) != 0) {
    PostOpenError(src, s.camera.openStatus);
    CloseCamera(s);
    return FALSE;
  }
  capture::ApplyCameraSettings(s.camera, s.settings);
  // This pass is the checked one, so a misspelt or refused control stops the element from
  // starting, with an error that names it.
  if (!WriteControls(src, s.runControls, true)) {
    CloseCamera(s);
    return FALSE;
  }
  GstCaps* caps = talcoregst::CameraCaps(s.settings.VideoSource, record);
  GST_OBJECT_LOCK(src);
  // gst_caps_replace takes its own reference, so the local one is dropped afterwards. From here
  // GetCaps offers this camera's modes instead of the template's.
  gst_caps_replace(&s.caps, caps);
  GST_OBJECT_UNLOCK(src);
  gst_caps_unref(caps);
  // Treated as not ready at first, so an iris camera that is already ready posts a message on its
  // first frame.
  s.ready = false;
  s.frames = 0;
  return TRUE;
}

gboolean Stop(GstBaseSrc* base) {
  TalcoreSrcState& s = StateOf(base);
  CloseCamera(s);
  GST_OBJECT_LOCK(base);
  gst_caps_replace(&s.caps, nullptr);
  GST_OBJECT_UNLOCK(base);
  return TRUE;
}

// The reference is taken under the lock, so Stop can clear the member while these caps are still
// in use. Before Start and after Stop the pad template answers.
GstCaps* GetCaps(GstBaseSrc* base, GstCaps* filter) {
  TalcoreSrcState& s = StateOf(base);
  GST_OBJECT_LOCK(base);
  GstCaps* caps = s.caps ? gst_caps_ref(s.caps) : nullptr;
  GST_OBJECT_UNLOCK(base);
  if (!caps) caps = gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(base));
  if (filter) {
    // GST_CAPS_INTERSECT_FIRST keeps the filter's order of preference, not the camera's.
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

const char* FormatName(const Mode& mode) {
  return mode.Jpeg() ? "JPEG" : mode.format->videoFormat;
}

// Turns fixed caps into a mode, writes it to the record and starts it on the camera. s.mode is
// stored after the camera has accepted, and DecideAllocation and Fill then work from it.
gboolean SetCaps(GstBaseSrc* base, GstCaps* caps) {
  auto* src = reinterpret_cast<GstTalcoreSrc*>(base);
  TalcoreSrcState& s = *src->state;
  capture::CameraSettings& record = *s.settings.Active();
  const std::optional<Mode> mode = talcoregst::FindMode(s.settings.VideoSource, record, caps);
  if (!mode) {
    GST_ELEMENT_ERROR(src, CORE, NEGOTIATION, ("the camera has no such mode"),
                      ("caps %" GST_PTR_FORMAT, caps));
    return FALSE;
  }
  record.PreviewRes = mode->resolution;
  record.PreviewFormat = mode->format->streamFormat;
  const int32_t status = capture::StartPreview(s.camera, s.settings);
  if (status != OC_SUCCESS) {
    // A refused mode leaves the camera streaming its previous one, which nobody reads.
    s.camera.SetControl(OC_CONTROL_CAPTURE, 0);
    GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS,
                      ("the camera refuses the mode %dx%d %s (status %d: %s)", mode->width,
                       mode->height, FormatName(*mode), status, capture::StatusMeaning(status)),
                      (nullptr));
    return FALSE;
  }
  // Writing the mode wrote some of the record's own controls again: the caller's go last.
  WriteControls(src, s.runControls, false);
  s.mode = mode;
  // Room for the largest compressed frame of this size, needed just for BGRx, the one format with
  // a decodedFormat; for the others the buffer is emptied.
  s.compressed.assign(
      mode->format->decodedFormat
          ? static_cast<size_t>(OC_MAX_COMPRESSED_FRAME_BYTES(mode->width, mode->height))
          : 0,
      0);
  s.timed = false;
  GST_INFO_OBJECT(src, "streaming %dx%d %s", mode->width, mode->height, FormatName(*mode));
  return TRUE;
}

// Offers a pool whose buffers hold one picture as the library writes it, with rows unpadded. A
// downstream pool in the first slot is replaced, though its minimum count is kept when larger: a
// peer asking for 4 gets 4, one asking for 1 gets 2.
gboolean DecideAllocation(GstBaseSrc* base, GstQuery* query) {
  auto* src = reinterpret_cast<GstTalcoreSrc*>(base);
  TalcoreSrcState& s = *src->state;
  if (!s.mode) return FALSE;
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  const uint64_t bytes = s.mode->PictureBytes();
  // Pool sizes are 32-bit, while PictureBytes counts in 64, so the check must come before the cast
  // below.
  if (!caps || bytes > G_MAXUINT32) {
    GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS,
                      ("a %dx%d picture is too large", s.mode->width, s.mode->height), (nullptr));
    return FALSE;
  }
  const guint size = static_cast<guint>(bytes);
  guint min = 2;
  const bool offered = gst_query_get_n_allocation_pools(query) > 0;
  if (offered) {
    guint theirs = 0;
    gst_query_parse_nth_allocation_pool(query, 0, nullptr, nullptr, &theirs, nullptr);
    min = std::max(min, theirs);
  }
  GstBufferPool* pool = gst_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, size, min, 0);
  // set_config takes ownership of config, even when it fails, so the error path frees the pool
  // alone.
  if (!gst_buffer_pool_set_config(pool, config)) {
    gst_object_unref(pool);
    GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("no buffer pool for %u bytes", size), (nullptr));
    return FALSE;
  }
  if (offered)
    gst_query_set_nth_allocation_pool(query, 0, pool, size, min, 0);
  else
    gst_query_add_allocation_pool(query, pool, size, min, 0);
  gst_object_unref(pool);

  s.videoMeta = false;
  if (!s.mode->Jpeg()) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(s.mode->format->videoFormat),
                              s.mode->width, s.mode->height);
    // GStreamer rounds a BGR row up to a multiple of 4 bytes. At width 640 both sides have 1920
    // and no meta is needed; at 638 the library writes 1914 against a default of 1916, and a peer
    // unaware of the real stride would shear the picture.
    if (static_cast<uint64_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)) != s.mode->RowBytes()) {
      if (!gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr)) {
        GST_ELEMENT_ERROR(src, CORE, NEGOTIATION,
                          ("rows of %" G_GUINT64_FORMAT " bytes need a peer that reads "
                           "GstVideoMeta",
                           s.mode->RowBytes()),
                          (nullptr));
        return FALSE;
      }
      s.videoMeta = true;
    }
  }
  return TRUE;
}

// The library's picture of the newest frame in `bits`; its byte count in *bytes.
int32_t TakePicture(TalcoreSrcState& s, uint8_t* bits, gsize capacity, uint32_t* bytes) {
  if (!s.mode->format->decodedFormat)
    return s.camera.GetImage(bits, static_cast<uint32_t>(capacity), bytes);
  uint32_t frameBytes = 0;
  const int32_t status = s.camera.GetImage(s.compressed.data(),
                                           static_cast<uint32_t>(s.compressed.size()), &frameBytes);
  if (status != OC_SUCCESS) return status;
  *bytes = static_cast<uint32_t>(s.mode->PictureBytes());
  // frameBytes, not the vector's size, bounds the input, since bytes of an earlier, longer frame
  // may follow the current one.
  return s.camera.DecompressMjpg(bits, static_cast<int32_t>(capacity), s.compressed.data(),
                                 static_cast<int32_t>(frameBytes), s.mode->format->decodedFormat);
}

// The acquisition flag when it changed (iris camera), and a press of the button. The status of
// the button's read: a camera that froze after the frame has cost that read its whole exchange,
// and the stream ends there rather than waiting out another on the next frame.
int32_t PostCameraEvents(GstTalcoreSrc* src) {
  TalcoreSrcState& s = *src->state;
  if (s.settings.VideoSource == capture::kIrisCamera) {
    const bool ready = s.camera.ReadFlag(OC_CONTROL_AUTO_ACQUIRE_READY) != 0;
    // Posts on a change alone, so a steady flag sends nothing; the distance is then read for the
    // message, which saves that transfer on the other frames.
    if (ready != s.ready) {
      s.ready = ready;
      const int distance = s.camera.ReadInt(OC_CONTROL_DISTANCE);
      gst_element_post_message(
          GST_ELEMENT(src),
          gst_message_new_element(
              GST_OBJECT(src),
              gst_structure_new("talcore-acquisition", "ready", G_TYPE_BOOLEAN, ready, "distance",
                                G_TYPE_INT, distance, nullptr)));
    }
  }
  const SteadyClock::time_point now = SteadyClock::now();
  if (now < s.nextButtonPoll) return OC_SUCCESS;
  // Counted from now, not from the missed deadline: a poll due at 250 ms but reached at 280 is
  // next due at 530, with no burst to catch up.
  s.nextButtonPoll = now + kButtonPollInterval;
  uint16_t pressed = 0;
  const int32_t read = s.camera.GetControl(OC_CONTROL_CAPTURE_BUTTON, &pressed, sizeof pressed);
  if (read == OC_SUCCESS && pressed != 0)
    gst_element_post_message(
        GST_ELEMENT(src),
        gst_message_new_element(GST_OBJECT(src), gst_structure_new_empty("talcore-button")));
  return read;
}

// A take that fails while the pipeline is flushing is part of the shutdown or seek, so it ends
// quietly without an error message.
GstFlowReturn CameraLost(GstTalcoreSrc* src, int32_t status) {
  if (src->state->flushing) return GST_FLOW_FLUSHING;
  GST_ELEMENT_ERROR(src, RESOURCE, READ,
                    ("no frame from the camera (status %d): it was unplugged or stopped "
                     "answering",
                     status),
                    (nullptr));
  return GST_FLOW_ERROR;
}

// Takes one picture into a buffer the base class has drawn from the negotiated pool, puts its rows
// in order, stamps it and then looks for camera events. A failed take, or a failed button read
// after a good one, ends the stream through CameraLost.
GstFlowReturn Fill(GstPushSrc* push, GstBuffer* buffer) {
  auto* src = reinterpret_cast<GstTalcoreSrc*>(push);
  TalcoreSrcState& s = *src->state;
  if (!s.mode) return GST_FLOW_NOT_NEGOTIATED;
  const Mode& mode = *s.mode;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    GST_ELEMENT_ERROR(src, RESOURCE, WRITE, ("cannot write into a buffer"), (nullptr));
    return GST_FLOW_ERROR;
  }
  uint32_t bytes = 0;
  int32_t status = TakePicture(s, map.data, map.size, &bytes);
  if (status == OC_SUCCESS && !s.timed) {
    // The stream's first take may find a frame waiting; the next one waits for the camera's
    // next frame, which is the interval the camera runs at in this mode.
    const auto first = SteadyClock::now();
    // The second picture overwrites the first in the same buffer, so the first one is not sent and
    // the stream opens with a fresh frame.
    status = TakePicture(s, map.data, map.size, &bytes);
    const auto gap =
        std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - first);
    s.interval = static_cast<GstClockTime>(gap.count());
    s.timed = true;
    // Asks the pipeline to recalculate its latency, which leads to a new latency query that Query
    // answers with the interval just measured.
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_latency(GST_OBJECT(src)));
  }
  // Read before the rows are reversed, so the time spent on that does not enter the timestamp.
  const GstClockTime handed = RunningTime(GST_ELEMENT(src));
  if (status == OC_SUCCESS && !mode.Jpeg())
    talcoregst::ReverseRows(map.data, mode.RowBytes(), mode.height);
  // Unmapped before the status is examined, so the failure path does not leave the buffer mapped.
  gst_buffer_unmap(buffer, &map);
  if (status != OC_SUCCESS) return CameraLost(src, status);
  // The buffer was allocated for the largest JPEG file; downstream must see the bytes this one
  // really has.
  if (mode.Jpeg()) gst_buffer_set_size(buffer, bytes);
  // A buffer that comes back from the pool still carries the meta, so it is added just once.
  if (s.videoMeta && !gst_buffer_get_video_meta(buffer)) {
    gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
    gint strides[GST_VIDEO_MAX_PLANES] = {static_cast<gint>(mode.RowBytes())};
    GstVideoMeta* meta = gst_buffer_add_video_meta_full(
        buffer, GST_VIDEO_FRAME_FLAG_NONE, gst_video_format_from_string(mode.format->videoFormat),
        mode.width, mode.height, 1, offsets, strides);
    // Stays with the buffer in the pool.
    meta->meta.flags = static_cast<GstMetaFlags>(meta->meta.flags | GST_META_FLAG_POOLED);
  }
  GST_BUFFER_PTS(buffer) = handed;
  GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(buffer) = s.interval;
  // Frames are numbered from 0 after each Start: the first has offset 0 and end 1, the second 1
  // and 2.
  GST_BUFFER_OFFSET(buffer) = s.frames++;
  GST_BUFFER_OFFSET_END(buffer) = s.frames;
  if (const int32_t read = PostCameraEvents(src); read != OC_SUCCESS) return CameraLost(src, read);
  return GST_FLOW_OK;
}

gboolean Query(GstBaseSrc* base, GstQuery* query) {
  if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
    return GST_BASE_SRC_CLASS(gst_talcore_src_parent_class)->query(base, query);
  // A frame is handed on at most one frame interval after the camera took it; before the
  // stream has been measured nothing is known yet.
  const GstClockTime interval = StateOf(base).interval;
  const GstClockTime latency = GST_CLOCK_TIME_IS_VALID(interval) ? interval : 0;
  // Reported as live, with minimum and maximum equal: a camera measured at 40 ms a frame answers
  // 40 ms for both.
  gst_query_set_latency(query, TRUE, latency, latency);
  return TRUE;
}

// Called from another thread to end a wait in Fill. The flag does not interrupt a take; it makes
// CameraLost report flushing when that take fails.
gboolean Unlock(GstBaseSrc* base) {
  // A take waits at most one frame, or the library's bounded wait for a camera gone silent.
  StateOf(base).flushing = true;
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc* base) {
  StateOf(base).flushing = false;
  return TRUE;
}

// Stores the value for the next Start; a running camera is not touched. The lock is the one Start
// holds while it copies these fields.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
  TalcoreSrcState& s = StateOf(object);
  GST_OBJECT_LOCK(object);
  switch (id) {
    case kPropSource:
      s.source = g_value_get_enum(value);
      break;
    case kPropOverlay:
      s.overlay = g_value_get_boolean(value);
      break;
    case kPropAutoExposure:
      s.autoExposure = g_value_get_boolean(value);
      break;
    case kPropAutoWhiteBalance:
      s.autoWhiteBalance = g_value_get_boolean(value);
      break;
    case kPropControls: {
      const GstStructure* controls = gst_value_get_structure(value);
      if (s.controls) gst_structure_free(s.controls);
      // The GValue keeps its own structure, so a copy is stored; a null value clears the property.
      s.controls = controls ? gst_structure_copy(controls) : nullptr;
      break;
    }
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
  }
  GST_OBJECT_UNLOCK(object);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
  TalcoreSrcState& s = StateOf(object);
  GST_OBJECT_LOCK(object);
  switch (id) {
    case kPropSource:
      g_value_set_enum(value, s.source);
      break;
    case kPropOverlay:
      g_value_set_boolean(value, s.overlay);
      break;
    case kPropAutoExposure:
      g_value_set_boolean(value, s.autoExposure);
      break;
    case kPropAutoWhiteBalance:
      g_value_set_boolean(value, s.autoWhiteBalance);
      break;
    case kPropControls:
      gst_value_set_structure(value, s.controls);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
  }
  GST_OBJECT_UNLOCK(object);
}

// CloseCamera comes first because it still needs the state, and the parent's finalize last because
// it tears down the object itself.
void Finalize(GObject* object) {
  auto* src = reinterpret_cast<GstTalcoreSrc*>(object);
  CloseCamera(*src->state);
  if (src->state->controls) gst_structure_free(src->state->controls);
  gst_caps_replace(&src->state->caps, nullptr);
  delete src->state;
  src->state = nullptr;
  G_OBJECT_CLASS(gst_talcore_src_parent_class)->finalize(object);
}

}  // namespace

static void gst_talcore_src_class_init(GstTalcoreSrcClass* klass) {
  GST_DEBUG_CATEGORY_INIT(talcore_src_debug, "talcoresrc", 0, "Orvanta camera source");
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->set_property = SetProperty;
  object->get_property = GetProperty;
  object->finalize = Finalize;
  // MUTABLE_READY tells applications to change these in READY or below, which fits Start taking
  // them once per run.
  constexpr auto kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                   GST_PARAM_MUTABLE_READY);
  g_object_class_install_property(
      object, kPropSource,
      g_param_spec_enum("source", "Source", "Which of the camera's two sensors streams",
                        SourceType(), capture::kIrisCamera, kFlags));
  g_object_class_install_property(
      object, kPropOverlay,
      g_param_spec_boolean("overlay", "Overlay",
                           "The library's eye marks drawn into the iris strip (raw formats but "
                           "BGRx)",
                           FALSE, kFlags));
  g_object_class_install_property(
      object, kPropAutoExposure,
      g_param_spec_boolean("auto-exposure", "Automatic exposure",
                           "Automatic gain and exposure (control agc): the library's own control "
                           "on the iris camera, the sensor's on the face camera",
                           TRUE, kFlags));
  g_object_class_install_property(
      object, kPropAutoWhiteBalance,
      g_param_spec_boolean("auto-white-balance", "Automatic white balance",
                           "Automatic white balance (control white-balance)", TRUE, kFlags));
  g_object_class_install_property(
      object, kPropControls,
      g_param_spec_boxed("controls", "Controls",
                         "Any other writable control by the name talctl list-controls prints, "
                         "written in order when the element starts, for example "
                         "\"c,brightness=120,ir-illumination=1\"",
                         GST_TYPE_STRUCTURE, kFlags));

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "Orvanta camera source", "Source/Video",
      "The Orvanta biometric camera's iris strip or face picture, live", "Orvanta developers");
  GstCaps* caps = talcoregst::TemplateCaps();
  gst_element_class_add_pad_template(
      element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);

  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = Start;
  base->stop = Stop;
  base->get_caps = GetCaps;
  base->set_caps = SetCaps;
  base->decide_allocation = DecideAllocation;
  base->query = Query;
  base->unlock = Unlock;
  base->unlock_stop = UnlockStop;
  // With fill, and not create, the base class allocates each buffer from the pool DecideAllocation
  // chose.
  GST_PUSH_SRC_CLASS(klass)->fill = Fill;
}

static void gst_talcore_src_init(GstTalcoreSrc* src) {
  src->state = new TalcoreSrcState;
  // Live sources give no data in PAUSED, and their latency enters the pipeline's synchronisation.
  gst_base_src_set_live(GST_BASE_SRC(src), TRUE);
  gst_base_src_set_format(GST_BASE_SRC(src), GST_FORMAT_TIME);
}
