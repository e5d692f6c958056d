#pragma once

// The private folder that voice and video note takes are recorded into, and
// where notes are recorded from.

#include "core/services/voice/take_folder.h"

#include <QString>

TakeFolder noteTakeFolder();

// The launch lines notes record from when the build setting "noteCapture"
// is "test" (the demo, on a computer without microphone or camera):
// GStreamer's test sources. Empty otherwise: the microphone and cameras.
struct NoteCaptureSources {
  QString audio;
  QString video;
};
NoteCaptureSources noteCaptureSources();
