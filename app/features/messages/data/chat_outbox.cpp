#include "features/messages/data/chat_outbox.h"

#include "core/observability/app_errors.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/chat_db/chat_message_row.h"
#include "core/services/lan/lan_messaging.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/signalr/hub_exception.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/group_chat_api.h"
#include "features/messages/data/group_message.h"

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

QString replyTarget(const QVariantMap& payload) { return rowText(payload, "replyToMessageId").trimmed(); }

// What makes two texts of one conversation the same for counting.
QString sameTextKey(const QString& body, const QString& reply) { return reply.trimmed() + QChar(0x1F) + body; }

QString rowTextKey(const QVariantMap& row) {
  const QVariantMap payload = row.value(QStringLiteral("payload")).toMap();
  return sameTextKey(rowText(payload, "body"), replyTarget(payload));
}

// A message of the server's copy: its sender, what counts it and when the
// server wrote it (nothing when it does not say: this client's clock would
// stand in for it otherwise).
struct ServerCopy {
  QString from;
  QString key;
  std::optional<qint64> at;
};

std::optional<qint64> serverTimeOf(const QVariantMap& raw) {
  const QVariant value =
      DmRow::firstPresent(raw, {"timestamp", "Timestamp", "createdDate", "CreatedDate", "sentAt", "SentAt"});
  if (!DmRow::isPresent(value) || DmRow::text(value).trimmed().isEmpty()) return std::nullopt;
  const QDateTime at = dmMessageTimestamp(value);
  if (!at.isValid() || at.toMSecsSinceEpoch() <= 0) return std::nullopt;
  return at.toMSecsSinceEpoch();
}

ServerCopy directCopyOf(const QVariantMap& raw) {
  const QVariantMap normal = dmNormalizeMessagePayload(raw);
  QString reply = rowText(normal.value(QStringLiteral("reply")).toMap(), "id");
  if (reply.isEmpty()) reply = DmRow::text(DmRow::firstPresent(raw, {"replyToMessageId", "ReplyToMessageId"}));
  return {rowText(normal, "from"), sameTextKey(rowText(normal, "body"), reply), serverTimeOf(raw)};
}

ServerCopy groupCopyOf(const GroupMessage& m) {
  const QString reply = m.reply ? m.reply->id : QString();
  std::optional<qint64> at;
  if (m.createdDate.isValid()) at = m.createdDate.toMSecsSinceEpoch();
  return {m.from, sameTextKey(m.text, reply), at};
}

QString anchorKey(const QString& userId, const QString& kind, const QString& peer) {
  return userId + QChar(0x1F) + kind + QChar(0x1F) + peer;
}

qint64 wireSeqOf(const QVariant& row) { return row.toMap().value(QStringLiteral("wireSeq")).toLongLong(); }

}  // namespace

ChatOutbox::ChatOutbox(AccountSession::Key key) : m_session(&key.session()) {
  // Under an owner of its own: the hub keeps one handler per owner, and a
  // screen's handler must not replace this one.
  key.session().get<DMSSignalRService>().addConnectionStateHandler(this, [this](bool up) {
    if (!up) return;
    // A new connection: what the last one left unknown is settled at once.
    m_settleNotBefore.clear();
    fireAndForget(flush(sessionUserId()), QStringLiteral("chat_outbox.connected"));
  });
  listenToHub(key.session().get<DMSSignalRService>());
  // LAN texts go as soon as the LAN is bound.
  LanMessaging& lan = key.session().get<LanMessaging>();
  connect(&lan, &ChangeNotifier::changed, this, [this, &lan] {
    if (lan.isActive()) fireAndForget(flush(sessionUserId()), QStringLiteral("chat_outbox.lan"));
  });
}

// Ends a running pass (it finds itself gone after its next wait) and the
// armed retry, before the hub connection of the session closes.
ChatOutbox::~ChatOutbox() = default;

ChatOutbox& ChatOutbox::instance() { return AccountSession::current().get<ChatOutbox>(); }

void ChatOutbox::setPorts(Ports ports) {
  if (ports.lanSend) m_ports.lanSend = std::move(ports.lanSend);
}

