/*
 * Keeps the account's call list in a notifier and mirrors it as one JSON array in the preferences.
 * refresh shows the stored copy first and then replaces it with the backend's records; deleting,
 * removing and recording each build a new list from the current one, publish it and then store it
 * whole. Publishing comes first, so screens need not wait for the write. A session guard copied
 * before a wait stops work begun under one account from going on after that session ends.
 */
#include "features/calls/services/call_history_store.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_api.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <exception>

namespace {

void sortNewestFirst(QList<CallHistoryLog>& logs) {
  // The sort is stable, so records with the same start keep their order; a row recordIncoming has
  // just appended lands after those that share its time.
  std::stable_sort(logs.begin(), logs.end(),
                   [](const CallHistoryLog& a, const CallHistoryLog& b) { return a.startedAt > b.startedAt; });
}

QList<CallHistoryLog> without(const QList<CallHistoryLog>& logs, const QSet<QString>& ids) {
  QList<CallHistoryLog> kept;
  kept.reserve(logs.size());
  for (const CallHistoryLog& log : logs)
    if (!ids.contains(log.id)) kept.append(log);
  return kept;
}

QList<CallHistoryLog> readCopy(const QString& scope) {
  QList<CallHistoryLog> out;
  const std::optional<QString> text = Preferences::instance().getString(CallHistoryStore::cacheKey(scope));
  if (!text) return out;
  // Text that does not parse gives a null document, whose array is empty, so the loop has nothing
  // to read. The rows keep their stored order.
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
  for (const QJsonValue& row : doc.array()) {
    if (!row.isObject()) continue;
    CallHistoryLog log = CallHistoryLog::fromJson(row.toObject());
    // Deleting and duplicate checks go by id, so a row without one could not be handled later.
    if (!log.id.isEmpty()) out.append(std::move(log));
  }
  return out;
}

}  // namespace

// Looked up through the current session on each call, so the result follows a change of account.
CallHistoryStore& CallHistoryStore::instance() { return AccountSession::current().get<CallHistoryStore>(); }

CallHistoryStore::CallHistoryStore(AccountSession::Key key) : m_guard(key.session()) {}

QString CallHistoryStore::cacheKey(const QString& scope) { return QStringLiteral("halvix:callHistory:v1:") + scope; }

// The record goes first whatever its start, with no check for a duplicate id. A later recording or
// removal stores the whole list and so writes this record too; a successful refresh replaces it.
void CallHistoryStore::add(CallHistoryLog log) {
  QList<CallHistoryLog> list = m_logs.value();
  list.prepend(std::move(log));
  m_logs.setValue(list);
}

