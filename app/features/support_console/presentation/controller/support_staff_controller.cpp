/*
 * Keeps a filtered staff roster and its statistics, and carries out actions on single members.
 * Changing a filter stores the new value and calls load, which reads the roster with all current
 * filters and then the statistics. An action awaits the gateway and then calls load too, so the
 * list shows what the gateway reports instead of a local guess. Overlapping loads are settled by
 * tickets, separately for roster and statistics.
 */
#include "features/support_console/presentation/controller/support_staff_controller.h"

#include "l10n/keys/support.h"

#include <QPointer>

const QStringList& SupportStaffController::roles() {
  static const QStringList list{QStringLiteral("SuperAdmin"), QStringLiteral("Admin"), QStringLiteral("Technician"),
                                QStringLiteral("Support")};
  return list;
}

// Ignores case and surrounding spaces, so " ADMIN " gives the admin label. An unknown role comes
// back exactly as it was passed in, so it stays readable.
QString SupportStaffController::roleName(const QString& role, const AppLocalizations& t) {
  const QString r = role.trimmed().toLower();
  if (r == u"superadmin") return t.text(tx::supportConsoleRoleSuperAdmin);
  if (r == u"admin") return t.text(tx::supportConsoleRoleAdmin);
  if (r == u"technician") return t.text(tx::supportConsoleRoleTechnician);
  if (r == u"support") return t.text(tx::supportConsoleRoleSupport);
  return role;
}

SupportStaffController::SupportStaffController(const SupportConsoleGateway& gateway, QObject* parent)
    : ChangeNotifier(parent), m_gateway(gateway) {}

QCoro::Task<> SupportStaffController::load() {
  QPointer<SupportStaffController> self(this);
  const LatestRead::Ticket rosterRead = m_reads.start(Read::roster);
  m_loading = true;
  m_failure.reset();
  notifyListeners();
  // Copied before the read is awaited, so that it keeps the filters it began with. If the role
  // changes and then the search, the second load carries both and the first one's roster is
  // dropped.
  const std::optional<QString> role = m_role;
  const QString search = m_search;
  const bool missing = m_twoFactorMissingOnly;
  std::optional<QList<SupportStaffMember>> roster;
  std::optional<SupportConsoleFailure> failure;
  try {
    roster = co_await m_gateway.staff(role, search, missing);
  } catch (const SupportConsoleFailure& e) {
    failure = e;
  }
  if (!self) co_return;
  // A newer read owns the roster, the failure and the spinner.
  if (!m_reads.isLatest(rosterRead)) co_return;
  if (roster) {
    m_members = std::move(*roster);
    m_loaded = true;
  } else {
    m_failure = failure;
  }
  // Lowered before the statistics are requested, so a slow statistics read does not hold back the
  // roster. They are read even if the roster failed.
  m_loading = false;
  notifyListeners();

  const LatestRead::Ticket statsRead = m_reads.start(Read::stats);
  std::optional<SupportStaffStats> stats;
  std::optional<SupportConsoleFailure> statsFailure;
  try {
    stats = co_await m_gateway.staffStats();
  } catch (const SupportConsoleFailure& e) {
    statsFailure = e;
  }
  if (!self || !m_reads.isLatest(statsRead)) co_return;
  // A failed read empties the old statistics, whereas a failed roster read keeps the old members.
  m_stats = stats;
  m_statsFailure = statsFailure;
  notifyListeners();
}

QCoro::Task<> SupportStaffController::setSearch(QString text) {
  // Compared after trimming: with "ops" stored, typing "ops " starts no read. The field must be
  // set before load, which takes its filters from the members.
  const QString trimmed = text.trimmed();
  if (trimmed == m_search) co_return;
  m_search = trimmed;
  co_await load();
}

QCoro::Task<> SupportStaffController::setRole(std::optional<QString> role) {
  if (role == m_role) co_return;
  m_role = role;
  co_await load();
}

QCoro::Task<> SupportStaffController::setTwoFactorMissingOnly(bool only) {
  if (only == m_twoFactorMissingOnly) co_return;
  m_twoFactorMissingOnly = only;
  co_await load();
}

QCoro::Task<> SupportStaffController::setOnCall(QString memberId, bool onCall) {
  QPointer<SupportStaffController> self(this);
  // A failure here goes to the caller and skips the reload, leaving the roster as it was. The
  // controller may be gone once the call returns, hence the check before load.
  co_await m_gateway.setStaffOnCall(memberId, onCall);
  if (self) co_await load();
}

QCoro::Task<> SupportStaffController::killSessions(QString memberId, QString reason) {
  QPointer<SupportStaffController> self(this);
  co_await m_gateway.killStaffSessions(memberId, reason.trimmed());
  if (self) co_await load();
}

// The reason comes first and the member id last, the reverse of killSessions; both are QString, so
// a mix-up would compile.
QCoro::Task<> SupportStaffController::setSuspended(QString reason, bool suspend, QString memberId) {
  QPointer<SupportStaffController> self(this);
  const QString trimmed = reason.trimmed();
  co_await m_gateway.setStaffSuspended(memberId, suspend, trimmed, suspend);
  if (self) co_await load();
}
