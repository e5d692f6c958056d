#include "features/messages/data/chat_outbox.h"

#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/signalr/hub_exception.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString statePending = QStringLiteral("pending");
const QString stateSending = QStringLiteral("sending");
const QString stateFailed = QStringLiteral("failed");

// A database step failed: the outbox is on its in-memory queue from now on
// and the pass ends.
struct StoreFailure {};

QString rowText(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))); }

QString replyTarget(const QVariantMap& payload) {
  return rowText(payload, "replyToMessageId").trimmed();
}

// Whether the hub may have taken the text: the connection went while
// waiting for its answer, or the answer never came.
bool outcomeUnknown(const HubException& e) {
  return e.kind() == HubException::Kind::connectionClosed || e.kind() == HubException::Kind::timeout ||
         e.kind() == HubException::Kind::transport;
}

}  // namespace

ChatOutbox::ChatOutbox(AccountSession::Key key) : m_session(&key.session()) {
  // Under an owner of its own: the hub keeps one handler per owner, and a
  // screen's handler must not replace this one.
  key.session().get<DMSSignalRService>().addConnectionStateHandler(this, [this](bool up) {
    if (up) fireAndForget(flush(sessionUserId()), QStringLiteral("chat_outbox.connected"));
  });
}

// Ends a running pass (it finds itself gone after its next wait) and the
// armed retry, before the hub connection of the session closes.
ChatOutbox::~ChatOutbox() = default;

ChatOutbox& ChatOutbox::instance() { return AccountSession::current().get<ChatOutbox>(); }

QString ChatOutbox::newClientMsgId() {
  return QStringLiteral("obx-%1-%2")
      .arg(Clock::instance().nowMsSinceEpoch())
      .arg(QRandomGenerator::global()->bounded(1u << 30));
}

bool ChatOutbox::connectedFor(const QString& userId) const {
  const auto& hub = DMSSignalRService::instance();
  return !userId.isEmpty() && hub.connected() && hub.connectedUserId() == userId;
}

QCoro::Task<QString> ChatOutbox::enqueueText(QString body, QString myUserId, std::optional<QString> replyToMessageId,
                                             QString toUserId) {
  const QPointer<ChatOutbox> self(this);
  if (myUserId == sessionUserId() && !myUserId.isEmpty()) m_lastUserId = myUserId;
  const QString id = newClientMsgId();
  QVariantMap payload{{"body", body}};
  if (replyToMessageId && !replyToMessageId->trimmed().isEmpty()) payload.insert("replyToMessageId", *replyToMessageId);
  QVariantMap row{{"clientMsgId", id},       {"userId", myUserId},   {"toUserId", toUserId},
                  {"kind", "text"},          {"payload", payload},  {"createdAt", Clock::instance().nowMsSinceEpoch()},
                  {"retryCount", 0},         {"state", statePending}};
  co_await enqueueRow(std::move(row));
  if (!self) co_return id;
  emit sendStatusChanged(id, toUserId, QStringLiteral("queued"));
  co_return id;
}

