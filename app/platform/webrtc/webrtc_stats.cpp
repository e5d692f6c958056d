/*
 * Turns webrtcbin's dashed statistics fields into report entries with camel-case keys. An entry is
 * first built from one field map, then a whole report can have its entries labelled by SSRC.
 * Values keep the type they came with, and conversion waits until a reader asks for a number or a
 * text.
 */
#include "platform/webrtc/webrtc_stats.h"

#include <QMetaType>

#include <cmath>

namespace WebRtcStats {

QString camelCase(const QString& dashed) {
  QString out;
  out.reserve(dashed.size());
  bool upper = false;
  for (const QChar c : dashed) {
    if (c == QLatin1Char('-') || c == QLatin1Char('_')) {
      // A leading separator is dropped without raising the next letter: "-bytes-sent" gives
      // "bytesSent".
      upper = !out.isEmpty();
      continue;
    }
    out.append(upper ? c.toUpper() : c);
    upper = false;
  }
  return out;
}

std::optional<double> numberOf(const QVariant& value) {
  bool ok = false;
  double number = 0;
  switch (value.typeId()) {
    // QVariant would turn true into 1, so flags are refused here; an absent key arrives as an
    // invalid variant and ends here too.
    case QMetaType::Bool:
    case QMetaType::UnknownType:
      return std::nullopt;
    case QMetaType::QString:
      number = value.toString().trimmed().toDouble(&ok);
      break;
    default:
      number = value.toDouble(&ok);
  }
  // Text such as "nan" or "inf" parses successfully, so finiteness needs its own check.
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number;
}

WebRtcStatsEntry fromWebrtcbin(const QString& id, const QString& type, const QVariantMap& fields) {
  WebRtcStatsEntry entry{id, type, {}};
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    // GStreamer's own statistics of its RTP objects ride along; they are
    // no part of the standard's report.
    if (it.key().startsWith(QLatin1String("gst-"))) continue;
    if (it.key() == QLatin1String("type") || it.key() == QLatin1String("id")) continue;
    entry.values.insert(camelCase(it.key()), it.value());
  }
  return entry;
}

WebRtcStatsReport withKinds(WebRtcStatsReport report, const QHash<quint32, QString>& kindBySsrc) {
  for (WebRtcStatsEntry& entry : report) {
    const std::optional<double> ssrc = entry.number(QStringLiteral("ssrc"));
    if (!ssrc) continue;
    // A double holds every 32-bit SSRC exactly, so the lookup loses no digits.
    const auto known = kindBySsrc.constFind(quint32(*ssrc));
    // Replaces a kind the entry already had; an SSRC not in the map leaves the entry as it was.
    if (known != kindBySsrc.constEnd()) entry.values.insert(QStringLiteral("kind"), *known);
  }
  return report;
}

}  // namespace WebRtcStats

std::optional<double> WebRtcStatsEntry::number(const QString& key) const {
  return WebRtcStats::numberOf(values.value(key));
}

std::optional<QString> WebRtcStatsEntry::text(const QString& key) const {
  const QVariant value = values.value(key);
  // No conversion: a numeric value gives nullopt, not its digits.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}
