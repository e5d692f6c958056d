/*
 * Turns the backend's JSON into the plain records of the access pages. A reply is first unwrapped
 * by asList() or asMap(), then each object goes through the fromMap() of its record, which picks
 * its fields with text() and date(). Those two treat a bad value differently: text() moves on to
 * the next key, while date() stays with the first key that is present. Missing fields end as
 * defaults or empty values; only a malformed obligations field makes a record fail.
 */
#include "features/sharing/access/access_records.h"

#include "core/shared/utils/json_number.h"
#include "l10n/keys/comm.h"

#include <QJsonArray>
#include <QJsonValue>

#include <stdexcept>

namespace {

// JSON null counts as absent, but an empty string, list or object counts as present and ends the
// search. With {"data": null, "items": []} the result is the empty list of "items". Undefined is
// the sign for no match, so callers can tell it from a real value.
QJsonValue accessFirstPresent(const QJsonObject& o, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const QJsonValue v = o.value(QLatin1String(k));
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

bool accessIsPending(const QString& status) { return status.trimmed().toLower() == QLatin1String("pending"); }

}  // namespace

namespace AccessJson {

QString textForm(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return JsonNumber::text(v, 17);
    default: return {};
  }
}

// An object or a list under a key has an empty text form, so it is passed over like an empty
// string: {"requesterEmail": "", "requesterName": "Ana"} gives "Ana". A text of spaces only is not
// empty and is returned untrimmed.
QString text(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& fallback) {
  for (const char* k : keys) {
    const QJsonValue v = o.value(QLatin1String(k));
    if (v.isUndefined() || v.isNull()) continue;
    const QString s = textForm(v);
    if (!s.isEmpty()) return s;
  }
  return fallback;
}

// "2024-05-01T12:00:00+02:00" comes out as 10:00 UTC. The format with milliseconds is tried first,
// the plain ISO format only when that fails.
std::optional<QDateTime> parseUtc(const QString& text) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return std::nullopt;
  QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(s, Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d.toUTC();
}

// No second key is tried after a failed parse: an empty "expiresAtUtc" gives none even when
// "expiresAt" holds a good date.
std::optional<QDateTime> date(const QJsonObject& o, std::initializer_list<const char*> keys) {
  const QJsonValue v = accessFirstPresent(o, keys);
  if (v.isUndefined()) return std::nullopt;
  return parseUtc(textForm(v));
}

// Entries that are not objects are dropped and the rest keep their order. No data, or a first
// present key that holds no list, gives an empty list, so callers cannot tell these from a reply
// without entries.
QList<QJsonObject> asList(const std::optional<QJsonObject>& data) {
  QList<QJsonObject> out;
  if (!data) return out;
  const QJsonValue v = accessFirstPresent(*data, {"data", "Data", "items", "Items", "value", "Value"});
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray())
    if (e.isObject()) out.append(e.toObject());
  return out;
}

// Accepts both reply shapes: {"data": {"id": "7"}} and a bare {"id": "7"} both give the object
// with the id.
QJsonObject asMap(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  const QJsonValue v = accessFirstPresent(*data, {"data", "Data", "value", "Value"});
  return v.isObject() ? v.toObject() : *data;
}

}  // namespace AccessJson

namespace RequestedAccess {
// " View " becomes "view"; an empty or unknown level becomes "control", the wider of the two.
QString normalize(const QString& level) {
  return level.trimmed().toLower() == QLatin1String("view") ? QStringLiteral("view") : QStringLiteral("control");
}
QString label(const AppLocalizations& t, const QString& level) {
  return normalize(level) == QLatin1String("view") ? t.text(tx::commShareAdminViewOnly) : t.text(tx::commShareAdminFullControl);
}
}  // namespace RequestedAccess

using AccessJson::text;

bool AccessRequest::isPending() const { return accessIsPending(status); }