QString ChatOutbox::newClientMsgId() {
  return QStringLiteral("obx-%1-%2")
      .arg(Clock::instance().nowMsSinceEpoch())
      .arg(QRandomGenerator::global()->bounded(1u << 30));
}

bool ChatOutbox::connectedFor(const QString& userId) const {
  const auto& hub = m_session->get<DMSSignalRService>();
  return !userId.isEmpty() && hub.connected() && hub.connectedUserId() == userId;
}

bool ChatOutbox::roadUp(const QString& kind, const QString& userId) const {
  if (kind == QLatin1String(lanKind)) {
    if (m_ports.lanSend) return true;
    const LanMessaging& lan = m_session->get<LanMessaging>();
    return lan.isActive() && lan.ownUserId() == userId;
  }
  return connectedFor(userId);
}

void ChatOutbox::listenToHub(DMSSignalRService& dms) {
  // The echoes of this account's own texts tell which of them the server
  // wrote, and when.
  dms.addDirectHandler(DMSSignalRService::Kind::directMessageSent, this, [this](const QJsonObject& payload) {
    const QVariantMap raw = payload.toVariantMap();
    const QVariantMap normal = dmNormalizeMessagePayload(raw);
    const QString peer = rowText(normal, "to");
    if (peer.isEmpty() || DmRow::text(DmRow::firstPresent(raw, {"id", "Id", "messageId", "MessageId"})).isEmpty())
      return;
    QString reply = rowText(normal.value(QStringLiteral("reply")).toMap(), "id");
    if (reply.isEmpty()) reply = DmRow::text(DmRow::firstPresent(raw, {"replyToMessageId", "ReplyToMessageId"}));
    fireAndForget(noteOwnMessage(QString::fromLatin1(hubKind), peer, rowText(normal, "body"), reply, serverTimeOf(raw)),
                  QStringLiteral("chat_outbox.echo"));
  });
  dms.addGroupHandler(QStringLiteral("GroupMessageReceived"), this, [this](const QJsonObject& payload) {
    const GroupMessage m = GroupMessage::fromMap(payload);
    if (m.groupId.isEmpty() || m.id.isEmpty() || m.from != sessionUserId()) return;
    std::optional<qint64> at;
    if (DmRow::isPresent(DmRow::firstPresent(payload.toVariantMap(), {"createdDate", "CreatedDate", "timestamp"})))
      at = m.createdDate.toMSecsSinceEpoch();
    fireAndForget(noteOwnMessage(QString::fromLatin1(groupKind), m.groupId, m.text, m.reply ? m.reply->id : QString(), at),
                  QStringLiteral("chat_outbox.groupEcho"));
  });
}

