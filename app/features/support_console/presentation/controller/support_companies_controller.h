#pragma once

// The companies tab's state: the tenant list for the search and kind now
// set, and the one tenant that is open with its roster, roles, access-rule
// counts and the plan catalogue. The tab creates and owns it.
//
// Reads are never cancelled. A list read or an open that a newer one has
// overtaken stores nothing, so the list and the open tenant are always
// those of the newest read.

#include "core/runtime/latest_read.h"
#include "core/runtime/value_notifier.h"
#include "features/support_console/data/support_console_gateway.h"
#include "features/support_console/data/support_team_records.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SupportCompaniesController : public ChangeNotifier {
  Q_OBJECT
public:
  explicit SupportCompaniesController(const SupportConsoleGateway& gateway = HttpSupportConsoleGateway::shared(),
                                      QObject* parent = nullptr);

  const QList<SupportTenantSummary>& tenants() const { return m_tenants; }
  bool loading() const { return m_loading; }
  // True once any list read succeeded; never false again.
  bool loaded() const { return m_loaded; }
  const std::optional<SupportConsoleFailure>& error() const { return m_error; }
  const QString& query() const { return m_query; }
  // "org" for companies only, empty for every kind.
  const QString& kind() const { return m_kind; }
  const std::optional<QString>& selectedId() const { return m_selectedId; }
  const std::optional<SupportTenantDetail>& detail() const { return m_detail; }
  const QList<SupportSpaceMember>& members() const { return m_members; }
  const QList<SupportSpaceRole>& roles() const { return m_roles; }
  const std::optional<SupportGrantSummary>& grants() const { return m_grants; }
  bool detailLoading() const { return m_detailLoading; }
  const std::optional<SupportConsoleFailure>& detailError() const { return m_detailError; }
  const SupportCompanyPlans& plans() const { return m_plans; }

  int suspendedCount() const;
  int ineffectiveActiveMembers() const;

  // None of these throws.
  QCoro::Task<> load();
  QCoro::Task<> search(QString text);
  QCoro::Task<> setKind(QString kind);
  // The detail, roster, roles and counts together, all or nothing; then the
  // plan catalogue, whose failure only empties it.
  QCoro::Task<> open(QString tenantRootId);
  void close();

  // Send the change, then read the list again and, when the tenant is still
  // open, the tenant. A refused change throws its SupportConsoleFailure and
  // reads nothing.
  QCoro::Task<SupportSuspensionResult> setSuspension(bool isActive, QString reason, QString tenantRootId);
  QCoro::Task<SupportCompanyConfigResult> saveCompanyConfig(QString tenantRootId, SupportCompanyConfigChange change);

private:
  enum class Read { list, open };
  // `keepShown` leaves what is shown in place until the answers are in.
  QCoro::Task<> readOpen(QString tenantRootId, bool keepShown);
  void clearOpen();

  const SupportConsoleGateway& m_gateway;
  QList<SupportTenantSummary> m_tenants;
  bool m_loading = false;
  bool m_loaded = false;
  std::optional<SupportConsoleFailure> m_error;
  QString m_query;
  QString m_kind = QStringLiteral("org");
  std::optional<QString> m_selectedId;
  std::optional<SupportTenantDetail> m_detail;
  QList<SupportSpaceMember> m_members;
  QList<SupportSpaceRole> m_roles;
  std::optional<SupportGrantSummary> m_grants;
  bool m_detailLoading = false;
  std::optional<SupportConsoleFailure> m_detailError;
  SupportCompanyPlans m_plans;
  LatestRead m_reads;
};