AccessRequest AccessRequest::fromMap(const QJsonObject& o) {
  AccessRequest r;
  r.id = text(o, {"id", "Id", "requestId", "RequestId"});
  r.resourceId = text(o, {"resourceId", "ResourceId", "deviceId", "DeviceId"});
  r.resourceName = text(o, {"resourceName", "ResourceName", "deviceName"});
  // The best name for a person wins: email, then name, then the bare user id.
  r.requester = text(o, {"requesterEmail", "RequesterEmail", "requesterName", "RequesterName", "requesterUserId",
                         "RequesterUserId"});
  // The "view" fallback has to be applied before normalize(), which would turn the empty text of a
  // missing field into "control".
  r.requestedAccess =
      RequestedAccess::normalize(text(o, {"requestedAccess", "RequestedAccess"}, QStringLiteral("view")));
  // A request that comes without a status counts as pending, so isPending() is true for it.
  r.status = text(o, {"status", "Status"}, QStringLiteral("pending"));
  return r;
}

EmergencyGrant EmergencyGrant::fromMap(const QJsonObject& o) {
  EmergencyGrant g;
  g.resourceId = text(o, {"resourceId", "ResourceId", "deviceId", "DeviceId"});
  g.resourceName = text(o, {"resourceName", "ResourceName", "deviceName"});
  // Kept apart from grantee, which may hold an email or a name: revokeEmergency() needs the id for
  // its path.
  g.granteeUserId = text(o, {"granteeUserId", "GranteeUserId", "userId"});
  g.grantee = text(o, {"granteeEmail", "GranteeEmail", "granteeName", "GranteeName", "granteeUserId", "GranteeUserId"});
  g.reason = text(o, {"reason", "Reason"});
  g.expiresAt = AccessJson::date(o, {"expiresAtUtc", "ExpiresAtUtc", "expiresAt", "ExpiresAt"});
  return g;
}

bool OwnershipTransfer::isPending() const { return accessIsPending(status); }

OwnershipTransfer OwnershipTransfer::fromMap(const QJsonObject& o) {
  OwnershipTransfer t;
  t.id = text(o, {"id", "Id", "transferId", "TransferId"});
  t.resourceId = text(o, {"resourceId", "ResourceId", "deviceId", "DeviceId"});
  t.resourceName = text(o, {"resourceName", "ResourceName", "deviceName", "DeviceName"});
  t.fromUser = text(o, {"fromEmail", "FromEmail", "fromName", "FromName", "fromUserId", "FromUserId"});
  t.toUser = text(o, {"toEmail", "ToEmail", "toName", "ToName", "toUserId", "ToUserId"});
  t.status = text(o, {"status", "Status"}, QStringLiteral("pending"));
  return t;
}

// "device" and "42" give "device · 42"; with just one of them set there is no separator, with
// neither the label is empty.
QString AuditEntry::resourceLabel() const {
  QStringList parts;
  if (!resourceType.isEmpty()) parts << resourceType;
  if (!resourceId.isEmpty()) parts << resourceId;
  return parts.join(QStringLiteral(" · "));
}

AuditEntry AuditEntry::fromMap(const QJsonObject& o) {
  AuditEntry e;
  e.subject = text(o, {"subject", "Subject"});
  e.action = text(o, {"action", "Action"});
  e.resourceType = text(o, {"resourceType", "ResourceType"});
  e.resourceId = text(o, {"resourceId", "ResourceId"});
  e.effect = text(o, {"effect", "Effect"}, QStringLiteral("NotApplicable"));
  e.reason = text(o, {"reason", "Reason"});
  e.at = AccessJson::date(o, {"atUtc", "AtUtc", "at", "At"});
  return e;
}

SimulateResult SimulateResult::fromMap(const QJsonObject& o) {
  SimulateResult r;
  r.effect = text(o, {"effect", "Effect"}, QStringLiteral("NotApplicable"));
  r.reason = text(o, {"reason", "Reason"});
  const QJsonValue list = accessFirstPresent(o, {"obligations", "Obligations"});
  // Missing or null obligations leave the list empty. An entry without a text form, such as an
  // object, is kept as an empty string, so the number of entries stays the same.
  if (!list.isUndefined()) {
    if (!list.isArray()) throw std::invalid_argument("obligations is not a list");
    for (const QJsonValue& v : list.toArray()) r.obligations << AccessJson::textForm(v);
  }
  return r;
}
