/*
 * Converts call records between the backend's JSON, the row the app works with, the JSON row kept
 * on the device and the map given to readers. A backend record goes through CallLogDto::fromJson
 * and then CallHistoryLog::fromDto, which settles the label, the person's id and the outcome; a
 * stored row goes through CallHistoryLog::fromJson, which takes those settled values as they
 * stand. Reading is lenient: an unreadable field becomes a default or stays unset. Times are local
 * in CallHistoryLog and pass through UtcTime::format on the way to JSON.
 */
#include "features/calls/services/call_history_log.h"

#include "core/runtime/clock.h"
#include "features/calls/services/call_models.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {

// The key as written, else in lower case ("peeruserid" for "peerUserId").
QJsonValue field(const QJsonObject& map, const char* key) {
  // Only an absent key leads to the lower-case one: {"peerId": null, "peerid": "7"} gives null,
  // not "7".
  const QJsonValue exact = map.value(QLatin1String(key));
  return exact.isUndefined() ? map.value(QString::fromLatin1(key).toLower()) : exact;
}

std::optional<QString> textOf(const QJsonObject& map, const char* key) {
  const QJsonValue v = field(map, key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return JsonRead::optString(v);
}

// An ISO-8601 text, or milliseconds since the epoch as a number or a text of digits.
std::optional<QDateTime> timeOf(const QJsonValue& v) {
  const auto fromMs = [](double ms) -> std::optional<QDateTime> {
    // The bound, 100 million days either side of the epoch, is checked before the cast, because
    // casting a double outside qint64's range is undefined.
    if (!std::isfinite(ms) || std::abs(ms) > 8.64e15) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
  };
  if (v.isDouble()) return fromMs(v.toDouble());
  if (!v.isString()) return std::nullopt;
  const QString text = v.toString().trimmed();
  bool digits = false;
  // Digits are tried before ISO-8601, so "1700000000000" is 2023-11-14 22:13:20 UTC, and a bare
  // "2024" means 2024 ms after the epoch, not a year. Going through double loses nothing within
  // fromMs's bound, which is below 2^53.
  const qint64 ms = text.toLongLong(&digits);
  if (digits) return fromMs(double(ms));
  return UtcTime::parse(text);
}

std::optional<int> secondsOf(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    // The limit keeps the cast within int; the fraction is cut, so 61.9 gives 61. The text "61.9"
    // gives nothing, since toInt takes whole numbers.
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

// Trims only for the test; text that passes keeps its outer spaces.
std::optional<QString> nonBlank(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

// " Missed " gives "missed"; an unlisted word gives "pending". fromDto applies this, while
// fromJson keeps the stored outcome unchanged.
QString CallHistoryLog::normalizeOutcome(const QString& outcome) {
  const QString o = outcome.trimmed().toLower();
  for (const char* known : {"connected", "declined", "missed", "cancelled", "pending", "ended", "busy"})
    if (o == QLatin1String(known)) return o;
  return QStringLiteral("pending");
}

CallLogDto CallLogDto::fromJson(const QJsonObject& raw) {
  const QJsonObject map = CallJson::normalizeKeys(raw);
  CallLogDto dto;
  // A record without an id still comes back, with an empty one; CallHistoryStore::refresh drops
  // it.
  dto.id = textOf(map, "id").value_or(QString());
  dto.peerUserId = textOf(map, "peerUserId");
  if (!dto.peerUserId) dto.peerUserId = textOf(map, "peerId");
  dto.peerFirstName = textOf(map, "peerFirstName");
  dto.peerLastName = textOf(map, "peerLastName");
  dto.peerEmail = textOf(map, "peerEmail");
  // Falls back to the member's own initial value, so the defaults are set in the struct alone.
  dto.direction = textOf(map, "direction").value_or(dto.direction);
  dto.callType = textOf(map, "callType").value_or(dto.callType);
  dto.outcome = textOf(map, "outcome").value_or(dto.outcome);
  // A record with no readable start counts as starting now and so sorts among the newest. A
  // missing end stays unset.
  dto.startedAt = timeOf(field(map, "startedAt")).value_or(Clock::instance().nowUtc());
  dto.endedAt = timeOf(field(map, "endedAt"));
  dto.durationSeconds = secondsOf(field(map, "durationSeconds"));
  dto.connectionType = textOf(map, "connectionType");
  return dto;
}

CallHistoryLog CallHistoryLog::fromDto(const CallLogDto& dto) {
  CallHistoryLog log;
  log.id = dto.id;
  log.peerEmail = dto.peerEmail;
  QStringList names;
  // Blank parts are left out before joining, so " Ann " and "  " give "Ann" with no stray space.
  for (const auto& name : {dto.peerFirstName, dto.peerLastName})
    if (const QString trimmed = name.value_or(QString()).trimmed(); !trimmed.isEmpty()) names << trimmed;
  log.peerLabel = names.join(u' ');
  if (log.peerLabel.isEmpty()) log.peerLabel = dto.peerEmail.value_or(QString()).trimmed();
  if (log.peerLabel.isEmpty()) log.peerLabel = QStringLiteral("Unknown");
  // The label must be final by now, as it is the last resort for the id. Since it is at least
  // "Unknown", peerId is not empty; records with no user id, name or e-mail all share "Unknown".
  if (dto.peerUserId && !dto.peerUserId->isEmpty())
    log.peerId = *dto.peerUserId;
  else if (dto.peerEmail && !dto.peerEmail->isEmpty())
    log.peerId = *dto.peerEmail;
  else
    log.peerId = log.peerLabel;
  // Anything but "outgoing" in any case counts as incoming; likewise, any call type but "video"
  // counts as voice.
  log.outgoing = dto.direction.toLower() == u"outgoing";
  log.isVideo = dto.callType.compare(callLogVideoType, Qt::CaseInsensitive) == 0;
  log.outcome = normalizeOutcome(dto.outcome);
  log.startedAt = dto.startedAt.toLocalTime();
  if (dto.endedAt) log.endedAt = dto.endedAt->toLocalTime();
  log.duration = dto.durationSeconds;
  log.connectionType = nonBlank(dto.connectionType);
  return log;
}

CallHistoryLog CallHistoryLog::fromJson(const QJsonObject& row) {
  CallHistoryLog log;
  log.id = row.value(QLatin1String("id")).toString();
  log.peerId = row.value(QLatin1String("peerId")).toString();
  log.peerLabel = row.value(QLatin1String("peerLabel")).toString();
  // Only a JSON true counts: 1, "true" or a missing key gives false.
  log.outgoing = row.value(QLatin1String("outgoing")) == QJsonValue(true);
  log.isVideo = row.value(QLatin1String("isVideo")) == QJsonValue(true);
  log.outcome = textOf(row, "outcome").value_or(QStringLiteral("pending"));
  log.startedAt = timeOf(row.value(QLatin1String("startedAt"))).value_or(Clock::instance().nowUtc()).toLocalTime();
  if (const auto end = timeOf(row.value(QLatin1String("endedAt")))) log.endedAt = end->toLocalTime();
  // The first key with a readable value wins, so {"duration": "75"} gives 75. toJson writes the
  // first of these names.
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
  // Tests for presence, not for a value above zero, so a duration of 0 is kept. Unset fields get
  // no key, and fromJson then leaves them unset again.
  if (duration) row.insert(QStringLiteral("durationSeconds"), *duration);
  if (endedAt) row.insert(QStringLiteral("endedAt"), UtcTime::format(*endedAt));
  if (connectionType && !connectionType->isEmpty()) row.insert(QStringLiteral("connectionType"), *connectionType);
  if (peerEmail && !peerEmail->isEmpty()) row.insert(QStringLiteral("peerEmail"), *peerEmail);
  return row;
}

// Unlike toJson, this keeps the times as local QDateTime values, names the length "duration", and
// keeps an e-mail or connection type that is set but empty.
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
  // These five keys are sent even when their text is empty; the peer's details below are left out
  // instead.
  QJsonObject body{{"PeerUserId", peerUserId},
                   {"Direction", direction},
                   {"CallType", callType},
                   {"Outcome", outcome},
                   {"StartedAt", UtcTime::format(startedAt)}};
  const auto optional = [&body](const char* key, const QString& value) {
    if (!value.isEmpty()) body.insert(QLatin1String(key), value);
  };
  optional("PeerFirstName", peerFirstName);
  optional("PeerLastName", peerLastName);
  optional("PeerEmail", peerEmail);
  optional("PeerPictureUrl", peerPictureUrl);
  return body;
}
