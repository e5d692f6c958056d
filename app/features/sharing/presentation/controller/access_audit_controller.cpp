/*
 * Runs an audit ledger query with its filters and a separate permission simulation, and keeps
 * their results for the page. Resolving the role comes first and, for an administrator, starts the
 * first query; later queries use the filters as they stand when started. Ledger and simulator each
 * have a running flag of their own, which drops a second start of the same kind. Code that goes on
 * after a wait checks a QPointer first, since the controller may have been destroyed meanwhile.
 */
#include "features/sharing/presentation/controller/access_audit_controller.h"

#include "core/identity/admin_roles.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/sharing/access/advanced_access_api.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/comm.h"

#include <QPointer>
#include <QTime>

AccessAuditController::AccessAuditController(QObject* parent) : QObject(parent) {}

QCoro::Task<> AccessAuditController::resolveRole() {
  QPointer<AccessAuditController> self(this);
  bool admin = false;
  // A role that cannot be read counts as not administrator, so the gate still gets an answer.
  try {
    const AuthSession session = co_await AuthStorage::read();
    admin = AdminRoles::isAdministrator(session.role);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("access_audit.role"));
    admin = false;
  }
  if (!self) co_return;
  m_isAdmin = admin;
  emit changed();
  // The first ledger query runs on its own; the gate does not wait for it.
  if (admin) fireAndForget(runAudit(), QStringLiteral("access_audit.first_query"));
}

// No day clears the bound. A refused pick leaves the earlier bound in force: with To on 10 May, a
// From of 10 May is taken, while 11 May at 00:00:00 is after 10 May 23:59:59 and is refused.
void AccessAuditController::setSinceDay(std::optional<QDate> day) {
  const std::optional<QDateTime> since =
      day ? std::optional<QDateTime>(QDateTime(*day, QTime(0, 0, 0), Qt::LocalTime)) : std::nullopt;
  m_rangeRefused = since && m_until && *since > *m_until;
  if (!m_rangeRefused) m_since = since;
  emit changed();
}

void AccessAuditController::setUntilDay(std::optional<QDate> day) {
  // The day's last second keeps the whole day in range, so the same day in both fields gives a
  // one-day range.
  const std::optional<QDateTime> until =
      day ? std::optional<QDateTime>(QDateTime(*day, QTime(23, 59, 59), Qt::LocalTime)) : std::nullopt;
  m_rangeRefused = until && m_since && *until < *m_since;
  if (!m_rangeRefused) m_until = until;
  emit changed();
}

QDate AccessAuditController::firstPickableDay() {
  // The local year counts, as it can differ from the UTC year around New Year. In 2025 this gives
  // 1 January 2022.
  return QDate(Clock::instance().nowUtc().toLocalTime().date().year() - 3, 1, 1);
}

QDate AccessAuditController::lastPickableDay() {
  return QDate(Clock::instance().nowUtc().toLocalTime().date().year() + 1, 1, 1);
}

AccessAuditController::LedgerNote AccessAuditController::ledgerNote() const {
  // Rows or a running query leave no room for a note. A refusal is tested before emptiness,
  // because a refused query has no rows to show either.
  if (m_querying || !m_entries.isEmpty()) return LedgerNote::none;
  if (m_notPermitted) return LedgerNote::notPermitted;
  return m_queried ? LedgerNote::noneMatch : LedgerNote::noEntries;
}

QCoro::Task<> AccessAuditController::runAudit() {
  if (m_querying) co_return;
  QPointer<AccessAuditController> self(this);
  m_querying = true;
  m_auditError.reset();
  emit changed();
  // Copied before the wait, so edits to the filters during the query do not touch it.
  const std::optional<QDateTime> since = m_since;
  const std::optional<QDateTime> until = m_until;
  const QString res = resource;
  const QString sub = subject;
  try {
    const AuditPage page = co_await AdvancedAccessApi::queryAudit(since, res, sub, until);
    if (!self) co_return;
    m_entries = page.entries;
    m_notPermitted = page.notPermitted;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("access_audit.query"));
    if (!self) co_return;
    m_auditError = AppLocalizationScope::instance().current().text(tx::commShareAdminAuditQueryFailed);
    // Rows of an earlier query must not stand beside the error as if they answered this one.
    m_entries.clear();
    m_notPermitted = false;
  }
  m_queried = true;
  m_querying = false;
  emit changed();
}

QCoro::Task<> AccessAuditController::resetAudit() {
  // The filters are cleared before runAudit() starts, because it copies them at its start. The
  // simulator's inputs stay.
  subject.clear();
  resource.clear();
  m_since.reset();
  m_until.reset();
  m_rangeRefused = false;
  emit filtersReset();
  co_await runAudit();
}

QCoro::Task<> AccessAuditController::simulate() {
  if (m_simulating) co_return;
  const QString sub = simSubject.trimmed();
  const QString action = simAction.trimmed();
  const QString device = simDevice.trimmed();
  // This return comes before the old result is dropped, so an incomplete form leaves the last
  // answer in place.
  if (sub.isEmpty() || action.isEmpty() || device.isEmpty()) {
    m_simError = AppLocalizationScope::instance().current().text(tx::commShareAdminSimAllRequired);
    emit changed();
    co_return;
  }
  QPointer<AccessAuditController> self(this);
  m_simulating = true;
  m_simError.reset();
  m_simResult.reset();
  emit changed();
  try {
    const SimulateResult result = co_await AdvancedAccessApi::simulate(action, device, sub);
    if (!self) co_return;
    m_simResult = result;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("access_audit.simulate"));
    if (!self) co_return;
    m_simError = AppLocalizationScope::instance().current().text(tx::commShareAdminSimFailed);
  }
  // Both success and failure come through here; otherwise the simulator would stay locked.
  m_simulating = false;
  emit changed();
}
