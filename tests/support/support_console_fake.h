#pragma once

// The support console's backend under "/support/" on a FakeBackend: staff
// and their roles (anyone else's "/support/me" answers 403), grants on a
// customer or a company root, access requests with a one-time code, step-up
// challenges with their windows, and customer reads and actions that need a
// grant (t2) and a confirmed step-up (t3). A code may be tried five times;
// after that the request or challenge is dead and its right code is refused
// too. Refusals carry "support_grant_required", "step_up_required" or a bare
// 403, as the server's own checks would.

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SupportConsoleFake {
public:
  static constexpr int kAttemptCap = 5;

  struct Grant {
    QString id;
    QString staff;  // who holds it
    QString targetUserId;
    QString tenantRootId;
    QString scope = QStringLiteral("full");
    QStringList delegatedPermissions;
    std::optional<QDateTime> expires;
    std::optional<bool> noConsent;
    // Pending until its code is read back; dead after too many wrong codes.
    enum class State { pending, active, dead, revoked } state = State::active;
    QString code;
    int attempts = 0;
    // The administrator who gave a company grant; none makes company reads refused.
    QString grantedByUserId;
  };

  // `userOf` names the caller of a request; by default its bearer token.
  explicit SupportConsoleFake(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf = {});

  // Roles that may confirm their identity for acting on a customer's behalf.
  QStringList stepUpRoles{QStringLiteral("Lead"), QStringLiteral("Admin"), QStringLiteral("SuperAdmin")};
  // How long a confirmed step-up lasts, as the challenge says; none leaves the key out.
  std::optional<int> stepUpWindowSeconds = 600;
  // How long an access request's code lasts, and a verified grant.
  int codeMinutes = 10;
  int grantMinutes = 60;

  void addStaff(const QString& user, const QString& role, const QString& name = {}, const QString& email = {});
  // An active grant held by `staff`; its fields as given.
  Grant& addGrant(const QString& staff, Grant grant);
  Grant* grant(const QString& id);
  // Called with each one-time code as it is issued (the customer's copy).
  std::function<void(const QString& target, const QString& code)> onCodeIssued;
  // The next codes handed out, in order; after them "100001", "100002", ….
  QStringList nextCodes;
  // The code of the last step-up challenge.
  QString lastStepUpCode() const { return m_stepUpCode; }

private:
  FakeReply handle(const RecordedRequest& request);
  FakeReply me(const QString& user);
  FakeReply active(const QString& user);
  FakeReply request(const QString& user, const QJsonObject& body);
  FakeReply verify(const QString& user, const QJsonObject& body);
  FakeReply revoke(const QString& user, const QJsonObject& body);
  FakeReply challenge(const QString& user);
  FakeReply stepUpVerify(const QString& user, const QJsonObject& body);
  // Customer data: "/support/customers/<id>/ai" (capability "ai"),
  // ".../calls" (the whole account) and POST ".../calls/<call>/supervise"
  // (acting: also a step-up).
  FakeReply customer(const QString& user, const QString& method, const QStringList& parts);
  std::optional<FakeReply> gate(const QString& user, const QString& target, const QString& capability, bool acting);
  QString issueCode();
  QDateTime now() const;

  FakeBackend& m_backend;
  std::function<QString(const RecordedRequest&)> m_userOf;
  struct Staff {
    QString role, name, email;
  };
  QMap<QString, Staff> m_staff;
  QList<Grant> m_grants;
  int m_made = 0;
  int m_codes = 0;
  // The staff member's open challenge and confirmed window.
  QString m_stepUpCode;
  QString m_stepUpFor;
  int m_stepUpAttempts = 0;
  QMap<QString, QDateTime> m_steppedUpUntil;

public:
  // ---- A company's content and a customer's AI set-up and calls ----
  // Company reads need a live company grant held by the caller ("grantId" in
  // the query; else "support_grant_required"), an administrator on it and
  // the authority of the read among its delegations (else a bare 403).
  struct Company {
    QJsonArray agents;
    QMap<QString, QJsonObject> instructions;  // by agent id
    QJsonArray connectors;
    QJsonArray redactions;                    // of the connectors answer
    QMap<QString, QJsonArray> tools;          // by connector id
    QJsonArray lines;
    QMap<QString, QJsonObject> routing;       // by line id; a line without one answers 404
  };
  // Customer reads need a live grant on that customer whose scope covers
  // the read; supervising also a confirmed step-up ("step_up_required").
  struct Customer {
    QJsonObject aiOverview;
    QJsonArray calls;
    // The seat handed out for a call; its room is the call's when unset.
    QJsonObject seat;
  };
  Company& company(const QString& tenantRootId) { return m_companies[tenantRootId]; }
  Customer& customer(const QString& userId) { return m_customers[userId]; }
  // Counts a step-up as confirmed for `user` until `until`.
  void confirmStepUp(const QString& user, const QDateTime& until) { m_steppedUpUntil.insert(user, until); }
  // Called with each step-up code as it is issued (the staff member's copy).
  std::function<void(const QString& code)> onStepUpCode;

private:
  FakeReply companyRead(const RecordedRequest& request);
  FakeReply customerRead(const RecordedRequest& request);
  const Grant* liveGrant(const QString& user, const QString& id) const;

  QMap<QString, Company> m_companies;
  QMap<QString, Customer> m_customers;

  // ---- The support team and the tenants ----
  // Served once the first member or tenant is added, or serveTeam is called.
  // Staff may act only on members below their own level; the counters need
  // a role with staff reports; tenant writes need a role in tenantWriteRoles.
public:
  struct RosterMember {
    QString id;
    QString firstName, lastName, email, agentEmail;
    QString role = QStringLiteral("Support");
    QString status = QStringLiteral("Active");
    QString suspendedReason, title, department;
    bool twoFactorEnrolled = true;
    bool onCall = false;
    bool online = false;
    int sessions = 1;
  };
  struct Tenant {
    QString id;
    QString kind = QStringLiteral("org");
    QString name;
    bool isActive = true;
    QString ownerName;
    QString createdAt;
    int spaceCount = 1;
    // Sent as they stand; "seats", "planKey", "governsEnforcement" and
    // "hasCommercialDrift" change with a configuration save. Empty: no commercials.
    QJsonObject commercials;
    QList<QJsonObject> members;  // "userId", "name", "status", "isEffective", ...
    QList<QJsonObject> roles;    // "roleId", "name", "memberCount", ...
    int totalGrants = 0;
    int denyGrants = 0;
  };
  QStringList staffReportRoles{QStringLiteral("Lead"), QStringLiteral("Admin"), QStringLiteral("SuperAdmin")};
  QStringList tenantWriteRoles{QStringLiteral("Lead"), QStringLiteral("Admin"), QStringLiteral("SuperAdmin")};
  QStringList planTiers;
  QStringList subscriptionPlanKeys;
  void serveTeam();
  RosterMember& addRosterMember(RosterMember member);
  RosterMember* rosterMember(const QString& id);
  Tenant& addTenant(Tenant tenant);
  Tenant* tenant(const QString& id);
  // Seniority of a role; a member can be changed only by someone above them.
  static int levelOf(const QString& role);

private:
  FakeReply team(const RecordedRequest& request);
  FakeReply staffRead(const QString& user, const RecordedRequest& request);
  FakeReply staffWrite(const QString& user, const QString& method, const QStringList& parts,
                       const RecordedRequest& request);
  FakeReply tenantsRead(const RecordedRequest& request);
  FakeReply tenantRequest(const QString& user, const QString& method, const QStringList& parts,
                          const RecordedRequest& request);
  QJsonObject tenantSummaryJson(const Tenant& t) const;
  bool m_servingTeam = false;
  QList<RosterMember> m_roster;
  QList<Tenant> m_tenants;
};
