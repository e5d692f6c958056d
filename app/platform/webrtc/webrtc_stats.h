#pragma once

// A peer connection's statistics as the WebRTC statistics standard names
// them: one entry per object, with its type ("outbound-rtp",
// "remote-inbound-rtp", "inbound-rtp", "candidate-pair", "media-source"…)
// and its values under camel-case names ("packetsLost", "fractionLost",
// "roundTripTime" in seconds…).
//
// webrtcbin writes its names with dashes ("packets-lost",
// "round-trip-time"), its types as the same words, and a few values under
// names of its own; `fromWebrtcbin` turns one of its entries into the
// standard's. webrtcbin (1.22) reports no quality-limitation reason, no
// media source and candidate pairs without a state, so readers of those
// find nothing, which they read as "not known".

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

struct WebRtcStatsEntry {
  QString id;
  QString type;
  QVariantMap values;
  // A value that is a finite number, or text that reads as one.
  std::optional<double> number(const QString& key) const;
  // A value that is text.
  std::optional<QString> text(const QString& key) const;
};

using WebRtcStatsReport = QList<WebRtcStatsEntry>;

namespace WebRtcStats {
// One of webrtcbin's entries (its field names and type word) in the
// standard's names.
WebRtcStatsEntry fromWebrtcbin(const QString& id, const QString& type, const QVariantMap& fields);
// Every entry with an "ssrc" whose kind is known gets that "kind".
WebRtcStatsReport withKinds(WebRtcStatsReport report, const QHash<quint32, QString>& kindBySsrc);
// "packets-lost" → "packetsLost".
QString camelCase(const QString& dashed);
// A value as a number when it is a finite number or text that reads as one.
std::optional<double> numberOf(const QVariant& value);
}  // namespace WebRtcStats
