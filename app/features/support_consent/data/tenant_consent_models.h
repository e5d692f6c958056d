#pragma once

// Company consents to support reading a company's material, as the member
// they reach sees them, and the member's opt-outs. Read leniently: every
// record reads to its defaults and the readers never throw. The wording
// fields are kept exactly as the backend wrote them, because they are what
// the member is told.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace TenantConsentRead {
using Keys = std::initializer_list<const char*>;
// The first value whose text form, trimmed, is not empty; else empty.
QString text(const QJsonObject& json, Keys keys);
std::optional<QString> optionalText(const QJsonObject& json, Keys keys);
// The first value that is a text and not blank, unchanged; else empty.
QString verbatim(const QJsonObject& json, Keys keys);
// An ISO-8601 time converted to UTC (without a zone it is local time).
std::optional<QDateTime> utc(const QJsonObject& json, Keys keys);
// Booleans, or the texts "true" and "false" in any case (not trimmed).
bool flag(const QJsonObject& json, Keys keys);
// The first list: its elements' text forms, trimmed (null reads "null"), empty ones dropped.
QStringList strings(const QJsonObject& json, Keys keys);
// The first list: its object elements.
QList<QJsonObject> maps(const QJsonObject& json, Keys keys);
}  // namespace TenantConsentRead

struct TenantSupportObjection {
  QString tenantRootId;
  std::optional<QDateTime> createdUtc;
  static TenantSupportObjection fromJson(const QJsonObject& json);
};

// What one delegated authority lets support see.
struct TenantConsentDisclosure {
  QString permission;
  QString title;
  QString whatSupportMaySee;
  QString whatStaysHidden;
  bool limitedBandMayUseIt = false;
  std::optional<QString> limitedBandTier;
  std::optional<QString> limitedBandTask;

  QString heading() const;
  bool isDescribed() const;
  bool limitedBandKnown() const;
  static TenantConsentDisclosure fromJson(const QJsonObject& json);
};

// One company consent as the member sees it.
struct TenantSupportGrant {
  QString grantId;
  QString tenantRootId;
  std::optional<QString> supportEmail;
  QString grantedByUserId;
  QStringList delegatedPermissions;
  QList<TenantConsentDisclosure> delegatedAuthorities;
  std::optional<QString> reason;
  std::optional<QDateTime> approvedUtc;
  std::optional<QDateTime> sessionExpiresUtc;
  bool excludedByYourObjection = false;

  bool hasExpired(const QDateTime& nowUtc) const { return sessionExpiresUtc && !(nowUtc < *sessionExpiresUtc); }
  // Delegated keys that no disclosure describes, in order.
  QStringList undescribedPermissions() const;
  static TenantSupportGrant fromJson(const QJsonObject& json);
};

// The member's transparency page.
struct TenantSupportConsentPage {
  QList<TenantSupportGrant> tenantGrants;  // grants without an id are dropped
  static TenantSupportConsentPage fromJson(const QJsonObject& json);
};