QCoro::Task<> CallHistoryStore::store(QList<CallHistoryLog> logs) {
  // The guard lives in the coroutine's own frame, so checking it after the wait does not read this
  // object, which belongs to the session.
  const SessionGuard guard = m_guard;
  const QString scope = co_await activeUserScope();
  if (!guard) co_return;
  QJsonArray rows;
  for (const CallHistoryLog& log : logs) rows.append(log.toJson());
  (void)Preferences::instance().setString(cacheKey(scope),
                                          QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> CallHistoryStore::refresh() {
  const SessionGuard guard = m_guard;
  const QString scope = co_await activeUserScope();
  if (!guard) co_return;
  const QList<CallHistoryLog> cached = readCopy(scope);
  // An empty copy is not published, so it cannot wipe a list already shown.
  if (!cached.isEmpty()) m_logs.setValue(cached);
  QList<CallLogDto> records;
  try {
    records = co_await CallApi::fetchCallLogs();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("call_history_store.refresh"));
    co_return;
  }
  // The account may have changed during the fetch; without this second check its records would be
  // published and stored after their session ended.
  if (!guard) co_return;
  QList<CallHistoryLog> fresh;
  fresh.reserve(records.size());
  for (const CallLogDto& record : records) {
    CallHistoryLog log = CallHistoryLog::fromDto(record);
    if (!log.id.isEmpty()) fresh.append(std::move(log));
  }
  sortNewestFirst(fresh);
  // Published even when empty: a backend with no records clears the list, and the copy becomes an
  // empty array.
  m_logs.setValue(fresh);
  co_await store(fresh);
}

QCoro::Task<bool> CallHistoryStore::deleteCallLog(QString id) {
  if (id.isEmpty()) co_return false;
  const SessionGuard guard = m_guard;
  bool deleted = false;
  try {
    deleted = co_await CallApi::deleteCallLog(id);
  } catch (const std::exception&) {
    co_return false;
  }
  if (!deleted) co_return false;
  // The backend has deleted the record, so the answer is still true, but the list is left alone
  // once the session has ended.
  if (!guard) co_return true;
  // Reads the list after the wait, so records added while the backend answered are kept.
  const QList<CallHistoryLog> kept = without(m_logs.value(), {id});
  m_logs.setValue(kept);
  // Replaces the earlier set instead of adding to it: deleting "a" and then "b" leaves {"b"}.
  m_removedIds.setValue({id});
  co_await store(kept);
  co_return true;
}

// Works on this device only, with no backend call. Ids that match no record are still published in
// removedIds.
QCoro::Task<> CallHistoryStore::removeCallLogsFromCache(QSet<QString> ids) {
  if (ids.isEmpty()) co_return;
  const QList<CallHistoryLog> kept = without(m_logs.value(), ids);
  m_logs.setValue(kept);
  m_removedIds.setValue(ids);
  co_await store(kept);
}

QCoro::Task<CallHistoryLog> CallHistoryStore::recordMissed(QString callId, bool video, QString peerId,
                                                           QString peerLabel, std::optional<QDateTime> at) {
  const QDateTime when = at.value_or(Clock::instance().nowUtc().toLocalTime());
  // Peer "42" at 1700000000000 ms gives "missed_42_1700000000000". The time tells apart two calls
  // from one peer that arrive without an id.
  const QString id = callId.isEmpty() ? QStringLiteral("missed_") + peerId + QLatin1Char('_') +
                                            QString::number(when.toMSecsSinceEpoch())
                                      : callId;
  CallHistoryLog row = co_await recordIncoming(id, video, peerId, peerLabel, when, QStringLiteral("missed"));
  co_return row;
}

QCoro::Task<CallHistoryLog> CallHistoryStore::recordWhileBusy(QString callId, bool video, QString peerId,
                                                              QString peerLabel) {
  const QDateTime when = Clock::instance().nowUtc().toLocalTime();
  const QString id = callId.isEmpty() ? QStringLiteral("busy_") + peerId + QLatin1Char('_') +
                                            QString::number(when.toMSecsSinceEpoch())
                                      : callId;
  CallHistoryLog row = co_await recordIncoming(id, video, peerId, peerLabel, when, QStringLiteral("busy"));
  co_return row;
}

QCoro::Task<CallHistoryLog> CallHistoryStore::recordIncoming(QString id, bool video, QString peerId, QString peerLabel,
                                                             QDateTime when, QString outcome) {
  // The first record of an id wins: "c1" recorded as missed and then reported as busy stays
  // missed, and nothing is published or stored.
  for (const CallHistoryLog& log : m_logs.value())
    if (log.id == id) co_return log;
  CallHistoryLog row;
  row.id = id;
  row.peerId = peerId;
  row.peerLabel = peerLabel;
  row.outgoing = false;
  row.isVideo = video;
  row.outcome = outcome;
  row.startedAt = when;
  // The call was not taken, so it ends as it starts and its duration stays unset.
  row.endedAt = when;
  QList<CallHistoryLog> list = m_logs.value();
  list.append(row);
  sortNewestFirst(list);
  m_logs.setValue(list);
  co_await store(list);
  co_return row;
}
