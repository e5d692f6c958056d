#pragma once

// The call history that the call screens show, newest first. It belongs to
// the signed-in account: every change of account empties it. A copy lives in
// the preferences under the account's scope, so the list shows before the
// backend answers.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "features/calls/services/call_history_log.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CallHistoryStore {
public:
  static constexpr int fetchLimit = 200;

  explicit CallHistoryStore(AccountSession::Key);
  static CallHistoryStore& instance();
  // "halvix:callHistory:v1:" followed by the user scope.
  static QString cacheKey(const QString& scope);

  ValueNotifier<QList<CallHistoryLog>>& logs() { return m_logs; }
  // The ids of the records that last left this device's history (deleted on
  // the backend or dropped from the stored copy), so a screen that keeps its
  // own copy of the list drops them too.
  ValueNotifier<QSet<QString>>& removedIds() { return m_removedIds; }
  // Puts one record first, without touching the stored copy.
  void add(CallHistoryLog log);
  // Empties the list; the stored copy stays.
  void reset() { m_logs.setValue({}); }

  // The stored copy when it holds a record, then up to 200 records from the
  // backend, newest first, which replace the list and are stored in turn. A
  // failing backend leaves the list as it was; nothing is thrown. A stored
  // copy that does not decode counts as none; rows that are not objects or
  // have no id are skipped.
  QCoro::Task<> refresh();
  // DELETE "/Call/logs/" + id; on success the record leaves the list and the
  // stored copy. False for an empty id, a refused answer or any failure.
  QCoro::Task<bool> deleteCallLog(QString id);
  // Drops the records with these ids from the list and the stored copy.
  QCoro::Task<> removeCallLogsFromCache(QSet<QString> ids);
  // A missed incoming call, kept in the list (newest first) and the stored
  // copy; a record of that id already there is returned as it is. An empty
  // id becomes "missed_" + the peer + "_" + the time in ms. A stored copy
  // that cannot be written reaches the caller.
  QCoro::Task<CallHistoryLog> recordMissed(QString callId, bool video, QString peerId, QString peerLabel,
                                           std::optional<QDateTime> at = std::nullopt);
  // An incoming call turned away because the user was in another one, kept
  // as recordMissed keeps a missed call, with the outcome "busy" (an empty
  // id becomes "busy_" + the peer + "_" + the time in ms).
  QCoro::Task<CallHistoryLog> recordWhileBusy(QString callId, bool video, QString peerId, QString peerLabel);

private:
  QCoro::Task<CallHistoryLog> recordIncoming(QString id, bool video, QString peerId, QString peerLabel, QDateTime at,
                                             QString outcome);
  QCoro::Task<> store(QList<CallHistoryLog> logs);

  SessionGuard m_guard;
  ValueNotifier<QList<CallHistoryLog>> m_logs;
  ValueNotifier<QSet<QString>> m_removedIds;
};
HALVIX_ACCOUNT_SERVICE(CallHistoryStore)
