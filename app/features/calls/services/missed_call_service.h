#pragma once

// Missed calls per person that have not been looked at, for the badges of
// the call screens, counted from the call history on demand. They belong to
// the signed-in account: every change of account resets them. When the user
// last looked at each person's missed calls (a mark per user id and per
// e-mail, trimmed and lower-cased, in ms since the epoch) is kept per account
// in the preference "halvix:missedCallsCleared:v1:" and the account's scope
// (its user id, or "anon"), so a restart does not bring back badges already
// seen. Marks only grow.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class CallHistoryStore;

class MissedCallService {
public:
  static inline const QString kClearedKeyPrefix = QStringLiteral("halvix:missedCallsCleared:v1:");

  explicit MissedCallService(AccountSession::Key key);
  static MissedCallService& instance();

  // Goes up by one on every change that may alter a count: the call history
  // changed, a mark moved, the marks were loaded.
  ValueNotifier<int>& revision() { return m_revision; }
  // The unseen missed calls by the person id of their rows, and their sum.
  ValueNotifier<QHash<QString, int>>& counts() { return m_counts; }
  int total() const;
  // A missed call from `peerId` now, into the call history.
  void recordMissed(const QString& peerId);
  // Forgets the marks and loads those of the active account again.
  void reset();

  // The id and the e-mail, trimmed and lower-cased, without empty ones or
  // repeats, the id first.
  static QStringList keysFor(const QString& userId, const QString& email);
  // Incoming calls marked exactly "missed" in the call history from the
  // person with this user id or e-mail that started after the latest mark of
  // either; 0 with neither.
  int missedCountFor(const QString& userId, const QString& email) const;
  // The user has seen the person's missed calls: up to `at` (now by
  // default), or to the start of a later one of theirs, so a call stamped
  // ahead by a skewed clock is covered too.
  void clearFor(const QString& userId, const QString& email, std::optional<QDateTime> at = std::nullopt);
  // The marks by person key, in ms since the epoch.
  ValueNotifier<QHash<QString, qint64>>& cleared() { return m_cleared; }

private:
  void load();
  void storeCleared() const;
  void recount();

  // The session's history, made before this service and gone after it.
  CallHistoryStore& m_history;
  QString m_clearedKey;
  ValueNotifier<int> m_revision{0};
  ValueNotifier<QHash<QString, int>> m_counts;
  ValueNotifier<QHash<QString, qint64>> m_cleared;
};
HALVIX_ACCOUNT_SERVICE(MissedCallService)
