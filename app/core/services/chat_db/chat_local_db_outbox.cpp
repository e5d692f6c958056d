/*
 * Keeps outgoing messages in a persistent queue until their delivery is settled. A send is queued
 * as pending together with the message row shown for it, gets a wire number when it goes out, and
 * leaves the queue when marked sent or settled, with an optional copy in a ledger of past sends.
 * The client id ties the queue row, the ledger row and the shown message together. The number has
 * to be assigned before a send is marked sent, because the ledger copies it from the queue row.
 * Steps that touch several tables share one transaction.
 */
#include "core/services/chat_db/chat_local_db.h"

#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db_values.h"

#include <utility>

using namespace ChatDbValues;

namespace {

// Missing numbers come out as 0, and a payload that decodes to null becomes an empty map, so
// readers can treat it as a map in each case.
QVariantMap outboxRecord(const SqlRow& row) {
  QVariant payload = decodeRecord(row.value("payload"));
  if (isNull(payload)) payload = QVariantMap();
  return {
      {"clientMsgId", text(row.value("clientMsgId"))}, {"userId", text(row.value("userId"))},
      {"toUserId", text(row.value("toUserId"))},       {"kind", text(row.value("kind"))},
      {"state", text(row.value("state"))},             {"payload", payload},
      {"createdAt", row.value("createdAt").toLongLong()}, {"retryCount", row.value("retryCount").toLongLong()},
      {"wireSeq", row.value("wireSeq").toLongLong()},
  };
}

// The optimistic row shown for a client id; the row the server's echo
// brings has the server's id and is not touched.
const QString optimisticRow =
    QStringLiteral("DELETE FROM messages WHERE userId = ? AND (id = ?2 OR localId = ?2) AND "
                   "(messageId IS NULL OR messageId = '' OR messageId = ?2)");

// The anchor moves forward only: with 500 stored, 300 leaves it at 500 and 700 raises it to 700.
// It opens no transaction itself, so it commits with the caller's.
void moveAnchor(SqlSession& session, const QString& userId, const QString& kind, const QString& toUserId, qint64 at) {
  session.execute(QStringLiteral("INSERT INTO outbox_anchors (userId, kind, toUserId, serverAt) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT (userId, kind, toUserId) DO UPDATE SET "
                                 "serverAt = MAX(serverAt, excluded.serverAt)"),
                  {userId, kind, toUserId, at});
}

}  // namespace

QCoro::Task<> ChatLocalDb::outboxEnqueue(QString clientMsgId, QString userId, QString toUserId, QString kind,
                                         QVariantMap payload, QVariantMap message) {
  if (clientMsgId.isEmpty() || userId.isEmpty() || toUserId.isEmpty()) co_return;
  // An empty message queues the send without a visible row. The save is built before the database
  // is awaited, so a malformed message throws with nothing queued.
  std::optional<SqlStatement> save;
  if (!message.isEmpty()) {
    // Overrides a localId the caller may have set. The clean-up after sending finds the shown row
    // by this id.
    message.insert("localId", clientMsgId);
    save = messageSaveStatement(userId, message);
  }
  const qint64 at = Clock::instance().nowMsSinceEpoch();
  auto db = co_await database();
  // Captures by value because the job runs on the worker. Queueing a client id again replaces its
  // row, which resets state, retry count and wire number and sends it to the back of the order
  // outboxAll uses.
  auto job = [=](SqlSession& session) {
    // One transaction, so a crash cannot leave a shown message that is not queued, or a queued one
    // that is not shown.
    session.transaction([&] {
      session.execute(QStringLiteral("INSERT OR REPLACE INTO outbox (clientMsgId, userId, toUserId, kind, payload, "
                                     "createdAt, retryCount, state, wireSeq) VALUES (?, ?, ?, ?, ?, ?, 0, 'pending', 0)"),
                      {clientMsgId, userId, toUserId, kind, toJson(payload), at});
      if (save) session.execute(save->sql, save->args);
    });
  };
  co_await db->run(std::move(job));
}

QCoro::Task<QVariantList> ChatLocalDb::outboxAll(QString userId, std::optional<QString> state) {
  auto db = co_await database();
  QString sql = QStringLiteral("SELECT * FROM outbox WHERE userId = ?");
  QVariantList args{userId};
  // Without a state, rows in all states are returned.
  if (state) {
    sql += QStringLiteral(" AND state = ?");
    args.append(*state);
  }
  // In the order they were written: a clock set back meanwhile does not
  // put a later text before an earlier one.
  sql += QStringLiteral(" ORDER BY rowid ASC");
  const SqlRows rows = co_await db->query(std::move(sql), std::move(args));
  QVariantList records;
  for (const auto& row : rows) records.append(outboxRecord(row));
  co_return records;
}

// Writes the text as given and leaves the wire number and retry count alone. An unknown id changes
// nothing.
QCoro::Task<> ChatLocalDb::outboxSetState(QString clientMsgId, QString state) {
  auto db = co_await database();
  co_await db->execute(QStringLiteral("UPDATE outbox SET state = ? WHERE clientMsgId = ?"), sqlArgs(state, clientMsgId));
}

// Picks the next number for the row's owner across queue and ledger: with 4 as the highest in the
// queue and 6 in the ledger, the send gets 7. COALESCE is needed because SQLite's two-argument MAX
// is NULL when either side is, as with an empty ledger. State and number change in one statement,
// and going out again gives a fresh, higher number.
QCoro::Task<> ChatLocalDb::outboxPutOnWire(QString clientMsgId) {
  auto db = co_await database();
  // The ledger keeps the numbers of sends that left the outbox.
  co_await db->execute(
      QStringLiteral("UPDATE outbox SET state = 'sending', wireSeq = 1 + MAX("
                     "(SELECT COALESCE(MAX(o.wireSeq), 0) FROM outbox o WHERE o.userId = outbox.userId), "
                     "(SELECT COALESCE(MAX(s.wireSeq), 0) FROM outbox_sent s WHERE s.userId = outbox.userId)) "
                     "WHERE clientMsgId = ?"),
      sqlArgs(clientMsgId));
}

