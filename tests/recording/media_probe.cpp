/*
 * Reads stream counts, duration, caps and sizes out of a media file with GStreamer's discoverer,
 * and tells whether a GStreamer element exists. Both lookups first ask whether GStreamer is ready
 * and otherwise give the empty answer, a default probe or false. Without the discoverer at build
 * time, stubs give those same answers, so callers need no conditional code of their own.
 */
#include "media_probe.h"

#include "platform/gstreamer_init.h"

#include <QUrl>

#ifdef HALVIX_HAVE_DISCOVERER
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#endif

#ifdef HALVIX_HAVE_DISCOVERER

// GStreamer started as the app starts it, with the app's own plugins: a start
// of its own here would read every installed plugin, and the players the
// tests make afterwards would find GStreamer so.
bool canProbeMedia() { return GstreamerInit::ready(); }

bool hasGstElement(const char* name) {
  if (!canProbeMedia()) return false;
  GstElementFactory* factory = gst_element_factory_find(name);
  if (!factory) return false;
  // The find call returns a reference that the caller owns, so it has to be dropped even though
  // only its existence matters.
  gst_object_unref(factory);
  return true;
}

MediaProbe probeMedia(const QString& path) {
  MediaProbe probe;
  if (!canProbeMedia()) return probe;
  GError* error = nullptr;
  GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
  if (!discoverer) {
    if (error) g_error_free(error);
    return probe;
  }
  // Kept in a named variable because constData() points into it during the whole discovery.
  const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
  if (error) g_error_free(error);
  // An info object can also come back for a failed or timed-out discovery, so the result decides
  // whether the fields are filled.
  if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
    probe.readable = true;
    // Integer division from nanoseconds drops the rest: 1,499,999,999 ns becomes 1499 ms.
    probe.durationMs = qint64(gst_discoverer_info_get_duration(info) / GST_MSECOND);
    GList* audio = gst_discoverer_info_get_audio_streams(info);
    probe.audioStreams = int(g_list_length(audio));
    if (audio) {
      auto* first = GST_DISCOVERER_AUDIO_INFO(audio->data);
      probe.channels = int(gst_discoverer_audio_info_get_channels(first));
      probe.sampleRate = int(gst_discoverer_audio_info_get_sample_rate(first));
      if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(first))) {
        gchar* text = gst_caps_to_string(caps);
        probe.audioCaps = QString::fromUtf8(text);
        g_free(text);
        gst_caps_unref(caps);
      }
    }
    // Freed only now, since `first` points into this list. A null list is simply empty.
    gst_discoverer_stream_info_list_free(audio);
    GList* video = gst_discoverer_info_get_video_streams(info);
    probe.videoStreams = int(g_list_length(video));
    if (video) {
      auto* first = GST_DISCOVERER_VIDEO_INFO(video->data);
      probe.width = int(gst_discoverer_video_info_get_width(first));
      probe.height = int(gst_discoverer_video_info_get_height(first));
      if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(first))) {
        gchar* text = gst_caps_to_string(caps);
        probe.videoCaps = QString::fromUtf8(text);
        g_free(text);
        gst_caps_unref(caps);
      }
    }
    gst_discoverer_stream_info_list_free(video);
  }
  if (info) g_object_unref(info);
  g_object_unref(discoverer);
  return probe;
}

#else

bool canProbeMedia() { return false; }
bool hasGstElement(const char*) { return false; }
MediaProbe probeMedia(const QString&) { return {}; }

#endif
