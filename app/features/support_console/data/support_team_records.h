#pragma once

// The records of the console's team and tenant pages: the support roster and
// its counters, and a tenant's summary, billing pairing, roster, roles,
// access-rule counts, the answers of its writes and the plan catalogue. All
// are read leniently (see SupportJson) and never change once read.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct SupportStaffStats {
  qint64 total = 0;
  qint64 onlineNow = 0;
  qint64 suspended = 0;
  qint64 twoFactorMissing = 0;
  qint64 onCall = 0;

  static SupportStaffStats fromJson(const QJsonObject& json);
};

struct SupportStaffMember {
  QString id;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<QString> email;
  std::optional<QString> agentEmail;
  QString role = QStringLiteral("Support");
  QString staffStatus = QStringLiteral("Active");
  std::optional<QString> suspendedReason;
  std::optional<QString> title;
  std::optional<QString> department;
  bool twoFactorEnrolled = false;
  bool onCall = false;
  std::optional<qint64> activeSessions;
  // The server lets the viewer act on this member. It decides that again
  // on every write.
  bool canModify = false;

  bool isSuspended() const { return staffStatus.toLower() == u"suspended"; }
  // The names, else the e-mail, else the agent e-mail, else the id.
  QString label() const;
  // Title and department, those that are set, joined by " · ".
  QString subtitle() const;

  static SupportStaffMember fromJson(const QJsonObject& json);
};

struct SupportTenantSummary {
  QString tenantRootId;
  QString kind;  // "org" for a company
  QString name;
  bool isActive = true;
  std::optional<QString> ownerUserId;
  std::optional<QString> ownerName;
  std::optional<QDateTime> createdAt;
  qint64 spaceCount = 0;
  qint64 memberCount = 0;
  qint64 effectiveMemberCount = 0;

  bool isCompany() const { return kind == u"org"; }
  // The name, or the id when there is none.
  QString title() const { return name.isEmpty() ? tenantRootId : name; }

  // The summary a detail without a tenant object has: suspended, with nothing.
  static SupportTenantSummary empty();
  static SupportTenantSummary fromJson(const QJsonObject& json);
};

struct SupportTenantCommercials {
  QString source = QStringLiteral("unlinked");
  std::optional<QString> organizationId;
  std::optional<QString> planKey;
  std::optional<qint64> seats;
  std::optional<qint64> seatsUsed;
  std::optional<bool> organizationIsActive;
  bool governsEnforcement = false;
  bool hasCommercialDrift = false;
  std::optional<QString> legacyPlanKey;
  std::optional<qint64> legacySeats;

  // The plan and seat figures come from a pairing the backend vouches for.
  bool isTrustworthy() const;

  static SupportTenantCommercials fromJson(const QJsonObject& json);
};

struct SupportTenantDetail {
  SupportTenantSummary tenant = SupportTenantSummary::empty();
  SupportTenantCommercials commercials;
  qint64 roleCount = 0;
  // Count per membership status; entries without a status or a count are dropped.
  QMap<QString, qint64> membersByStatus;

  static SupportTenantDetail fromJson(const QJsonObject& json);
};

struct SupportGrantSummary {
  qint64 totalGrants = 0;
  qint64 denyGrants = 0;

  static SupportGrantSummary fromJson(const QJsonObject& json);
};

struct SupportSpaceRole {
  QString roleId;
  QString name;
  bool isBuiltIn = false;
  QStringList permissions;
  qint64 memberCount = 0;

  static SupportSpaceRole fromJson(const QJsonObject& json);
};

struct SupportSpaceMember {
  QString userId;
  std::optional<QString> name;
  std::optional<QString> email;
  std::optional<QString> spaceName;
  std::optional<QString> roleName;
  QString status = QStringLiteral("active");
  bool isEffective = false;

  // Says active but lies outside its dates: the person cannot sign in.
  bool isActiveButIneffective() const { return status.toLower() == u"active" && !isEffective; }
  // The name, else the e-mail, else the user id.
  QString label() const;

  static SupportSpaceMember fromJson(const QJsonObject& json);
};

struct SupportSuspensionResult {
  qint64 spacesChanged = 0;

  static SupportSuspensionResult fromJson(const QJsonObject& json);
};

struct SupportCompanyConfigResult {
  QString id;
  QString name;
  std::optional<QString> planKey;
  std::optional<qint64> seats;
  // The saved figures are enforced for this company.
  bool governs = false;

  static SupportCompanyConfigResult fromJson(const QJsonObject& json);
};

struct SupportCompanyPlans {
  QStringList tiers;
  QStringList subscriptionPlanKeys;

  // The tiers, then the plan keys that are not among them; duplicates inside
  // either list stay.
  QStringList all() const;

  static SupportCompanyPlans fromJson(const QJsonObject& json);
};

// The values a configuration save sends; an absent one is left out.
struct SupportCompanyConfigChange {
  QString reason;
  std::optional<QString> name;
  std::optional<bool> isActive;
  std::optional<qint64> seats;
  std::optional<QString> planKey;
};
