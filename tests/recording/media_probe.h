#pragma once

// What GStreamer's discoverer reads from a recorded file.

#include <QString>

struct MediaProbe {
  bool readable = false;
  qint64 durationMs = 0;
  int audioStreams = 0;
  int videoStreams = 0;
  QString audioCaps;
  int channels = 0;
  int sampleRate = 0;
  QString videoCaps;
  int width = 0;
  int height = 0;
};

// False when this build has no discoverer.
bool canProbeMedia();
MediaProbe probeMedia(const QString& path);
// Whether GStreamer has the element `name` (an encoder, a source).
bool hasGstElement(const char* name);