QCoro::Task<QString> ChatOutbox::enqueueText(QString body, QString myUserId, std::optional<QString> replyToMessageId,
                                             QString toUserId, QVariantMap message, QString kind) {
  const QPointer<ChatOutbox> self(this);
  if (myUserId == sessionUserId() && !myUserId.isEmpty()) m_lastUserId = myUserId;
  const QString id = newClientMsgId();
  QVariantMap payload{{"body", body}};
  if (replyToMessageId && !replyToMessageId->trimmed().isEmpty()) payload.insert("replyToMessageId", *replyToMessageId);
  QVariantMap row{{"clientMsgId", id},      {"userId", myUserId},  {"toUserId", toUserId},
                  {"kind", kind},           {"payload", payload}, {"createdAt", Clock::instance().nowMsSinceEpoch()},
                  {"retryCount", 0},        {"state", statePending}, {"wireSeq", 0}};
  co_await enqueueRow(std::move(row), std::move(message));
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
  const QVariantList all = co_await rows(userId);
  if (!self) co_return;
  // A road that is down or waiting for a retry holds back its later rows
  // only: texts of one road never overtake each other.
  QSet<QString> held;
  for (const QVariant& item : all) {
    const QVariantMap row = item.toMap();
    const QString id = rowText(row, "clientMsgId");
    const QString peer = rowText(row, "toUserId");
    const QString kind = rowText(row, "kind");
    const QString state = rowText(row, "state");
    if (state == stateFailed || m_cancelled.remove(id) || held.contains(kind)) continue;
    if (kind != QLatin1String(hubKind) && kind != QLatin1String(groupKind) && kind != QLatin1String(lanKind)) {
      co_await setRowState(id, stateFailed);
      if (!self) co_return;
      emit sendStatusChanged(id, peer, stateFailed);
      continue;
    }
    // The connection may have closed or changed hands since the last row.
    if (!roadUp(kind, userId)) {
      held.insert(kind);
      continue;
    }
    // A LAN text in flight goes again as it is: the peer keeps one copy.
    if (state == stateSending && kind != QLatin1String(lanKind)) {
      // Its answer timed out on a connection that stayed: the server gets
      // the pause to write it before its copy is asked.
      if (const auto pause = m_settleNotBefore.constFind(id); pause != m_settleNotBefore.cend()) {
        const qint64 left = *pause - Clock::instance().nowMsSinceEpoch();
        if (left > 0) {
          if (!m_retryArmed) armRetry(Millis(left));
          held.insert(kind);
          continue;
        }
        m_settleNotBefore.remove(id);
      }
      const Verdicts verdicts = co_await settle(userId, kind, peer);
      if (!self) co_return;
      if (!verdicts) {
        armRetry(backoff(++m_unsettledPasses));
        held.insert(kind);
        continue;
      }
      m_unsettledPasses = 0;
      // Delivered, or finished by its echo meanwhile: done.
      if (verdicts->value(id, true)) continue;
      if (m_dropWhenBack.remove(id)) {
        co_await removeRow(id);
        if (!self) co_return;
        continue;
      }
    }
    co_await putOnWire(id);
    if (!self) co_return;
    if (!roadUp(kind, userId)) {
      co_await setRowState(id, statePending);
      if (!self) co_return;
      held.insert(kind);
      continue;
    }
    const Sent sent = co_await sendOnRoad(row);
    if (!self) co_return;
    if (m_echoed.remove(id)) continue;
    // Taken back while it was out, and it did not arrive: it goes.
    if ((sent.outcome == Outcome::refused || sent.outcome == Outcome::notConnected) && m_dropWhenBack.remove(id)) {
      co_await removeRow(id);
      if (!self) co_return;
      continue;
    }
    switch (sent.outcome) {
      case Outcome::taken:
        m_dropWhenBack.remove(id);
        m_unsettledPasses = 0;
        co_await finishSent(id, userId, peer, kind);
        if (!self) co_return;
        continue;
      case Outcome::unknown:
        // The server may hold it: settled against its copy before any resend,
        // at once on the next connection, or after a pause while this one
        // stays (an invocation that timed out).
        qDebug().noquote() << "[ChatOutbox] outcome of" << id << "unknown:" << sent.reason;
        if (roadUp(kind, userId)) {
          const Millis pause = backoff(++m_unsettledPasses);
          m_settleNotBefore.insert(id, Clock::instance().nowMsSinceEpoch() + pause.count());
          armRetry(pause);
        }
        held.insert(kind);
        continue;
      case Outcome::notConnected:
        co_await setRowState(id, statePending);
        if (!self) co_return;
        held.insert(kind);
        continue;
      case Outcome::refused:
        break;
    }
    co_await setRowState(id, statePending);
    if (!self) co_return;
    qDebug().noquote() << "[ChatOutbox] send of" << id << "refused:" << sent.reason;
    const int attempts = co_await markAttempt(id);
    if (!self) co_return;
    emit sendRefused(id, peer, kind, sent.reason);
    if (attempts < maxAttempts) {
      armRetry(backoff(attempts));
      held.insert(kind);
      continue;
    }
    co_await setRowState(id, stateFailed);
    if (!self) co_return;
    emit sendStatusChanged(id, peer, stateFailed);
  }
}

