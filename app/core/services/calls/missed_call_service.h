#pragma once

// Missed calls per peer that have not been looked at, for the badges of the
// call screens. They belong to the signed-in account: every change of
// account resets them. When the user last looked at each peer's missed calls
// is kept per account in the preference "halvix:missedCallsCleared:v1:" and
// the account's scope (its user id, or "anon"), so a restart does not bring
// back badges already seen.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QDateTime>
#include <QHash>
#include <QString>

class MissedCallService {
public:
  static inline const QString kClearedKeyPrefix = QStringLiteral("halvix:missedCallsCleared:v1:");

  explicit MissedCallService(AccountSession::Key key);
  static MissedCallService& instance();
  ValueNotifier<QHash<QString, int>>& counts() { return m_counts; }
  int total() const;
  void recordMissed(const QString& peerId);
  void reset() { m_counts.setValue({}); }

  // Incoming calls marked missed in the call history from the peer with
  // this user id or e-mail (compared trimmed and lower-cased) that started
  // after the user last cleared that peer's missed calls; 0 with neither.
  int missedCountFor(const QString& userId, const QString& email) const;
  // The user has seen the peer's missed calls up to `at`.
  void clearFor(const QString& userId, const QString& email, const QDateTime& at);
  // When each peer key was last cleared, in ms since the epoch.
  ValueNotifier<QHash<QString, qint64>>& cleared() { return m_cleared; }

private:
  void loadCleared();
  void storeCleared() const;

  QString m_clearedKey;
  ValueNotifier<QHash<QString, int>> m_counts;
  ValueNotifier<QHash<QString, qint64>> m_cleared;
};
