/*
 * Reads consent JSON into records in two layers. The TenantConsentRead functions take a list of
 * keys, try them in the order given and settle on the first usable value; the fromJson functions
 * name the keys for each field, the camel-case spelling before its Pascal-case form. Missing or
 * malformed input becomes an empty text, an unset optional, false or an empty list, so a caller
 * has no error to handle. Grants read their disclosures through the same readers, and the page
 * keeps the grants that can be identified.
 */
#include "features/support_consent/data/tenant_consent_models.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

bool consentPresent(const QJsonValue& v) { return !v.isUndefined(); }

// A JSON value's text form; null reads "null".
QString consentTextForm(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // Whole numbers print without exponent or fraction, so an id sent as 42 reads "42". The
      // bound stays below 2^53 (about 9.007e15), up to which a double holds whole numbers exactly,
      // and keeps the cast inside qint64. Others take 17 digits: 0.1 reads "0.10000000000000001".
      if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
      return QStringLiteral("null");
    case QJsonValue::Array:
    case QJsonValue::Object:
      return QStringLiteral("[structure]");
    default:
      return QString();
  }
}

}  // namespace

namespace TenantConsentRead {

QString text(const QJsonObject& json, Keys keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    // Null is skipped before the text form is taken, which would otherwise answer "null": {"id":
    // null, "Id": 7} read with both keys gives "7".
    if (!consentPresent(v) || v.isNull()) continue;
    const QString t = consentTextForm(v).trimmed();
    if (!t.isEmpty()) return t;
  }
  return QString();
}

std::optional<QString> optionalText(const QJsonObject& json, Keys keys) {
  QString t = text(json, keys);
  if (t.isEmpty()) return std::nullopt;
  return t;
}

QString verbatim(const QJsonObject& json, Keys keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    // Trimming serves the test alone. A number or a list is passed over instead of converted,
    // unlike in text().
    if (v.isString() && !v.toString().trimmed().isEmpty()) return v.toString();
  }
  return QString();
}

std::optional<QDateTime> utc(const QJsonObject& json, Keys keys) {
  const QString t = text(json, keys);
  if (t.isEmpty()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(t, Qt::ISODate);
  // A text that neither format parses ends as no time, so a returned time is valid and in UTC:
  // 10:00+02:00 is kept as 08:00.
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toUTC();
}

bool flag(const QJsonObject& json, Keys keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isBool()) return v.toBool();
    if (!consentPresent(v)) continue;
    const QString t = consentTextForm(v).toLower();
    if (t == u"true") return true;
    if (t == u"false") return false;
  }
  // Null, the number 1 and other texts match neither word, fall through to the next key and end
  // here as false.
  return false;
}

QStringList strings(const QJsonObject& json, Keys keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    // A value that is no list sends the search on, but an empty list ends it: the later keys are
    // not consulted.
    if (!v.isArray()) continue;
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
      const QString t = consentTextForm(e).trimmed();
      if (!t.isEmpty()) out.append(t);
    }
    return out;
  }
  return {};
}

QList<QJsonObject> maps(const QJsonObject& json, Keys keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isArray()) continue;
    QList<QJsonObject> out;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) out.append(e.toObject());
    return out;
  }
  return {};
}

}  // namespace TenantConsentRead

using namespace TenantConsentRead;

TenantSupportObjection TenantSupportObjection::fromJson(const QJsonObject& json) {
  TenantSupportObjection o;
  o.tenantRootId = text(json, {"tenantRootId", "TenantRootId"});
  o.createdUtc = utc(json, {"createdUtc", "CreatedUtc"});
  return o;
}

QString TenantConsentDisclosure::heading() const { return title.trimmed().isEmpty() ? permission : title; }

bool TenantConsentDisclosure::isDescribed() const {
  return !title.trimmed().isEmpty() && !whatSupportMaySee.trimmed().isEmpty() && !whatStaysHidden.trimmed().isEmpty();
}

// A tier alone does not count as known; it takes limitedBandMayUseIt or a task that is not blank.
bool TenantConsentDisclosure::limitedBandKnown() const {
  return limitedBandMayUseIt || (limitedBandTask && !limitedBandTask->trimmed().isEmpty());
}

TenantConsentDisclosure TenantConsentDisclosure::fromJson(const QJsonObject& json) {
  TenantConsentDisclosure d;
  d.permission = text(json, {"permission", "Permission"});
  d.title = verbatim(json, {"title", "Title"});
  d.whatSupportMaySee = verbatim(json, {"whatSupportMaySee", "WhatSupportMaySee"});
  d.whatStaysHidden = verbatim(json, {"whatStaysHidden", "WhatStaysHidden"});
  d.limitedBandMayUseIt = flag(json, {"limitedBandMayUseIt", "LimitedBandMayUseIt"});
  d.limitedBandTier = optionalText(json, {"limitedBandTier", "LimitedBandTier"});
  const QString task = verbatim(json, {"limitedBandTask", "LimitedBandTask"});
  if (!task.isEmpty()) d.limitedBandTask = task;
  return d;
}

// Keys are compared exactly, case included. With delegated keys a, b, c and a disclosure for b,
// the result is a, c.
QStringList TenantSupportGrant::undescribedPermissions() const {
  QStringList out;
  for (const QString& key : delegatedPermissions) {
    bool described = false;
    for (const TenantConsentDisclosure& d : delegatedAuthorities)
      if (d.permission == key) {
        described = true;
        break;
      }
    if (!described) out.append(key);
  }
  return out;
}

TenantSupportGrant TenantSupportGrant::fromJson(const QJsonObject& json) {
  TenantSupportGrant g;
  g.grantId = text(json, {"grantId", "GrantId", "id", "Id"});
  g.tenantRootId = text(json, {"tenantRootId", "TenantRootId"});
  g.supportEmail = optionalText(json, {"supportEmail", "SupportEmail"});
  g.grantedByUserId = text(json, {"grantedByUserId", "GrantedByUserId"});
  g.delegatedPermissions = strings(json, {"delegatedPermissions", "DelegatedPermissions"});
  for (const QJsonObject& d : maps(json, {"delegatedAuthorities", "DelegatedAuthorities"}))
    g.delegatedAuthorities.append(TenantConsentDisclosure::fromJson(d));
  g.reason = optionalText(json, {"reason", "Reason"});
  g.approvedUtc = utc(json, {"approvedUtc", "ApprovedUtc"});
  g.sessionExpiresUtc = utc(json, {"sessionExpiresUtc", "SessionExpiresUtc"});
  // An absent or unreadable value reads false, so the grant then counts as reaching the member in
  // MemberCompanyConsent::coveringMe().
  g.excludedByYourObjection = flag(json, {"excludedByYourObjection", "ExcludedByYourObjection"});
  return g;
}

TenantSupportConsentPage TenantSupportConsentPage::fromJson(const QJsonObject& json) {
  TenantSupportConsentPage page;
  for (const QJsonObject& g : maps(json, {"tenantGrants", "TenantGrants"})) {
    TenantSupportGrant grant = TenantSupportGrant::fromJson(g);
    if (!grant.grantId.isEmpty()) page.tenantGrants.append(std::move(grant));
  }
  return page;
}
