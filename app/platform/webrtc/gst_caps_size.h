#pragma once

// The frame size a caps event carries: what the pad probes that follow a
// stream's size read from the events passing them.

#include <gst/gst.h>

#include <QSize>

#include <optional>

// Null unless the probe's data is a caps event with a width and a height.
inline std::optional<QSize> capsEventSize(GstPadProbeInfo* info) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return std::nullopt;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
  int width = 0, height = 0;
  if (!s || !gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height))
    return std::nullopt;
  return QSize(width, height);
}
