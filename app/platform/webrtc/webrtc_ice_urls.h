#pragma once

// ICE servers in the form webrtcbin takes: one "stun://host:port" and any
// number of "turn://user:pass@host:port" (or "turns://…"), the username and
// credential percent-encoded, a "?transport=" kept. And the one rule that
// keeps TURN credentials out of every log line, GStreamer's own included.

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace WebRtcIceUrls {

struct GstIceServers {
  QString stunServer;  // empty: none
  QStringList turnServers;
  bool operator==(const GstIceServers&) const = default;
};

// `iceServers`: the peer-connection configuration's list ({"urls", "username",
// "credential"}). URLs of other schemes, without a host, or TURN without
// credentials are left out; the first STUN server is the one used.
GstIceServers toGstreamer(const QJsonArray& iceServers);

// One URL; empty when it cannot be used. A TURN credential it takes is
// remembered for `redact`.
QString gstreamerUrl(const QString& url, const QString& username, const QString& credential);

// `text` with the user and credential part of every TURN URL replaced, and
// every credential `gstreamerUrl` took, as it is or percent-encoded,
// wherever it stands.
QString redact(const QString& text);

}  // namespace WebRtcIceUrls
