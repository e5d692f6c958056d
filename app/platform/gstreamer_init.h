#pragma once

// The process's one GStreamer initialisation, on first use; false when
// GStreamer cannot start (or the build has none).
//
// It replaces GStreamer's default log output and GLib's log writer: at
// debug levels webrtcbin and the ICE agent (libnice, through GLib) print
// relay URLs and credentials, so every line goes through the relay
// redaction before it is written.
//
// GStreamer reads only the plugins the app makes or lets GStreamer choose
// elements from (when whoever started the app did not choose the plugin
// folders): the system's folder is seen through a folder of links to those,
// with a registry of its own in the app's cache.

#include <QByteArray>

#include <functional>

namespace GstreamerInit {
bool ready();
// Where the redacted lines go (standard error unless set; empty restores it).
void setLogSink(std::function<void(const QByteArray& line)> sink);
}  // namespace GstreamerInit
