#pragma once

// Recorded notes in the demo: the computer the demo runs on may have no
// microphone or camera, so voice and round video notes record from
// GStreamer's test sources (a tone, a bouncing ball). A recorded voice note
// goes over the hub, which the composer's demo echoes; a round video note
// is uploaded to the chat media demo's upload path, which keeps and serves
// it, and its attachment send is echoed the same way.

#include <QJsonObject>

// The build settings of the recorded notes, added to `settings`.
QJsonObject withDemoNoteSettings(QJsonObject settings);