QCoro::Task<> ChatOutbox::flush(std::optional<QString> myUserId) {
  const QString userId = myUserId && !myUserId->isEmpty() ? *myUserId : m_lastUserId;
  // Another account's rows wait for that account's own session.
  if (userId.isEmpty() || userId != sessionUserId()) co_return;
  m_lastUserId = userId;
  if (m_flushing) {
    m_flushAgain = true;
    co_return;
  }
  const QPointer<ChatOutbox> self(this);
  m_flushing = true;
  do {
    m_flushAgain = false;
    try {
      co_await runPass(userId);
    } catch (const StoreFailure&) {
      // Noted; the memory queue is used from now on.
    } catch (const std::exception& e) {
      if (self) noteStoreFailure(QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
  } while (m_flushAgain);
  m_flushing = false;
}

QCoro::Task<> ChatOutbox::runPass(QString userId) {
  const QPointer<ChatOutbox> self(this);
  if (!connectedFor(userId)) co_return;
  const QVariantList all = co_await rows(userId);
  if (!self) co_return;
  for (const QVariant& item : all) {
    const QVariantMap row = item.toMap();
    const QString id = rowText(row, "clientMsgId");
    const QString peer = rowText(row, "toUserId");
    const QString state = rowText(row, "state");
    if (state == stateFailed || m_cancelled.remove(id)) continue;
    // The connection may have closed or changed hands since the last row.
    if (!connectedFor(userId)) co_return;
    if (rowText(row, "kind") != QLatin1String("text")) {
      co_await setRowState(id, stateFailed);
      if (!self) co_return;
      emit sendStatusChanged(id, peer, stateFailed);
      continue;
    }
    if (state == stateSending) {
      const Settled settled = co_await settle(row);
      if (!self) co_return;
      if (settled == Settled::unknown) {
        // Later rows wait too: texts never overtake each other.
        scheduleRetry(++m_unsettledPasses);
        co_return;
      }
      m_unsettledPasses = 0;
      if (settled == Settled::delivered) {
        co_await finishSent(id, userId, peer);
        if (!self) co_return;
        continue;
      }
    }
    const QVariantMap payload = row.value(QStringLiteral("payload")).toMap();
    const QString reply = replyTarget(payload);
    co_await setRowState(id, stateSending);
    if (!self) co_return;
    if (!connectedFor(userId)) {
      co_await setRowState(id, statePending);
      co_return;
    }
    std::optional<HubException> error;
    try {
      co_await DMSSignalRService::instance().sendText(peer, rowText(payload, "body"),
                                                      reply.isEmpty() ? std::nullopt : std::optional<QString>(reply));
    } catch (const HubException& e) {
      error = e;
    }
    if (!self) co_return;
    if (!error) {
      co_await finishSent(id, userId, peer);
      if (!self) co_return;
      continue;
    }
    if (outcomeUnknown(*error)) {
      // The hub may hold it: settled against the server's copy next time.
      qDebug().noquote() << "[ChatOutbox] outcome of" << id << "unknown:" << error->text();
      co_return;
    }
    co_await setRowState(id, statePending);
    if (!self) co_return;
    if (error->kind() == HubException::Kind::notConnected) co_return;
    qDebug().noquote() << "[ChatOutbox] send of" << id << "failed:" << error->text();
    const int attempts = co_await markAttempt(id);
    if (!self) co_return;
    if (attempts < maxAttempts) {
      scheduleRetry(attempts);
      co_return;
    }
    co_await setRowState(id, stateFailed);
    if (!self) co_return;
    emit sendStatusChanged(id, peer, stateFailed);
  }
}

QCoro::Task<ChatOutbox::Settled> ChatOutbox::settle(QVariantMap row) {
  const QPointer<ChatOutbox> self(this);
  const QString userId = rowText(row, "userId");
  const QVariantMap payload = row.value(QStringLiteral("payload")).toMap();
  const QString since =
      QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("createdAt")).toLongLong(), Qt::UTC).toString(Qt::ISODateWithMs);
  QList<QJsonObject> copy;
  try {
    copy = co_await DMSSignalRService::instance().getMessagesSince(rowText(row, "toUserId"), since);
  } catch (...) {
    // An unread copy leaves the text in flight and a later pass asks again;
    // a report here would repeat on every pass while the hub stays away.
    co_return Settled::unknown;
  }
  if (!self) co_return Settled::unknown;
  // Without a connection of the row's user the fetch answers nothing, which
  // says nothing about the text.
  if (!connectedFor(userId)) co_return Settled::unknown;
  const QString body = rowText(payload, "body");
  const QString reply = replyTarget(payload);
  for (const QJsonObject& message : copy) {
    const QVariantMap raw = message.toVariantMap();
    const QVariantMap normal = dmNormalizeMessagePayload(raw);
    if (rowText(normal, "from") != userId || rowText(normal, "body") != body) continue;
    QString target = rowText(normal.value(QStringLiteral("reply")).toMap(), "id");
    if (target.isEmpty()) target = DmRow::text(DmRow::firstPresent(raw, {"replyToMessageId", "ReplyToMessageId"}));
    if (target.trimmed() == reply) co_return Settled::delivered;
  }
  co_return Settled::notDelivered;
}

QCoro::Task<> ChatOutbox::finishSent(QString clientMsgId, QString userId, QString peer) {
  const QPointer<ChatOutbox> self(this);
  bool stored = true;
  try {
    co_await removeRow(clientMsgId);
  } catch (const StoreFailure&) {
    // The row stays in flight in the table and is settled at the next start.
    stored = false;
  }
  if (!self) co_return;
  // The optimistic row goes; the hub's sent-echo brings the message's own row.
  if (stored && !m_storeFailed) {
    try {
      co_await ChatLocalDb::removeMessageRow(userId, clientMsgId);
    } catch (const std::exception& e) {
      if (!self) co_return;
      noteStoreFailure(QString::fromUtf8(e.what()));
      stored = false;
    }
    if (!self) co_return;
  }
  // The hub took the text either way.
  emit sendStatusChanged(clientMsgId, peer, QStringLiteral("sent"));
  if (!stored) throw StoreFailure{};
}

void ChatOutbox::scheduleRetry(int attempts) {
  const int exponent = std::min(std::max(attempts, 0), 6);
  const Millis delay = std::min(Millis(1000LL << exponent), Millis(60000));
  m_retryArmed = true;
  m_retryTimer = Clock::instance().startTimer(delay, false, this, [this] {
    m_retryArmed = false;
    fireAndForget(flush(), QStringLiteral("chat_outbox.retry"));
  });
}

QCoro::Task<> ChatOutbox::retry(QString clientMsgId, QString myUserId) {
  const QPointer<ChatOutbox> self(this);
  if (myUserId != sessionUserId()) co_return;
  m_lastUserId = myUserId;
  try {
    co_await setRowState(clientMsgId, statePending);
  } catch (const StoreFailure&) {
  }
  if (!self) co_return;
  co_await flush(myUserId);
}