QCoro::Task<ChatOutbox::Sent> ChatOutbox::sendOnRoad(QVariantMap row) {
  const QString id = rowText(row, "clientMsgId");
  const QString peer = rowText(row, "toUserId");
  const QString kind = rowText(row, "kind");
  const QVariantMap payload = row.value(QStringLiteral("payload")).toMap();
  const QString body = rowText(payload, "body");
  const QString reply = replyTarget(payload);
  const std::optional<QString> replyTo = reply.isEmpty() ? std::nullopt : std::optional<QString>(reply);
  Sent sent;
  try {
    if (kind == QLatin1String(lanKind)) {
      if (m_ports.lanSend)
        (void)co_await m_ports.lanSend(id, body, peer);
      else
        (void)co_await m_session->get<LanMessaging>().sendText(id, body, peer);
    } else if (kind == QLatin1String(groupKind)) {
      co_await m_session->get<DMSSignalRService>().sendGroupMessage(peer, body, replyTo);
    } else {
      co_await m_session->get<DMSSignalRService>().sendText(peer, body, replyTo);
    }
  } catch (const HubException& e) {
    sent.reason = e.text();
    switch (e.kind()) {
      case HubException::Kind::server: sent.outcome = Outcome::refused; break;
      // Nothing left this client.
      case HubException::Kind::notConnected:
      case HubException::Kind::negotiation:
      case HubException::Kind::handshake:
      case HubException::Kind::stopped: sent.outcome = Outcome::notConnected; break;
      // The connection went while waiting for the answer, or the answer never came.
      case HubException::Kind::connectionClosed:
      case HubException::Kind::timeout:
      case HubException::Kind::transport: sent.outcome = Outcome::unknown; break;
    }
  } catch (const std::exception& e) {
    sent.outcome = Outcome::refused;
    sent.reason = QString::fromUtf8(e.what());
  }
  co_return sent;
}

