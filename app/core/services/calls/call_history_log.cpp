/*
 * Turns call history entries from and into JSON and into the maps that lists are shown from.
 * fromDto() reads a loosely filled record and puts defaults into its gaps, while fromJson() reads
 * back the rows that toJson() writes. Both hold times as local time, and the JSON writers pass
 * them through UtcTime. The request that creates a log entry has its own body with its own key
 * names.
 */
#include "core/services/calls/call_history_log.h"

#include "core/runtime/clock.h"
#include "core/services/calls/call_models.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {

// An absent key and a null value both give nothing, so the callers' value_or() defaults cover the
// two alike.
std::optional<QString> textOf(const QJsonObject& map, const char* key) {
  const QJsonValue v = map.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return JsonRead::optString(v);
}

QString trimmedOf(const QJsonObject& map, const char* key) { return textOf(map, key).value_or(QString()).trimmed(); }

// A number is read as milliseconds since the epoch, a string through UtcTime. Any other value, or
// a string that does not parse, becomes the current time, so an entry has a start in every case.
QDateTime startOf(const QJsonValue& v) {
  if (v.isDouble()) {
    const double ms = v.toDouble();
    if (std::isfinite(ms)) return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
  } else if (v.isString()) {
    if (const auto at = UtcTime::parse(v.toString())) return *at;
  }
  return Clock::instance().nowUtc();
}

