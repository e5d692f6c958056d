#pragma once

// The support console's one way to the backend. Every method sends one
// request through the REST client and fails only with SupportConsoleFailure.
// The gateway holds no state: one constant instance serves the whole app.

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_response.h"
#include "core/shared/utils/ordered_json.h"
#include "features/support_console/data/support_console_models.h"
#include "features/support_console/data/support_company_models.h"
#include "features/support_console/data/support_customer_models.h"
#include "features/support_console/data/support_team_records.h"
#include "features/support_console/domain/support_grant.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SupportConsoleGateway {
public:
  virtual ~SupportConsoleGateway() = default;

  virtual QCoro::Task<SupportMe> me() const = 0;
  // The usable grants the staff member holds, in the server's order.
  virtual QCoro::Task<QList<SupportGrant>> activeGrants() const = 0;
  virtual QCoro::Task<> revokeAccess(QString grantId) const = 0;
  // A blank reason is left out of the request.
  virtual QCoro::Task<SupportAccessRequestResult> requestAccess(std::optional<QString> reason, QString scope,
                                                                QString targetUserId) const = 0;
  virtual QCoro::Task<SupportGrant> verifyAccess(QString code, QString grantId) const = 0;
  // Seconds a confirmed step-up lasts.
  virtual QCoro::Task<int> stepUpChallenge() const = 0;
  virtual QCoro::Task<> stepUpVerify(QString code) const = 0;

  // A company's configuration under a company grant, and a customer's AI
  // set-up and calls under a customer grant. Each read names its grant.
  virtual QCoro::Task<QList<SupportCompanyAgent>> companyAgents(QString grantId) const = 0;
  virtual QCoro::Task<SupportCompanyAgentInstructions> companyAgentInstructions(QString agentId,
                                                                                QString grantId) const = 0;
  virtual QCoro::Task<SupportCompanyConnectors> companyConnectors(QString grantId) const = 0;
  virtual QCoro::Task<SupportConnectorTools> connectorTools(QString connectorId, QString grantId) const = 0;
  virtual QCoro::Task<QList<SupportCompanyLine>> companyLines(QString grantId) const = 0;
  // A line without a published plan answers 404.
  virtual QCoro::Task<SupportCompanyRoutingPlan> companyLineRouting(QString grantId, QString lineId) const = 0;
  virtual QCoro::Task<SupportCustomerAi> customerAi(QString grantId) const = 0;
  virtual QCoro::Task<QList<support_console::SupportCall>> customerCalls(QString grantId, QString userId) const = 0;
  // Asks for a listen-only seat on a live call; nothing joins the audio.
  virtual QCoro::Task<SupportSupervisorSession> superviseCall(QString callId, QString grantId,
                                                              QString userId) const = 0;

  // ---- The support team and the tenants ----
  // A gateway that does not serve these refuses them; the app's own serves all.

  // The roster with the filters that are set: `role` and `search` only when
  // not blank, `twoFactorMissing` only when true. Members without an id are dropped.
  virtual QCoro::Task<QList<SupportStaffMember>> staff(std::optional<QString> role, QString search,
                                                       bool twoFactorMissing) const;
  virtual QCoro::Task<SupportStaffStats> staffStats() const;
  virtual QCoro::Task<> setStaffOnCall(QString memberId, bool onCall) const;
  // A blank reason is left out of the request.
  virtual QCoro::Task<> killStaffSessions(QString memberId, QString reason) const;
  virtual QCoro::Task<> setStaffSuspended(QString memberId, bool suspend, QString reason, bool killSessions) const;
  // At most 100; `kind` is always sent (empty for every kind), `query` only when not blank.
  virtual QCoro::Task<QList<SupportTenantSummary>> tenants(QString kind, QString query) const;
  virtual QCoro::Task<SupportTenantDetail> tenant(QString tenantRootId) const;
  virtual QCoro::Task<QList<SupportSpaceMember>> tenantMembers(QString tenantRootId) const;
  virtual QCoro::Task<QList<SupportSpaceRole>> tenantRoles(QString tenantRootId) const;
  virtual QCoro::Task<SupportGrantSummary> tenantGrants(QString tenantRootId) const;
  virtual QCoro::Task<SupportCompanyPlans> companyPlans() const;
  virtual QCoro::Task<SupportSuspensionResult> setTenantSuspension(bool isActive, QString reason,
                                                                   QString tenantRootId) const;
  // The body holds the reason first, then only the values that are given.
  virtual QCoro::Task<SupportCompanyConfigResult> updateCompanyConfig(QString tenantRootId,
                                                                      SupportCompanyConfigChange change) const;
};

class HttpSupportConsoleGateway final : public SupportConsoleGateway {
public:
  // The app's one gateway.
  static const HttpSupportConsoleGateway& shared();

