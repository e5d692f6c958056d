#pragma once

// Whether the account's managed-AI credit is used up. Every AI turn reports
// its error code here, and screens that offer AI ask for a refresh from the
// balance and the AI selection, at most once every 20 seconds. Belongs to
// the account session: a new account starts open, with no refresh waited on.

#include "core/app_root/account_session.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AiCreditGate final : public QObject {
  Q_OBJECT
public:
  explicit AiCreditGate(AccountSession::Key);
  static AiCreditGate& instance();

  static constexpr qint64 refreshIntervalMs = 20000;

  // "credit_exhausted", "out_of_credits", "out_of_credit", in any case and
  // with blanks around them.
  static bool isCreditCode(const std::optional<QString>& code);

  bool exhausted() const { return m_exhausted; }
  // The error code of a finished turn; none for a turn that succeeded.
  void noteStatus(const std::optional<QString>& code);
  // Never throws; a failed fetch leaves everything as it was.
  QCoro::Task<> refresh();

signals:
  void exhaustedChanged(bool exhausted);

private:
  void setExhausted(bool value);

  bool m_exhausted = false;
  bool m_inFlight = false;
  std::optional<qint64> m_lastFetchMs;  // monotonic
};
