/*
 * Reads the team and tenant records from JSON and derives the few texts and lists the pages show
 * from them. The `team…` helpers take one camel-case key, add its Pascal-case form and pass both
 * to SupportJson, so the `fromJson` readers name each key once. A reader assigns its fields
 * whether or not the key was there, which is why defaults are given again here as fallbacks.
 * Optional fields keep "not reported" apart from zero or an empty text.
 */
#include "features/support_console/data/support_team_records.h"

#include "features/support_console/data/support_console_models.h"

#include <QJsonArray>

namespace {

// The camel-case key, then its Pascal-case form.
QStringList teamKeys(const char* camel) {
  QString first = QString::fromLatin1(camel);
  QString second = first;
  // The test keeps an empty key from being indexed; it then yields two empty keys.
  if (!second.isEmpty()) second[0] = second.at(0).toUpper();
  return {first, second};
}

QString teamText(const QJsonObject& json, const char* key) { return SupportJson::s(json, teamKeys(key)); }
std::optional<QString> teamTextOrNull(const QJsonObject& json, const char* key) {
  return SupportJson::strOrNull(json, teamKeys(key));
}
qint64 teamInt(const QJsonObject& json, const char* key) { return SupportJson::i(json, teamKeys(key)); }
std::optional<qint64> teamIntOrNull(const QJsonObject& json, const char* key) {
  return SupportJson::intOrNull(json, teamKeys(key));
}
bool teamBool(const QJsonObject& json, const char* key, bool fallback) {
  return SupportJson::b(json, teamKeys(key), fallback);
}

// The text items of the first of `keys` that holds a list; blank ones are
// dropped, the others kept as they came.
QStringList teamPlanList(const QJsonObject& json, const char* camel) {
  for (const QString& key : teamKeys(camel)) {
    const QJsonValue v = json.value(key);
    // A value of another type is passed over and the next spelling tried, but an empty list counts
    // as found and ends the search.
    if (!v.isArray()) continue;
    QStringList out;
    // Trimming serves the blank test only. ["pro", " ", 3, " team "] gives ["pro", " team "], with
    // the blanks around the last one kept.
    for (const QJsonValue& e : v.toArray())
      if (e.isString() && !e.toString().trimmed().isEmpty()) out.append(e.toString());
    return out;
  }
  return {};
}

}  // namespace

SupportStaffStats SupportStaffStats::fromJson(const QJsonObject& json) {
  SupportStaffStats s;
  s.total = teamInt(json, "total");
  s.onlineNow = teamInt(json, "onlineNow");
  s.suspended = teamInt(json, "suspended");
  s.twoFactorMissing = teamInt(json, "twoFactorMissing");
  s.onCall = teamInt(json, "onCall");
  return s;
}

SupportStaffMember SupportStaffMember::fromJson(const QJsonObject& json) {
  SupportStaffMember m;
  m.id = teamText(json, "id");
  m.firstName = teamTextOrNull(json, "firstName");
  m.lastName = teamTextOrNull(json, "lastName");
  m.email = teamTextOrNull(json, "email");
  m.agentEmail = teamTextOrNull(json, "agentEmail");
  // The assignment replaces the member's initial value, so the default has to be repeated here, as
  // for the status below. Change both places together.
  m.role = teamTextOrNull(json, "role").value_or(QStringLiteral("Support"));
  m.staffStatus = teamTextOrNull(json, "staffStatus").value_or(QStringLiteral("Active"));
  m.suspendedReason = teamTextOrNull(json, "suspendedReason");
  m.title = teamTextOrNull(json, "title");
  m.department = teamTextOrNull(json, "department");
  m.twoFactorEnrolled = teamBool(json, "twoFactorEnrolled", false);
  m.onCall = teamBool(json, "onCall", false);
  // Stays unset when the server gives no figure, so that unknown is not shown as zero sessions.
  m.activeSessions = teamIntOrNull(json, "activeSessions");
  m.canModify = teamBool(json, "canModify", false);
  return m;
}

// Blank parts are skipped before joining, so a lone last name gets no leading space. The id comes
// back untrimmed, and the label is empty only when the id is empty too.
QString SupportStaffMember::label() const {
  QStringList names;
  for (const auto& part : {firstName, lastName}) {
    const QString t = part.value_or(QString()).trimmed();
    if (!t.isEmpty()) names.append(t);
  }
  if (!names.isEmpty()) return names.join(u' ');
  QString mail = email.value_or(QString()).trimmed();
  if (mail.isEmpty()) mail = agentEmail.value_or(QString()).trimmed();
  return mail.isEmpty() ? id : mail;
}

// Joining just the parts that are set means the separator appears only between two texts; with
// neither set the result is empty.
QString SupportStaffMember::subtitle() const {
  QStringList parts;
  for (const auto& part : {title, department}) {
    const QString t = part.value_or(QString()).trimmed();
    if (!t.isEmpty()) parts.append(t);
  }
  return parts.join(QStringLiteral(" · "));
}

SupportTenantSummary SupportTenantSummary::empty() {
  SupportTenantSummary s;
  // Overrides the struct's own default of true, so a tenant nobody described is not shown as
  // active.
  s.isActive = false;
  return s;
}

