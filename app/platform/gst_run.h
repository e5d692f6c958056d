#pragma once

// Small GStreamer helpers of the recorders. Include only from files built
// outside the unity batches (GLib's headers must not meet other files).

#include "platform/gstreamer_init.h"

#include <gst/gst.h>

namespace GstRun {

// The process's one initialisation, with its redacted log output.
inline bool ready() { return GstreamerInit::ready(); }

inline bool hasElement(const char* name) {
  if (!ready()) return false;
  GstElementFactory* factory = gst_element_factory_find(name);
  if (!factory) return false;
  gst_object_unref(factory);
  return true;
}

// Sets `pipeline` playing and waits (up to 3 s) until it is. Blocks: run it on a worker.
inline bool play(GstElement* pipeline) {
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
  GstState state = GST_STATE_NULL;
  return gst_element_get_state(pipeline, &state, nullptr, 3 * GST_SECOND) != GST_STATE_CHANGE_FAILURE &&
         state == GST_STATE_PLAYING;
}

// Ends `pipeline` after its end of stream (or an error, or `limit`) and frees
// it. Blocks when `limit` is above 0: run it on a worker then.
inline void finish(GstElement* pipeline, GstClockTime limit) {
  if (limit > 0) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, limit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

}  // namespace GstRun