// A number loses its fraction (12.9 gives 12), but a string must be a whole number: "12" gives 12
// and "12.9" gives nothing.
std::optional<int> secondsOf(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    // The bound keeps the value inside the range of int; casting a double beyond that range is
    // undefined behaviour.
    if (std::isfinite(d) && std::abs(d) < 2e9) return static_cast<int>(d);
    return std::nullopt;
  }
  if (v.isString()) {
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// Trimming only decides whether the text is blank; the text that comes back keeps its spaces.
std::optional<QString> nonBlank(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

// " Missed " gives "missed"; a word outside the list, such as "busy", gives "pending".
QString CallHistoryLog::normalizeOutcome(const QString& outcome) {
  const QString o = outcome.trimmed().toLower();
  for (const char* known : {"connected", "declined", "missed", "cancelled", "pending", "ended"})
    if (o == QLatin1String(known)) return o;
  return QStringLiteral("pending");
}

CallHistoryLog CallHistoryLog::fromDto(const QJsonObject& raw) {
  const QJsonObject map = CallJson::normalizeKeys(raw);
  CallHistoryLog log;
  log.id = textOf(map, "id").value_or(QString());
  // "peerId" is asked only when "peerUserId" yields no text. An empty "peerUserId" counts as
  // found, and the id then comes from the email or the label below.
  const std::optional<QString> peerUserId = textOf(map, "peerUserId") ? textOf(map, "peerUserId") : textOf(map, "peerId");
  log.peerEmail = textOf(map, "peerEmail");
  QStringList names;
  // Blank parts are skipped before joining, so a first name alone gives "Ada" without a trailing
  // space.
  for (const char* key : {"peerFirstName", "peerLastName"})
    if (const QString name = trimmedOf(map, key); !name.isEmpty()) names << name;
  log.peerLabel = names.join(u' ');
  if (log.peerLabel.isEmpty()) log.peerLabel = log.peerEmail.value_or(QString()).trimmed();
  if (log.peerLabel.isEmpty()) log.peerLabel = QStringLiteral("Unknown");
  // The label is at least "Unknown" by now, so this chain cannot leave the peer id empty.
  if (peerUserId && !peerUserId->isEmpty())
    log.peerId = *peerUserId;
  else if (log.peerEmail && !log.peerEmail->isEmpty())
    log.peerId = *log.peerEmail;
  else
    log.peerId = log.peerLabel;
  // A missing direction counts as outgoing, while any word other than "outgoing" makes the call
  // incoming.
  log.outgoing = textOf(map, "direction").value_or(QStringLiteral("outgoing")).toLower() == u"outgoing";
  log.isVideo = textOf(map, "callType").value_or(QStringLiteral("voice")).toLower() == u"video";
  log.outcome = normalizeOutcome(textOf(map, "outcome").value_or(QStringLiteral("pending")));
  log.startedAt = startOf(map.value(QLatin1String("startedAt"))).toLocalTime();
  if (const auto end = UtcTime::parse(map.value(QLatin1String("endedAt")))) log.endedAt = end->toLocalTime();
  log.duration = secondsOf(map.value(QLatin1String("durationSeconds")));
  log.connectionType = nonBlank(textOf(map, "connectionType"));
  return log;
}

CallHistoryLog CallHistoryLog::fromJson(const QJsonObject& row) {
  CallHistoryLog log;
  log.id = row.value(QLatin1String("id")).toString();
  log.peerId = row.value(QLatin1String("peerId")).toString();
  log.peerLabel = row.value(QLatin1String("peerLabel")).toString();
  // Only a JSON true counts: the text "true" or the number 1 reads as false.
  log.outgoing = row.value(QLatin1String("outgoing")) == QJsonValue(true);
  log.isVideo = row.value(QLatin1String("isVideo")) == QJsonValue(true);
  // The stored outcome is taken as it stands, without normalizeOutcome().
  log.outcome = textOf(row, "outcome").value_or(QStringLiteral("pending"));
  const auto started = UtcTime::parse(row.value(QLatin1String("startedAt")));
  log.startedAt = (started ? *started : Clock::instance().nowUtc()).toLocalTime();
  if (const auto end = UtcTime::parse(row.value(QLatin1String("endedAt")))) log.endedAt = end->toLocalTime();
  // The first key with a usable value wins. A duration of 0 is a value too and ends the search,
  // because the test asks whether the optional is filled.
  for (const char* key : {"durationSeconds", "duration", "durationInSeconds"}) {
    log.duration = secondsOf(row.value(QLatin1String(key)));
    if (log.duration) break;
  }
  log.connectionType = textOf(row, "connectionType");
  log.peerEmail = textOf(row, "peerEmail");
  return log;
}

QJsonObject CallHistoryLog::toJson() const {
  QJsonObject row{{"id", id},           {"peerId", peerId},   {"peerLabel", peerLabel},
                  {"outgoing", outgoing}, {"isVideo", isVideo}, {"outcome", outcome},
                  {"startedAt", UtcTime::format(startedAt)}};
  // A duration of 0 is written, since only an unset one is left out; the texts below are left out
  // when empty as well.
  if (duration) row.insert(QStringLiteral("durationSeconds"), *duration);
  if (endedAt) row.insert(QStringLiteral("endedAt"), UtcTime::format(*endedAt));
  if (connectionType && !connectionType->isEmpty()) row.insert(QStringLiteral("connectionType"), *connectionType);
  if (peerEmail && !peerEmail->isEmpty()) row.insert(QStringLiteral("peerEmail"), *peerEmail);
  return row;
}

// Unlike toJson(), this keeps the times as QDateTime values, names the duration "duration" and
// passes on optional texts even when they are empty.
QVariantMap CallHistoryLog::toMap() const {
  QVariantMap map{{"id", id},           {"peerId", peerId},   {"peerLabel", peerLabel},
                  {"outgoing", outgoing}, {"isVideo", isVideo}, {"outcome", outcome},
                  {"startedAt", startedAt}};
  if (duration) map.insert(QStringLiteral("duration"), *duration);
  if (endedAt) map.insert(QStringLiteral("endedAt"), *endedAt);
  if (connectionType) map.insert(QStringLiteral("connectionType"), *connectionType);
  if (peerEmail) map.insert(QStringLiteral("peerEmail"), *peerEmail);
  return map;
}

QList<QVariantMap> CallHistoryLog::toMaps(const QList<CallHistoryLog>& logs) {
  QList<QVariantMap> out;
  out.reserve(logs.size());
  for (const CallHistoryLog& log : logs) out.append(log.toMap());
  return out;
}

QJsonObject CallLogCreateRequest::toJson() const {
  QJsonObject body{{"PeerUserId", peerUserId},
                   {"Direction", direction},
                   {"CallType", callType},
                   {"Outcome", outcome},
                   {"StartedAt", UtcTime::format(startedAt)}};
  // The five fields above go out even when empty; those sent through this helper are left out
  // instead.
  const auto optional = [&body](const char* key, const QString& value) {
    if (!value.isEmpty()) body.insert(QLatin1String(key), value);
  };
  optional("PeerFirstName", peerFirstName);
  optional("PeerLastName", peerLastName);
  optional("PeerEmail", peerEmail);
  optional("PeerPictureUrl", peerPictureUrl);
  return body;
}