QCoro::Task<std::optional<qint64>> ChatOutbox::anchorFor(QString userId, QString kind, QString peer) {
  const QPointer<ChatOutbox> self(this);
  std::optional<qint64> anchor = co_await storedAnchor(userId, kind, peer);
  if (anchor || !self || kind != QLatin1String(hubKind) || m_storeFailed) co_return anchor;
  // Not followed here yet: the newest of the peer's messages this client
  // holds, whose time the server wrote.
  QList<ChatMessageRow> cached;
  try {
    cached = co_await ChatLocalDb::getMessageRows(userId, peer);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  for (const ChatMessageRow& row : std::as_const(cached)) {
    if (row.from != peer || row.messageId.isEmpty()) continue;
    if (row.timestamp > 0 && (!anchor || row.timestamp > *anchor)) anchor = row.timestamp;
  }
  co_return anchor;
}

QCoro::Task<ChatOutbox::Verdicts> ChatOutbox::settle(QString userId, QString kind, QString peer) {
  const QPointer<ChatOutbox> self(this);
  const std::optional<qint64> anchor = co_await anchorFor(userId, kind, peer);
  if (!self) co_return std::nullopt;
  QList<ServerCopy> copy;
  try {
    if (kind == QLatin1String(groupKind)) {
      const QList<GroupMessage> history = co_await GroupChatApi::history(peer);
      for (const GroupMessage& m : history) copy.append(groupCopyOf(m));
    } else {
      const QString since = QDateTime::fromMSecsSinceEpoch(anchor.value_or(0), Qt::UTC).toString(Qt::ISODateWithMs);
      const QList<QJsonObject> history = co_await m_session->get<DMSSignalRService>().getMessagesSince(peer, since);
      for (const QJsonObject& m : history) copy.append(directCopyOf(m.toVariantMap()));
    }
  } catch (...) {
    // An unread copy leaves the text in flight and a later pass asks again;
    // a report here would repeat on every pass while the hub stays away.
    co_return std::nullopt;
  }
  if (!self) co_return std::nullopt;
  // Without a connection of the row's user the fetch answers nothing, which
  // says nothing about the text.
  if (!roadUp(kind, userId)) co_return std::nullopt;

  auto judging = co_await m_judging.lock();
  if (!self) co_return std::nullopt;
  const QVariantList sent = co_await ledger(userId, kind, peer);
  if (!self) co_return std::nullopt;
  const QVariantList all = co_await rows(userId);
  if (!self) co_return std::nullopt;
  // Own messages after the anchor, less those the server is known to have
  // taken, are what the rows in flight may be, in the order they went.
  QHash<QString, int> unaccounted;
  std::optional<qint64> seenUpTo = anchor;
  for (const ServerCopy& m : std::as_const(copy)) {
    if (m.at && anchor && *m.at <= *anchor) continue;
    if (m.at && (!seenUpTo || *m.at > *seenUpTo)) seenUpTo = m.at;
    if (m.from == userId) ++unaccounted[m.key];
  }
  QStringList ledgerSeen;
  for (const QVariant& v : sent) {
    --unaccounted[rowTextKey(v.toMap())];
    ledgerSeen << rowText(v.toMap(), "clientMsgId");
  }
  QVariantList flying;
  for (const QVariant& v : all) {
    const QVariantMap row = v.toMap();
    if (rowText(row, "state") == stateSending && rowText(row, "kind") == kind && rowText(row, "toUserId") == peer)
      flying.append(row);
  }
  std::stable_sort(flying.begin(), flying.end(), [](const QVariant& a, const QVariant& b) { return wireSeqOf(a) < wireSeqOf(b); });
  QHash<QString, bool> verdicts;
  QStringList delivered;
  QStringList resend;
  for (const QVariant& v : std::as_const(flying)) {
    const QVariantMap row = v.toMap();
    const QString id = rowText(row, "clientMsgId");
    int& left = unaccounted[rowTextKey(row)];
    const bool arrived = left > 0;
    if (arrived) --left;
    verdicts.insert(id, arrived);
    (arrived ? delivered : resend) << id;
  }
  co_await commit(userId, kind, peer, delivered, resend, ledgerSeen, seenUpTo);
  if (!self) co_return std::nullopt;
  judging.release();
  for (const QString& id : std::as_const(delivered)) emit sendStatusChanged(id, peer, QStringLiteral("sent"));
  co_return verdicts;
}

QCoro::Task<> ChatOutbox::noteOwnMessage(QString kind, QString peer, QString body, QString reply,
                                         std::optional<qint64> serverAt) {
  const QPointer<ChatOutbox> self(this);
  const QString userId = sessionUserId();
  if (userId.isEmpty()) co_return;
  auto judging = co_await m_judging.lock();
  if (!self) co_return;
  const std::optional<qint64> anchor = co_await storedAnchor(userId, kind, peer);
  if (!self) co_return;
  // Older than what a settlement already read: its text is accounted for.
  if (serverAt && anchor && *serverAt <= *anchor) co_return;
  const QVariantList sent = co_await ledger(userId, kind, peer);
  if (!self) co_return;
  const QVariantList all = co_await rows(userId);
  if (!self) co_return;
  QVariantList flying;
  for (const QVariant& v : all) {
    const QVariantMap row = v.toMap();
    if (rowText(row, "state") == stateSending && rowText(row, "kind") == kind && rowText(row, "toUserId") == peer)
      flying.append(row);
  }
  std::stable_sort(flying.begin(), flying.end(), [](const QVariant& a, const QVariant& b) { return wireSeqOf(a) < wireSeqOf(b); });
  const QString key = sameTextKey(body, reply);
  QStringList delivered;
  QStringList ledgerSeen;
  bool matched = false;
  // The oldest text it can be: those sent before it are on the server too.
  for (const QVariant& v : sent) {
    ledgerSeen << rowText(v.toMap(), "clientMsgId");
    if (rowTextKey(v.toMap()) == key) {
      matched = true;
      break;
    }
  }
  if (!matched) {
    ledgerSeen.clear();
    for (const QVariant& v : std::as_const(flying))
      if (rowTextKey(v.toMap()) == key) {
        delivered << rowText(v.toMap(), "clientMsgId");
        for (const QVariant& s : sent) ledgerSeen << rowText(s.toMap(), "clientMsgId");
        matched = true;
        break;
      }
  }
  // One written elsewhere (another device) moves the anchor only while
  // nothing of this client's is unaccounted for: it may stand before one.
  const bool moves = serverAt && (matched || (sent.isEmpty() && flying.isEmpty()));
  if (!moves && delivered.isEmpty() && ledgerSeen.isEmpty()) co_return;
  for (const QString& id : std::as_const(delivered)) {
    m_echoed.insert(id);
    m_settleNotBefore.remove(id);
  }
  // The server wrote what was in flight: the road works, its pauses start short again.
  if (!delivered.isEmpty()) m_unsettledPasses = 0;
  const QStringList nothingToResend;
  const std::optional<qint64> commitAnchor = moves ? serverAt : std::nullopt;
  co_await commit(userId, kind, peer, delivered, nothingToResend, ledgerSeen, commitAnchor);
  if (!self) co_return;
  judging.release();
  for (const QString& id : std::as_const(delivered)) emit sendStatusChanged(id, peer, QStringLiteral("sent"));
}

QCoro::Task<> ChatOutbox::finishSent(QString clientMsgId, QString userId, QString peer, QString kind) {
  const QPointer<ChatOutbox> self(this);
  const bool lan = kind == QLatin1String(lanKind);
  bool stored = true;
  {
    auto judging = co_await m_judging.lock();
    if (!self) co_return;
    // Its echo came first and finished it.
    if (m_echoed.remove(clientMsgId)) co_return;
    // The optimistic row of a hub text goes: its sent-echo brings the
    // message's own row. A LAN text has no echo; its row stays.
    try {
      co_await markSent(clientMsgId, userId, lan, !lan);
    } catch (const StoreFailure&) {
      // The row stays in flight in the table and is settled at the next start.
      stored = false;
    }
    if (!self) co_return;
  }
  // The hub took the text either way.
  emit sendStatusChanged(clientMsgId, peer, QStringLiteral("sent"));
  if (!stored) throw StoreFailure{};
}

Millis ChatOutbox::backoff(int attempts) {
  const int exponent = std::min(std::max(attempts, 0), 6);
  return std::min(Millis(1000LL << exponent), Millis(60000));
}

void ChatOutbox::armRetry(Millis delay) {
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
    AppErrors::reportCaught(QStringLiteral("chat_outbox.retry"));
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
    if (rowText(row, "state") == stateSending) {
      // Its invocation may have reached the hub: only if it comes back
      // unsent does it go, instead of waiting for another attempt.
      m_dropWhenBack.insert(clientMsgId);
      co_return false;
    }
    // A pass that read the row before it went skips it.
    m_cancelled.insert(clientMsgId);
    try {
      co_await removeRow(clientMsgId);
    } catch (const StoreFailure&) {
      AppErrors::reportCaught(QStringLiteral("chat_outbox.cancel"));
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
    AppErrors::reportCaught(QStringLiteral("chat_outbox.states_for_thread"));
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

QCoro::Task<> ChatOutbox::enqueueRow(QVariantMap row, QVariantMap message) {
  const QPointer<ChatOutbox> self(this);
  if (!m_storeFailed) {
    try {
      co_await ChatLocalDb::outboxEnqueue(rowText(row, "clientMsgId"), rowText(row, "userId"), rowText(row, "toUserId"),
                                          rowText(row, "kind"), row.value(QStringLiteral("payload")).toMap(), message);
      co_return;
    } catch (const std::exception& e) {
      if (!self) co_return;
      noteStoreFailure(QString::fromUtf8(e.what()));
    }
  }
  if (rowText(row, "clientMsgId").isEmpty() || rowText(row, "userId").isEmpty() || rowText(row, "toUserId").isEmpty())
    co_return;
  // In the order written, whatever the clock said.
  row.insert(QStringLiteral("writtenSeq"), ++m_memoryWrites);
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
    return a.value(QStringLiteral("writtenSeq")).toLongLong() < b.value(QStringLiteral("writtenSeq")).toLongLong();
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

QCoro::Task<> ChatOutbox::putOnWire(QString clientMsgId) {
  const QPointer<ChatOutbox> self(this);
  const auto memory = m_memoryRows.find(clientMsgId);
  if (memory != m_memoryRows.end()) {
    memory->insert(QStringLiteral("state"), stateSending);
    memory->insert(QStringLiteral("wireSeq"), ++m_memoryWireSeq);
  }
  if (m_storeFailed) co_return;
  try {
    co_await ChatLocalDb::outboxPutOnWire(clientMsgId);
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

QCoro::Task<QVariantList> ChatOutbox::ledger(QString userId, QString kind, QString peer) {
  const QPointer<ChatOutbox> self(this);
  if (!m_storeFailed) {
    try {
      QVariantList stored = co_await ChatLocalDb::outboxLedger(userId, kind, peer);
      co_return stored;
    } catch (const std::exception& e) {
      if (!self) co_return QVariantList();
      noteStoreFailure(QString::fromUtf8(e.what()));
    }
  }
  QVariantList out;
  for (const QVariantMap& row : std::as_const(m_memoryLedger))
    if (rowText(row, "userId") == userId && rowText(row, "kind") == kind && rowText(row, "toUserId") == peer)
      out.append(row);
  std::stable_sort(out.begin(), out.end(), [](const QVariant& a, const QVariant& b) { return wireSeqOf(a) < wireSeqOf(b); });
  co_return out;
}

QCoro::Task<std::optional<qint64>> ChatOutbox::storedAnchor(QString userId, QString kind, QString peer) {
  const QPointer<ChatOutbox> self(this);
  if (!m_storeFailed) {
    try {
      const std::optional<qint64> stored = co_await ChatLocalDb::outboxAnchor(userId, kind, peer);
      co_return stored;
    } catch (const std::exception& e) {
      if (!self) co_return std::nullopt;
      noteStoreFailure(QString::fromUtf8(e.what()));
    }
  }
  const auto it = m_memoryAnchors.constFind(anchorKey(userId, kind, peer));
  if (it == m_memoryAnchors.constEnd()) co_return std::nullopt;
  co_return *it;
}

QCoro::Task<> ChatOutbox::commit(QString userId, QString kind, QString peer, QStringList delivered, QStringList resend,
                                 QStringList ledgerSeen, std::optional<qint64> anchor) {
  const QPointer<ChatOutbox> self(this);
  for (const QString& id : std::as_const(delivered)) m_memoryRows.remove(id);
  for (const QString& id : std::as_const(resend))
    if (const auto it = m_memoryRows.find(id); it != m_memoryRows.end()) it->insert(QStringLiteral("state"), statePending);
  for (const QString& id : std::as_const(ledgerSeen)) m_memoryLedger.remove(id);
  if (anchor) {
    qint64& at = m_memoryAnchors[anchorKey(userId, kind, peer)];
    at = std::max(at, *anchor);
  }
  if (m_storeFailed) co_return;
  ChatLocalDb::OutboxSettlement settlement;
  settlement.delivered = delivered;
  settlement.resend = resend;
  settlement.ledgerSeen = ledgerSeen;
  settlement.anchor = anchor;
  try {
    co_await ChatLocalDb::outboxSettle(userId, kind, peer, std::move(settlement));
  } catch (const std::exception& e) {
    if (!self) co_return;
    noteStoreFailure(QString::fromUtf8(e.what()));
    throw StoreFailure{};
  }
}

QCoro::Task<> ChatOutbox::markSent(QString clientMsgId, QString userId, bool keepMessage, bool toLedger) {
  const QPointer<ChatOutbox> self(this);
  const auto memory = m_memoryRows.find(clientMsgId);
  if (memory != m_memoryRows.end()) {
    if (toLedger) m_memoryLedger.insert(clientMsgId, *memory);
    m_memoryRows.erase(memory);
  }
  if (m_storeFailed) co_return;
  try {
    co_await ChatLocalDb::outboxMarkSent(clientMsgId, userId, keepMessage, toLedger);
  } catch (const std::exception& e) {
    if (!self) co_return;
    noteStoreFailure(QString::fromUtf8(e.what()));
    throw StoreFailure{};
  }
}

void ChatOutbox::noteStoreFailure(const QString& what) {
  m_storeFailed = true;
  if (m_storeFailureNoted) return;
  m_storeFailureNoted = true;
  qDebug().noquote() << "[ChatOutbox] the outbox table failed, keeping texts in memory:" << what;
}
