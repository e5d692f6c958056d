#pragma once

// The access audit page's state: whether the user is an administrator, the
// ledger with its filters, and the permission simulator. The two run on
// their own and may overlap. The role only decides what is shown: the
// backend answers every query.

#include "features/sharing/access/access_records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AccessAuditController : public QObject {
  Q_OBJECT
public:
  enum class LedgerNote { none, noEntries, noneMatch, notPermitted };

  explicit AccessAuditController(QObject* parent = nullptr);

  const std::optional<bool>& isAdmin() const { return m_isAdmin; }
  // Reads the account's role; an administrator's ledger loads at once.
  QCoro::Task<> resolveRole();
  // The gate's answer given from outside, as if the role had been read.
  // It only changes what is shown: the backend still answers each query.
  void setAdministratorShown(bool admin) {
    m_isAdmin = admin;
    emit changed();
  }

  QString subject;
  QString resource;
  QString simSubject;
  QString simAction = QStringLiteral("control");
  QString simDevice;

  const std::optional<QDateTime>& since() const { return m_since; }
  const std::optional<QDateTime>& until() const { return m_until; }
  // From: the day's 00:00:00 local time; To: its 23:59:59.
  void setSinceDay(std::optional<QDate> day);
  void setUntilDay(std::optional<QDate> day);
  // The last pick would have put From after To: it was not taken, and the
  // page says why beside the two days.
  bool rangeRefused() const { return m_rangeRefused; }
  // The days the picker offers: January 1 three years back to January 1 next year.
  static QDate firstPickableDay();
  static QDate lastPickableDay();

  bool querying() const { return m_querying; }
  bool queried() const { return m_queried; }
  const std::optional<QString>& auditError() const { return m_auditError; }
  const QList<AuditEntry>& entries() const { return m_entries; }
  LedgerNote ledgerNote() const;
  QCoro::Task<> runAudit();
  QCoro::Task<> resetAudit();

  bool simulating() const { return m_simulating; }
  const std::optional<QString>& simError() const { return m_simError; }
  const std::optional<SimulateResult>& simResult() const { return m_simResult; }
  QCoro::Task<> simulate();

signals:
  void changed();
  // The filter texts were cleared by Reset.
  void filtersReset();

private:
  std::optional<bool> m_isAdmin;
  std::optional<QDateTime> m_since;
  std::optional<QDateTime> m_until;
  bool m_rangeRefused = false;
  bool m_querying = false;
  bool m_queried = false;
  bool m_notPermitted = false;
  std::optional<QString> m_auditError;
  QList<AuditEntry> m_entries;
  bool m_simulating = false;
  std::optional<QString> m_simError;
  std::optional<SimulateResult> m_simResult;
};