  QCoro::Task<SupportMe> me() const override;
  QCoro::Task<QList<SupportGrant>> activeGrants() const override;
  QCoro::Task<> revokeAccess(QString grantId) const override;
  QCoro::Task<SupportAccessRequestResult> requestAccess(std::optional<QString> reason, QString scope,
                                                        QString targetUserId) const override;
  QCoro::Task<SupportGrant> verifyAccess(QString code, QString grantId) const override;
  QCoro::Task<int> stepUpChallenge() const override;
  QCoro::Task<> stepUpVerify(QString code) const override;
  // The identity call for the drawer's staff check: the same request, but a
  // refusal is not reported, since most accounts are not staff.
  QCoro::Task<SupportMe> probeMe() const;

  // The answer's one object: the data's "value" when that is an object, else the data.
  static QJsonObject objOf(const std::optional<QJsonObject>& data);
  // The objects of the list under the first present of "value", "data",
  // "items", "Items"; empty when that one is not a list.
  static QList<QJsonObject> listOf(const std::optional<QJsonObject>& data);
  // The grants that have an id and name a customer or a company.
  static QList<SupportGrant> usableGrants(const QList<QJsonObject>& items);
  // "windowSeconds" (or its Pascal form), 300 when it does not read.
  static int windowSecondsOf(const QJsonObject& answer);

private:
  // One request with the REST client's defaults, except that no answer is
  // kept as an offline copy: consent-gated data and one-time codes must not
  // be written to disk or served after the consent ended.
  static QCoro::Task<ApiResponse> call(QString path, QString method = QStringLiteral("GET"),
                                       std::optional<OrderedJson> body = std::nullopt, bool reportFailures = true);
  // The same with a query; every console request goes through here.
  static QCoro::Task<ApiResponse> request(QString path, QString method, ApiQuery query,
                                          std::optional<OrderedJson> body, bool reportFailures);

public:
  QCoro::Task<QList<SupportCompanyAgent>> companyAgents(QString grantId) const override;
  QCoro::Task<SupportCompanyAgentInstructions> companyAgentInstructions(QString agentId,
                                                                        QString grantId) const override;
  QCoro::Task<SupportCompanyConnectors> companyConnectors(QString grantId) const override;
  QCoro::Task<SupportConnectorTools> connectorTools(QString connectorId, QString grantId) const override;
  QCoro::Task<QList<SupportCompanyLine>> companyLines(QString grantId) const override;
  QCoro::Task<SupportCompanyRoutingPlan> companyLineRouting(QString grantId, QString lineId) const override;
  QCoro::Task<SupportCustomerAi> customerAi(QString grantId) const override;
  QCoro::Task<QList<support_console::SupportCall>> customerCalls(QString grantId, QString userId) const override;
  QCoro::Task<SupportSupervisorSession> superviseCall(QString callId, QString grantId, QString userId) const override;

private:
  // One request under a grant, with its query and no body, kept off the
  // offline copies like every console call. An id that cannot be one path
  // segment fails before anything is sent.
  static QCoro::Task<ApiResponse> callUnderGrant(QString path, ApiQuery query,
                                                 QString method = QStringLiteral("GET"));
  // The id as one percent-encoded segment; throws SupportConsoleFailure for "", "." and "..".
  static QString grantPathSegment(const QString& id);

  // ---- The support team and the tenants ----
public:
  QCoro::Task<QList<SupportStaffMember>> staff(std::optional<QString> role, QString search,
                                               bool twoFactorMissing) const override;
  QCoro::Task<SupportStaffStats> staffStats() const override;
  QCoro::Task<> setStaffOnCall(QString memberId, bool onCall) const override;
  QCoro::Task<> killStaffSessions(QString memberId, QString reason) const override;
  QCoro::Task<> setStaffSuspended(QString memberId, bool suspend, QString reason, bool killSessions) const override;
  QCoro::Task<QList<SupportTenantSummary>> tenants(QString kind, QString query) const override;
  QCoro::Task<SupportTenantDetail> tenant(QString tenantRootId) const override;
  QCoro::Task<QList<SupportSpaceMember>> tenantMembers(QString tenantRootId) const override;
  QCoro::Task<QList<SupportSpaceRole>> tenantRoles(QString tenantRootId) const override;
  QCoro::Task<SupportGrantSummary> tenantGrants(QString tenantRootId) const override;
  QCoro::Task<SupportCompanyPlans> companyPlans() const override;
  QCoro::Task<SupportSuspensionResult> setTenantSuspension(bool isActive, QString reason,
                                                           QString tenantRootId) const override;
  QCoro::Task<SupportCompanyConfigResult> updateCompanyConfig(QString tenantRootId,
                                                              SupportCompanyConfigChange change) const override;
};
