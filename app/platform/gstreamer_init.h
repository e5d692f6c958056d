#pragma once

// The process's one GStreamer initialisation, on first use; false when
// GStreamer cannot start (or the build has none).
//
// It replaces GStreamer's default log output and GLib's log writer: at
// debug levels webrtcbin and the ICE agent (libnice, through GLib) print
// relay URLs and credentials, so every line goes through the relay
// redaction before it is written.

#include <QByteArray>

#include <functional>

namespace GstreamerInit {
bool ready();
// Where the redacted lines go (standard error unless set; empty restores it).
void setLogSink(std::function<void(const QByteArray& line)> sink);
}  // namespace GstreamerInit