QCoro::Task<int> ChatLocalDb::outboxMarkAttempt(QString clientMsgId) {
  auto db = co_await database();
  // One job, so no other statement lands between the count and its read.
  auto job = [clientMsgId](SqlSession& session) {
    session.execute(QStringLiteral("UPDATE outbox SET retryCount = retryCount + 1 WHERE clientMsgId = ?"),
                    {clientMsgId});
    const SqlRows rows =
        session.query(QStringLiteral("SELECT retryCount FROM outbox WHERE clientMsgId = ? LIMIT 1"), {clientMsgId});
    // A result of 0 means the row is gone, since the update has just raised the count of a row
    // that exists.
    return rows.isEmpty() ? 0 : rows.first().value("retryCount").toInt();
  };
  const int count = co_await db->run(std::move(job));
  co_return count;
}

// Drops the queue row only; the shown message stays and the ledger gets no entry.
QCoro::Task<> ChatLocalDb::outboxRemove(QString clientMsgId) {
  if (clientMsgId.isEmpty()) co_return;
  auto db = co_await database();
  co_await db->execute(QStringLiteral("DELETE FROM outbox WHERE clientMsgId = ?"), sqlArgs(clientMsgId));
}

QCoro::Task<> ChatLocalDb::outboxMarkSent(QString clientMsgId, QString userId, bool keepMessage, bool ledger) {
  if (clientMsgId.isEmpty()) co_return;
  auto db = co_await database();
  auto job = [=](SqlSession& session) {
    // The order matters: the ledger copy reads the queue row, so it has to run before the delete.
    // If the row is already gone, the copy inserts nothing.
    session.transaction([&] {
      if (ledger)
        session.execute(QStringLiteral("INSERT OR REPLACE INTO outbox_sent (clientMsgId, userId, kind, toUserId, "
                                       "payload, wireSeq) SELECT clientMsgId, userId, kind, toUserId, payload, wireSeq "
                                       "FROM outbox WHERE clientMsgId = ?"),
                        {clientMsgId});
      session.execute(QStringLiteral("DELETE FROM outbox WHERE clientMsgId = ?"), {clientMsgId});
      // The first placeholder is bare and takes the owner, and ?2 is the client id. A row that has
      // received a different server id is spared.
      if (!keepMessage) session.execute(optimisticRow, {userId, clientMsgId});
    });
  };
  co_await db->run(std::move(job));
}

// Lists sends by wire number; rows with equal numbers, such as 0 for sends that never got one,
// follow in the order they were written.
QCoro::Task<QVariantList> ChatLocalDb::outboxLedger(QString userId, QString kind, QString toUserId) {
  auto db = co_await database();
  const SqlRows rows = co_await db->query(QStringLiteral("SELECT * FROM outbox_sent WHERE userId = ? AND kind = ? AND "
                                                         "toUserId = ? ORDER BY wireSeq ASC, rowid ASC"),
                                          sqlArgs(userId, kind, toUserId));
  QVariantList records;
  for (const auto& row : rows) {
    QVariant payload = decodeRecord(row.value("payload"));
    if (isNull(payload)) payload = QVariantMap();
    records.append(QVariantMap{{"clientMsgId", text(row.value("clientMsgId"))},
                               {"kind", text(row.value("kind"))},
                               {"toUserId", text(row.value("toUserId"))},
                               {"payload", payload},
                               {"wireSeq", row.value("wireSeq").toLongLong()}});
  }
  co_return records;
}

QCoro::Task<std::optional<qint64>> ChatLocalDb::outboxAnchor(QString userId, QString kind, QString toUserId) {
  auto db = co_await database();
  const SqlRows rows = co_await db->query(
      QStringLiteral("SELECT serverAt FROM outbox_anchors WHERE userId = ? AND kind = ? AND toUserId = ?"),
      sqlArgs(userId, kind, toUserId));
  // No value means no anchor was set for this owner, kind and recipient, which differs from an
  // anchor of 0.
  if (rows.isEmpty()) co_return std::nullopt;
  co_return rows.first().value("serverAt").toLongLong();
}

QCoro::Task<> ChatLocalDb::outboxSettle(QString userId, QString kind, QString toUserId, OutboxSettlement settlement) {
  auto db = co_await database();
  auto job = [=](SqlSession& session) {
    // All lists and the anchor commit together, so the anchor cannot move past messages whose
    // outcome was not recorded. An id listed as both delivered and resend counts as delivered,
    // because its queue row is gone before the update looks for it.
    session.transaction([&] {
      for (const QString& id : settlement.delivered) {
        session.execute(QStringLiteral("DELETE FROM outbox WHERE clientMsgId = ?"), {id});
        session.execute(optimisticRow, {userId, id});
      }
      // The old wire number and retry count stay until outboxPutOnWire assigns a new number.
      for (const QString& id : settlement.resend)
        session.execute(QStringLiteral("UPDATE outbox SET state = 'pending' WHERE clientMsgId = ?"), {id});
      for (const QString& id : settlement.ledgerSeen)
        session.execute(QStringLiteral("DELETE FROM outbox_sent WHERE clientMsgId = ?"), {id});
      if (settlement.anchor) moveAnchor(session, userId, kind, toUserId, *settlement.anchor);
    });
  };
  co_await db->run(std::move(job));
}