SupportTenantSummary SupportTenantSummary::fromJson(const QJsonObject& json) {
  SupportTenantSummary s;
  s.tenantRootId = teamText(json, "tenantRootId");
  s.kind = teamText(json, "kind");
  s.name = teamText(json, "name");
  // A tenant object that lacks the flag counts as active, whereas a detail that lacks the whole
  // object keeps `empty()` and counts as inactive.
  s.isActive = teamBool(json, "isActive", true);
  s.ownerUserId = teamTextOrNull(json, "ownerUserId");
  s.ownerName = teamTextOrNull(json, "ownerName");
  s.createdAt = SupportJson::date(json, teamKeys("createdAt"));
  s.spaceCount = teamInt(json, "spaceCount");
  s.memberCount = teamInt(json, "memberCount");
  s.effectiveMemberCount = teamInt(json, "effectiveMemberCount");
  return s;
}

// The match is exact, case included. The default "unlinked" and any word not listed here give
// false, so a new source must be added before its figures count.
bool SupportTenantCommercials::isTrustworthy() const {
  return source == u"converted" || source == u"legacy-only" || source == u"space-only";
}

SupportTenantCommercials SupportTenantCommercials::fromJson(const QJsonObject& json) {
  SupportTenantCommercials c;
  c.source = teamTextOrNull(json, "source").value_or(QStringLiteral("unlinked"));
  c.organizationId = teamTextOrNull(json, "organizationId");
  c.planKey = teamTextOrNull(json, "planKey");
  c.seats = teamIntOrNull(json, "seats");
  c.seatsUsed = teamIntOrNull(json, "seatsUsed");
  // Kept optional, so a missing flag can be told from an organization reported as inactive.
  c.organizationIsActive = SupportJson::bn(json, teamKeys("organizationIsActive"));
  c.governsEnforcement = teamBool(json, "governsEnforcement", false);
  c.hasCommercialDrift = teamBool(json, "hasCommercialDrift", false);
  c.legacyPlanKey = teamTextOrNull(json, "legacyPlanKey");
  c.legacySeats = teamIntOrNull(json, "legacySeats");
  return c;
}

SupportTenantDetail SupportTenantDetail::fromJson(const QJsonObject& json) {
  SupportTenantDetail d;
  // Without these objects the members keep their initial values: the inactive summary from
  // `empty()` and an "unlinked" pairing.
  if (const auto tenant = SupportJson::map(json, teamKeys("tenant"))) d.tenant = SupportTenantSummary::fromJson(*tenant);
  if (const auto commercials = SupportJson::map(json, teamKeys("commercials")))
    d.commercials = SupportTenantCommercials::fromJson(*commercials);
  d.roleCount = teamInt(json, "roleCount");
  // Gets the whole detail object rather than a nested one; picking out the status counts is left
  // to `intMap`.
  d.membersByStatus = SupportJson::intMap(json);
  return d;
}

SupportGrantSummary SupportGrantSummary::fromJson(const QJsonObject& json) {
  // Filled by position, total first and then deny. Both are the same type, so swapping the fields
  // in the struct would swap the figures without a compile error.
  return SupportGrantSummary{teamInt(json, "totalGrants"), teamInt(json, "denyGrants")};
}

SupportSpaceRole SupportSpaceRole::fromJson(const QJsonObject& json) {
  SupportSpaceRole r;
  r.roleId = teamText(json, "roleId");
  r.name = teamText(json, "name");
  r.isBuiltIn = teamBool(json, "isBuiltIn", false);
  r.permissions = SupportJson::strings(json, teamKeys("permissions"));
  r.memberCount = teamInt(json, "memberCount");
  return r;
}

SupportSpaceMember SupportSpaceMember::fromJson(const QJsonObject& json) {
  SupportSpaceMember m;
  m.userId = teamText(json, "userId");
  m.name = teamTextOrNull(json, "name");
  m.email = teamTextOrNull(json, "email");
  m.spaceName = teamTextOrNull(json, "spaceName");
  m.roleName = teamTextOrNull(json, "roleName");
  m.status = teamTextOrNull(json, "status").value_or(QStringLiteral("active"));
  // False when missing, so a member whose status is "active" but who lacks this flag counts in
  // `isActiveButIneffective`.
  m.isEffective = teamBool(json, "isEffective", false);
  return m;
}

// Name and e-mail are trimmed before the test, so one made only of blanks falls through to the
// next choice.
QString SupportSpaceMember::label() const {
  const QString n = name.value_or(QString()).trimmed();
  if (!n.isEmpty()) return n;
  const QString mail = email.value_or(QString()).trimmed();
  return mail.isEmpty() ? userId : mail;
}

SupportSuspensionResult SupportSuspensionResult::fromJson(const QJsonObject& json) {
  return SupportSuspensionResult{teamInt(json, "spacesChanged")};
}

SupportCompanyConfigResult SupportCompanyConfigResult::fromJson(const QJsonObject& json) {
  SupportCompanyConfigResult r;
  r.id = teamText(json, "id");
  r.name = teamText(json, "name");
  r.planKey = teamTextOrNull(json, "planKey");
  // Unset means no seat figure came back, which is not the same as zero seats.
  r.seats = teamIntOrNull(json, "seats");
  r.governs = teamBool(json, "governs", false);
  return r;
}

// Each key is checked against `tiers`, not against the growing result: tiers [a, b] and keys [b,
// c, c] give [a, b, c, c]. The comparison minds case, so "Pro" and "pro" both stay.
QStringList SupportCompanyPlans::all() const {
  QStringList out = tiers;
  for (const QString& key : subscriptionPlanKeys)
    if (!tiers.contains(key)) out.append(key);
  return out;
}

SupportCompanyPlans SupportCompanyPlans::fromJson(const QJsonObject& json) {
  // Filled by position from two lists of the same type, so the order must follow the struct's
  // fields.
  return SupportCompanyPlans{teamPlanList(json, "tiers"), teamPlanList(json, "subscriptionPlanKeys")};
}
