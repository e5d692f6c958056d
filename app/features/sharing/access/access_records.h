#pragma once

// What the backend tells about access requests, emergency access, ownership
// transfers and the access ledger, read leniently: keys in camel then Pascal
// case, an empty text falls through to the next key, dates come out in UTC.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

namespace AccessJson {
// The first key whose value is present and whose text form is not empty.
QString text(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& fallback = {});
// The first key whose value is present, parsed as ISO-8601; none when it does not parse.
std::optional<QDateTime> date(const QJsonObject& o, std::initializer_list<const char*> keys);
// A value's text form: a number in decimal, a boolean as "true"/"false";
// empty for null, objects and lists.
QString textForm(const QJsonValue& v);
// An ISO-8601 text in UTC, none when it does not parse.
std::optional<QDateTime> parseUtc(const QString& text);
// The envelope's data as a list of objects: the first present of "data",
// "items", "value" (camel, then Pascal) decides; anything else is no list.
QList<QJsonObject> asList(const std::optional<QJsonObject>& data);
// The envelope's data as one object: the first present of "data", "value"
// when it is an object, else the data itself; empty for no object.
QJsonObject asMap(const std::optional<QJsonObject>& data);
}  // namespace AccessJson

namespace RequestedAccess {
// "view" for "view" in any case and spacing, "control" for anything else.
QString normalize(const QString& level);
QString label(const AppLocalizations& t, const QString& level);
}  // namespace RequestedAccess

struct AccessRequest {
  QString id;
  QString resourceId;
  QString resourceName;
  QString requester;
  QString requestedAccess = QStringLiteral("view");
  QString status = QStringLiteral("pending");

  bool isPending() const;
  static AccessRequest fromMap(const QJsonObject& o);
};

struct EmergencyGrant {
  QString resourceId;
  QString resourceName;
  QString granteeUserId;
  QString grantee;
  QString reason;
  std::optional<QDateTime> expiresAt;

  static EmergencyGrant fromMap(const QJsonObject& o);
};

struct OwnershipTransfer {
  QString id;
  QString resourceId;
  QString resourceName;
  QString fromUser;
  QString toUser;
  QString status = QStringLiteral("pending");

  bool isPending() const;
  static OwnershipTransfer fromMap(const QJsonObject& o);
};

struct AuditEntry {
  QString subject;
  QString action;
  QString resourceType;
  QString resourceId;
  QString effect = QStringLiteral("NotApplicable");
  QString reason;
  std::optional<QDateTime> at;

  // Type and id, those that are set, joined by " · ".
  QString resourceLabel() const;
  static AuditEntry fromMap(const QJsonObject& o);
};

struct SimulateResult {
  QString effect = QStringLiteral("NotApplicable");
  QString reason;
  QStringList obligations;

  // Throws std::invalid_argument when "obligations" is there but no list.
  static SimulateResult fromMap(const QJsonObject& o);
};