QCoro::Task<bool> ChatOutbox::cancel(QString clientMsgId, QString myUserId) {
  const QPointer<ChatOutbox> self(this);
  if (clientMsgId.isEmpty() || myUserId != sessionUserId()) co_return false;
  const QVariantList all = co_await rows(myUserId);
  if (!self) co_return false;
  for (const QVariant& item : all) {
    const QVariantMap row = item.toMap();
    if (rowText(row, "clientMsgId") != clientMsgId) continue;
    if (rowText(row, "state") == stateSending) co_return false;
    // A pass that read the row before it went skips it.
    m_cancelled.insert(clientMsgId);
    try {
      co_await removeRow(clientMsgId);
    } catch (const StoreFailure&) {
    }
    co_return true;
  }
  co_return false;
}

QCoro::Task<QHash<QString, QString>> ChatOutbox::statesForThread(QString myUserId, QString peerUserId) {
  QHash<QString, QString> states;
  QVariantList all;
  try {
    all = co_await rows(myUserId);
  } catch (const StoreFailure&) {
  }
  for (const QVariant& item : all) {
    const QVariantMap row = item.toMap();
    if (rowText(row, "toUserId") != peerUserId) continue;
    states.insert(rowText(row, "clientMsgId"), rowText(row, "state") == stateFailed ? stateFailed : QStringLiteral("queued"));
  }
  co_return states;
}

// The steps below write the memory queue and, while the store works, the
// table; a failure of the table moves the outbox to the memory queue.

QCoro::Task<> ChatOutbox::enqueueRow(QVariantMap row) {
  const QPointer<ChatOutbox> self(this);
  if (!m_storeFailed) {
    try {
      co_await ChatLocalDb::outboxEnqueue(rowText(row, "clientMsgId"), rowText(row, "userId"), rowText(row, "toUserId"),
                                          rowText(row, "kind"), row.value(QStringLiteral("payload")).toMap());
      co_return;
    } catch (const std::exception& e) {
      if (!self) co_return;
      noteStoreFailure(QString::fromUtf8(e.what()));
    }
  }
  if (rowText(row, "clientMsgId").isEmpty() || rowText(row, "userId").isEmpty() || rowText(row, "toUserId").isEmpty())
    co_return;
  m_memoryRows.insert(rowText(row, "clientMsgId"), row);
}

QCoro::Task<QVariantList> ChatOutbox::rows(QString userId) {
  const QPointer<ChatOutbox> self(this);
  if (!m_storeFailed) {
    try {
      QVariantList stored = co_await ChatLocalDb::outboxAll(userId);
      co_return stored;
    } catch (const std::exception& e) {
      if (!self) co_return QVariantList();
      noteStoreFailure(QString::fromUtf8(e.what()));
    }
  }
  QList<QVariantMap> mine;
  for (const QVariantMap& row : std::as_const(m_memoryRows))
    if (rowText(row, "userId") == userId) mine.append(row);
  std::stable_sort(mine.begin(), mine.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return a.value(QStringLiteral("createdAt")).toLongLong() < b.value(QStringLiteral("createdAt")).toLongLong();
  });
  QVariantList out;
  for (const QVariantMap& row : mine) out.append(row);
  co_return out;
}

QCoro::Task<> ChatOutbox::setRowState(QString clientMsgId, QString state) {
  const QPointer<ChatOutbox> self(this);
  const auto memory = m_memoryRows.find(clientMsgId);
  if (memory != m_memoryRows.end()) memory->insert(QStringLiteral("state"), state);
  if (m_storeFailed) co_return;
  try {
    co_await ChatLocalDb::outboxSetState(clientMsgId, state);
  } catch (const std::exception& e) {
    if (!self) co_return;
    noteStoreFailure(QString::fromUtf8(e.what()));
    throw StoreFailure{};
  }
}

QCoro::Task<> ChatOutbox::removeRow(QString clientMsgId) {
  const QPointer<ChatOutbox> self(this);
  m_memoryRows.remove(clientMsgId);
  if (m_storeFailed) co_return;
  try {
    co_await ChatLocalDb::outboxRemove(clientMsgId);
  } catch (const std::exception& e) {
    if (!self) co_return;
    noteStoreFailure(QString::fromUtf8(e.what()));
    throw StoreFailure{};
  }
}

QCoro::Task<int> ChatOutbox::markAttempt(QString clientMsgId) {
  const QPointer<ChatOutbox> self(this);
  if (!m_storeFailed) {
    try {
      const int count = co_await ChatLocalDb::outboxMarkAttempt(clientMsgId);
      co_return count;
    } catch (const std::exception& e) {
      if (!self) co_return 0;
      noteStoreFailure(QString::fromUtf8(e.what()));
    }
  }
  const auto memory = m_memoryRows.find(clientMsgId);
  if (memory == m_memoryRows.end()) co_return 0;
  const int count = memory->value(QStringLiteral("retryCount")).toInt() + 1;
  memory->insert(QStringLiteral("retryCount"), count);
  co_return count;
}

void ChatOutbox::noteStoreFailure(const QString& what) {
  m_storeFailed = true;
  if (m_storeFailureNoted) return;
  m_storeFailureNoted = true;
  qDebug().noquote() << "[ChatOutbox] the outbox table failed, keeping texts in memory:" << what;
}
