#pragma once

// The staff tab's state: the support roster as last read with the filters
// now set, its headline counters, and the three actions on one member. The
// tab creates and owns it.
//
// Roster reads are never cancelled and may overlap while the search text
// changes: only the answer of the read started last is stored, so the list
// always matches the filters that are set.

#include "core/runtime/latest_read.h"
#include "core/runtime/value_notifier.h"
#include "features/support_console/data/support_console_gateway.h"
#include "features/support_console/data/support_team_records.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

class SupportStaffController : public ChangeNotifier {
  Q_OBJECT
public:
  // The role filters offered, in their order.
  static const QStringList& roles();
  // A role in the reader's words; a role we have no word for as sent.
  static QString roleName(const QString& role, const AppLocalizations& t);

  explicit SupportStaffController(const SupportConsoleGateway& gateway = HttpSupportConsoleGateway::shared(),
                                  QObject* parent = nullptr);

  const QList<SupportStaffMember>& members() const { return m_members; }
  bool loading() const { return m_loading; }
  bool loaded() const { return m_loaded; }
  const std::optional<SupportConsoleFailure>& failure() const { return m_failure; }
  const std::optional<SupportStaffStats>& stats() const { return m_stats; }
  const std::optional<SupportConsoleFailure>& statsFailure() const { return m_statsFailure; }
  const QString& search() const { return m_search; }
  const std::optional<QString>& role() const { return m_role; }
  bool twoFactorMissingOnly() const { return m_twoFactorMissingOnly; }

  // The roster with the current filters, then the counters. Never throws.
  QCoro::Task<> load();
  // Each reads again only when the value changed; the search text is trimmed.
  QCoro::Task<> setSearch(QString text);
  QCoro::Task<> setRole(std::optional<QString> role);
  QCoro::Task<> setTwoFactorMissingOnly(bool only);

  // Send the change, then read again. A refused change throws its
  // SupportConsoleFailure and reads nothing.
  QCoro::Task<> setOnCall(QString memberId, bool onCall);
  QCoro::Task<> killSessions(QString memberId, QString reason);
  // Suspending also ends the member's sessions; restoring does not.
  QCoro::Task<> setSuspended(QString reason, bool suspend, QString memberId);

private:
  enum class Read { roster, stats };

  const SupportConsoleGateway& m_gateway;
  QList<SupportStaffMember> m_members;
  bool m_loading = false;
  bool m_loaded = false;
  std::optional<SupportConsoleFailure> m_failure;
  std::optional<SupportStaffStats> m_stats;
  std::optional<SupportConsoleFailure> m_statsFailure;
  QString m_search;
  std::optional<QString> m_role;
  bool m_twoFactorMissingOnly = false;
  LatestRead m_reads;
};
