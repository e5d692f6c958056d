/*
 * Turns the hub's events into changes of the open rows, the local database, the unread counts and
 * the signals the screen listens to. start() registers the handlers; each of them first checks
 * live(). Those that concern message rows then ask waitForHistory(), and when it takes the event
 * they return at once and run again from the top later. Incoming messages are added, while echoes
 * of own messages are matched to a pending row and give it the server's id. Presence and typing
 * live only in memory and reach the page through peerActivityChanged().
 */
#include "features/messages/presentation/controller/dm_live_events.h"

#include "core/observability/app_errors.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "core/shared/services/chat_view_service.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/group_message.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/open_thread_rows.h"
#include "l10n/keys/msg.h"

#include <QJsonValue>
#include <QPointer>
#include <QSet>

#include <exception>
#include <utility>

namespace {

const AppLocalizations& liveTexts() { return AppLocalizationScope::instance().current(); }

QString liveField(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))); }

// Accepts a boolean or the text "true" in any case, under either spelling of the key. {"IsRead":
// "True"} gives true; a missing key or the number 1 gives false.
bool liveFlag(const QJsonObject& payload, const char* camel, const char* pascal) {
  QJsonValue v = payload.value(QLatin1String(camel));
  if (v.isUndefined() || v.isNull()) v = payload.value(QLatin1String(pascal));
  return v.isBool() ? v.toBool() : v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Tells "not mentioned" from "false", so that a caller can keep the value it has. A key that is
// present with null counts as false.
std::optional<bool> liveOptionalFlag(const QJsonObject& payload, const char* camel, const char* pascal) {
  if (!payload.contains(QLatin1String(camel)) && !payload.contains(QLatin1String(pascal))) return std::nullopt;
  return liveFlag(payload, camel, pascal);
}

// The key the thread knows a row by.
QString liveRowKey(const QVariantMap& row) {
  const QString id = dmResolveMessageIdentifier(row);
  return id.isEmpty() ? liveField(row, "localId") : id;
}

// `call` is taken by value, so what it captured lives as long as the coroutine that runs it.
template <typename Call>
QCoro::Task<> liveQuietly(Call call) {
  try {
    co_await call();
  } catch (const std::exception&) {
    // A read mark or receipt that does not reach the hub leaves the sender with the older tick.
  }
}

void sendReadMark(const QString& sender) {
  fireAndForget(liveQuietly([sender] { return DMSSignalRService::instance().markRead(sender); }),
                QStringLiteral("dm_live.markRead"));
}

void sendReceipt(const QString& messageId) {
  fireAndForget(liveQuietly([messageId] { return DMSSignalRService::instance().ackReceived(messageId); }),
                QStringLiteral("dm_live.ack"));
}

// Used both to register and to remove, so the destructor takes back every roster handler that
// start() added.
const QStringList& liveRosterEvents() {
  static const QStringList names = {"GroupCreated", "GroupUpdated", "GroupDeleted", "GroupMemberAdded",
                                    "GroupMemberRemoved"};
  return names;
}

}  // namespace

DmLiveEvents::DmLiveEvents(QString userId, QObject* parent) : QObject(parent), m_userId(std::move(userId)) {
  // When the account's session ends, the typing timer stops and the borrowed rows are let go.
  if (AccountSession* session = m_session.get())
    QObject::connect(session, &QObject::destroyed, this, [this] {
      m_typingSweep.cancel();
      m_rows = nullptr;
      m_peer.reset();
    });
}

DmLiveEvents::~DmLiveEvents() {
  if (!m_session) return;
  DMSSignalRService& dms = DMSSignalRService::instance();
  dms.removeGroupHandler(QStringLiteral("GroupMessageReceived"), this);
  for (const QString& event : liveRosterEvents()) dms.removeGroupHandler(event, this);
}

// The group handlers are added before the connection is made and stay in place when it fails. That
// failure is only logged.
QCoro::Task<> DmLiveEvents::start() {
  if (!live()) co_return;
  DMSSignalRService& dms = DMSSignalRService::instance();
  dms.addGroupHandler(QStringLiteral("GroupMessageReceived"), this,
                      [this](const QJsonObject& payload) { onGroupMessage(payload); });
  for (const QString& event : liveRosterEvents())
    dms.addGroupHandler(event, this, [this](const QJsonObject&) {
      // What changed is not read from the payload; the whole group list is requested again.
      if (live()) emit groupsReloadRequested();
    });
  DMSSignalRService::Listeners listeners;
  listeners.owner = this;
  // Texts and attachments share one path. Only voice notes carry the flag, because the row's kind
  // is then set by hand and they are stored differently.
  listeners.onDirectMessage = [this](const QJsonObject& p) { onIncoming(p, false); };
  listeners.onDirectAttachment = [this](const QJsonObject& p) { onIncoming(p, false); };
  listeners.onDirectVoice = [this](const QJsonObject& p) { onIncoming(p, true); };
  listeners.onDirectMessageSent = [this](const QJsonObject& p) { onTextSent(p); };
  listeners.onDirectVoiceSent = [this](const QJsonObject& p) { onMediaSent(p, MessageKind::voice); };
  listeners.onDirectAttachmentSent = [this](const QJsonObject& p) { onMediaSent(p, MessageKind::attachment); };
  listeners.onDirectDelivered = [this](const QJsonObject& p) { onDelivered(p); };
  listeners.onDirectRead = [this](const QJsonObject& p) { onRead(p); };
  listeners.onDirectMessageEdited = [this](const QJsonObject& p) { onEdited(p); };
  listeners.onPresenceChanged = [this](const QJsonObject& p) { onPresence(p); };
  listeners.onDirectTyping = [this](const QJsonObject& p) { onTyping(p); };
  try {
    co_await dms.connect(std::move(listeners));
  } catch (const std::exception& e) {
    qDebug().noquote() << "[DmLive] hub not connected:" << e.what();
  }
}

void DmLiveEvents::openConversation(const QString& peerUserId, OpenThreadRows* rows) {
  // m_rows is borrowed and set only together with m_peer. An empty peer id closes the
  // conversation.
  m_peer = peerUserId.isEmpty() ? std::nullopt : std::optional<QString>(peerUserId);
  m_rows = m_peer ? rows : nullptr;
}

void DmLiveEvents::closeConversation() {
  m_peer.reset();
  m_rows = nullptr;
}

// Returns true when the rows took `apply` for later; the caller must then stop, or the event would
// be handled twice. With no conversation open it returns false and the event is handled at once.
// The stored function checks that this object still exists, since loading may outlast it.
bool DmLiveEvents::waitForHistory(const QString& peer, std::function<void()> apply) {
  if (!m_rows) return false;
  const QPointer<DmLiveEvents> self(this);
  return m_rows->deferWhileLoading(peer, [self, apply = std::move(apply)] {
    if (self) apply();
  });
}

// --- unread counts

void DmLiveEvents::setUnreadCounts(QHash<QString, int> counts) {
  // Replaces all counts at once; ids absent from the new map start again from zero.
  m_unread = std::move(counts);
  publishTotal();
}

void DmLiveEvents::raiseUnread(const QString& id) {
  // With a sink set, counting is its task: neither m_unread nor the published total changes here,
  // which would count the message a second time.
  if (m_unreadSink) {
    m_unreadSink(id);
    emit unreadChanged(id);
    return;
  }
  m_unread[id] = m_unread.value(id, 0) + 1;
  emit unreadChanged(id);
  publishTotal();
}

void DmLiveEvents::publishTotal() {
  // Totals, never increments: a second counter cannot double them.
  if (live()) UnreadService::instance().setDmCount(ChatNotificationPrefs::instance().badgeTotal(m_unread));
}

// --- new messages

void DmLiveEvents::onIncoming(const QJsonObject& payload, bool voice) {
  if (!live()) return;
  const QVariantMap raw = payload.toVariantMap();
  // Comes before every signal and count, so a deferred message is announced and counted once, when
  // it runs again.
  if (waitForHistory(dmExtractUserId(raw), [this, payload, voice] { onIncoming(payload, voice); })) return;
  // The open rows are handed over as context for reading the payload.
  QVariantMap row = dmNormalizeMessagePayload(raw, m_rows ? m_rows->rows() : QList<ThreadRow>());
  if (voice) MessageRow::setKind(row, MessageKind::voice);
  const QString sender = liveField(row, "from");
  const QString messageId = dmExtractMessageId(raw);
  emit conversationTouched(sender, row);
  // The other branch uses m_rows without a check, so isOpen() must be true only while rows are
  // set.
  if (!isOpen(sender)) {
    raiseUnread(sender);
    if (voice) {
      // The alert is raised only when no conversation is open at all; with another one open, the
      // unread count has to do.
      if (!m_peer && ChatNotificationPrefs::instance().shouldAlert(sender)) emit voiceAlertRequested(sender);
      // The note reaches the database when its conversation is opened and synchronised.
    } else {
      fireAndForget(dmPersistMessageLocally(m_userId, row), QStringLiteral("dm_live.persist"));
    }
  } else {
    m_rows->add(row);
    emit incomingShown(row);
    fireAndForget(dmPersistMessageLocally(m_userId, row), QStringLiteral("dm_live.persist"));
    // Read and received are two different things: the read mark goes out only for a message shown
    // in the open thread, the receipt below also for one that was merely counted.
    if (!messageId.isEmpty()) sendReadMark(sender);
  }
  if (!messageId.isEmpty()) sendReceipt(messageId);
}

// --- echoes of what this user sent

void DmLiveEvents::onTextSent(const QJsonObject& payload) {
  if (!live()) return;
  const QVariantMap raw = payload.toVariantMap();
  // For an echo the conversation is the recipient's, not the sender's.
  if (waitForHistory(dmExtractRecipientId(raw), [this, payload] { onTextSent(payload); })) return;
  const QVariantMap echo = dmNormalizeMessagePayload(raw);
  const QString to = liveField(echo, "to");
  const QString body = liveField(echo, "body");
  const QString messageId = dmExtractMessageId(raw);
  // Without the server's id there is nothing to confirm a row with, and m_onTextEcho is not called
  // either.
  if (messageId.isEmpty()) return;
  if (isOpen(to)) {
    // The echo is matched by its text, as it is compared with nothing else from the pending row.
    // With two pending rows saying "ok", the first echo confirms one of them; that row then has a
    // server id and is passed over, so the second echo takes the other.
    const auto found = m_rows->newestOwnUnconfirmed(m_userId, to, [&body](const QVariantMap& row) {
      const QString own = liveField(row, "body");
      return own == body || (own.isEmpty() && liveField(row, "text") == body);
    });
    if (found) {
      const QString oldLocal = liveField(*found, "localId");
      QVariantMap confirmed = *found;
      confirmed.insert(QStringLiteral("id"), messageId);
      confirmed.insert(QStringLiteral("messageId"), messageId);
      // From here on the row is known by the server's id alone, and without a send status it no
      // longer counts as being sent.
      confirmed.remove(QStringLiteral("localId"));
      confirmed.remove(QStringLiteral("sendStatus"));
      confirmed.insert(QStringLiteral("isDelivered"), liveFlag(payload, "isDelivered", "IsDelivered"));
      confirmed.insert(QStringLiteral("isRead"), liveFlag(payload, "isRead", "IsRead"));
      // The row on the page still has its old key, so it must be replaced under that one and not
      // under the new id.
      m_rows->replace(oldLocal.isEmpty() ? liveRowKey(*found) : oldLocal, confirmed);
      // The pending row was stored under its local id; left there, it would come back beside the
      // confirmed one. When both ids are equal nothing is removed, since that would hit the row
      // stored next.
      if (!oldLocal.isEmpty() && oldLocal != messageId)
        fireAndForget(ChatLocalDb::removeMessageRow(m_userId, oldLocal), QStringLiteral("dm_live.unlocal"));
      fireAndForget(dmPersistMessageLocally(m_userId, confirmed), QStringLiteral("dm_live.persist"));
    }
  }
  // Called for every echo with an id, also when its conversation is closed or no pending row
  // matched.
  if (m_onTextEcho) m_onTextEcho(to, body, dmMessageTimestamp(echo.value(QStringLiteral("timestamp"))), messageId);
}

// Confirms a pending voice note or attachment. Media have no text to compare, so the match is by
// recipient and kind alone, and an echo without an open conversation or a matching row changes
// nothing.
void DmLiveEvents::onMediaSent(const QJsonObject& payload, MessageKind kind) {
  if (!live()) return;
  const QVariantMap raw = payload.toVariantMap();
  if (waitForHistory(dmExtractRecipientId(raw), [this, payload, kind] { onMediaSent(payload, kind); })) return;
  const QVariantMap echo = dmNormalizeMessagePayload(raw);
  const QString to = liveField(echo, "to");
  const QString messageId = dmExtractMessageId(raw);
  if (messageId.isEmpty() || !isOpen(to)) return;
  const auto found = m_rows->newestOwnUnconfirmed(
      m_userId, to, [kind](const QVariantMap& row) { return MessageRow::kind(row) == kind; });
  if (!found) return;
  const QString oldLocal = liveField(*found, "localId");
  QVariantMap confirmed = *found;
  confirmed.insert(QStringLiteral("id"), messageId);
  confirmed.insert(QStringLiteral("messageId"), messageId);
  confirmed.remove(QStringLiteral("localId"));
  switch (kind) {
    case MessageKind::voice:
      confirmed.remove(QStringLiteral("sendStatus"));
      confirmed.insert(QStringLiteral("isDelivered"), liveFlag(payload, "isDelivered", "IsDelivered"));
      confirmed.insert(QStringLiteral("isRead"), liveFlag(payload, "isRead", "IsRead"));
      break;
    case MessageKind::attachment: {
      confirmed.insert(QStringLiteral("sendStatus"), QStringLiteral("sent"));
      // An echo that does not mention delivery keeps what the row already had: a row marked
      // delivered stays so, while an explicit false overrides it.
      const auto delivered = liveOptionalFlag(payload, "isDelivered", "IsDelivered");
      confirmed.insert(QStringLiteral("isDelivered"),
                       delivered ? *delivered : found->value(QStringLiteral("isDelivered")).toBool());
      // The attachment is replaced only when the echo carries one; otherwise the row keeps its
      // own.
      if (auto attachment = MessageRow::attachmentRecord(echo)) MessageRow::setAttachment(confirmed, std::move(*attachment));
      break;
    }
    // A text's echo is confirmed by onTextSent.
    case MessageKind::text:
    case MessageKind::other:
      break;
  }
  // As with texts, the old key finds the row on the page, and the stored row under the local id
  // makes way for the confirmed one.
  m_rows->replace(oldLocal.isEmpty() ? liveRowKey(*found) : oldLocal, confirmed);
  if (!oldLocal.isEmpty() && oldLocal != messageId)
    fireAndForget(ChatLocalDb::removeMessageRow(m_userId, oldLocal), QStringLiteral("dm_live.unlocal"));
  fireAndForget(dmPersistMessageLocally(m_userId, confirmed), QStringLiteral("dm_live.persist"));
}

// --- receipts and edits

void DmLiveEvents::onDelivered(const QJsonObject& payload) {
  if (!live()) return;
  // A receipt names only its message.
  if (waitForHistory(QString(), [this, payload] { onDelivered(payload); })) return;
  const QString messageId = dmExtractMessageId(payload.toVariantMap());
  if (messageId.isEmpty()) return;
  if (m_rows) {
    // find() hands out a copy, so the change counts only once replace() has put it back.
    if (auto row = m_rows->find(messageId)) {
      row->insert(QStringLiteral("isDelivered"), true);
      m_rows->replace(messageId, *row);
    }
  }
  // The stored message is updated even when it is not on the page, so a receipt for a closed
  // conversation is not lost.
  fireAndForget(ChatLocalDb::updateMessageStatus(m_userId, messageId), QStringLiteral("dm_live.delivered"));
}

void DmLiveEvents::onRead(const QJsonObject& payload) {
  if (!live()) return;
  const QString reader = dmExtractUserId(payload.toVariantMap());
  if (!reader.isEmpty() && waitForHistory(reader, [this, payload] { onRead(payload); })) return;
  if (reader.isEmpty() || !isOpen(reader)) return;
  // Which messages the reader saw is not told: every own row counts as read.
  for (const ThreadRow& item : m_rows->rows()) {
    // Rows that are already read are skipped, which avoids a needless replacement for each of
    // them. The loop runs over the list that rows() returned, while replace() changes the thread
    // itself.
    if (item.text(QStringLiteral("from")) != m_userId || item.flag(QStringLiteral("isRead"))) continue;
    QVariantMap row = item.toMap();
    const QString key = liveRowKey(row);
    row.insert(QStringLiteral("isRead"), true);
    m_rows->replace(key, row);
  }
}

void DmLiveEvents::onEdited(const QJsonObject& payload) {
  if (!live()) return;
  {
    const QString from = DmRow::text(payload.value(QStringLiteral("from")).toVariant());
    const QString to = DmRow::text(payload.value(QStringLiteral("to")).toVariant());
    // The conversation is named by the other side: an edit by this user belongs to `to`, one by
    // the peer to `from`. Without a sender, `to` is used.
    const QString about = from == m_userId || from.isEmpty() ? to : from;
    if (waitForHistory(about, [this, payload] { onEdited(payload); })) return;
  }
  const QString id = DmRow::text(payload.value(QStringLiteral("id")).toVariant());
  const QString text = DmRow::text(payload.value(QStringLiteral("text")).toVariant());
  if (id.isEmpty()) return;
  QString editedText = DmRow::text(payload.value(QStringLiteral("editedAt")).toVariant());
  if (editedText.isEmpty()) editedText = DmRow::text(payload.value(QStringLiteral("EditedAt")).toVariant());
  const auto editedAt = DmRow::parseIso(editedText);
  if (m_rows) {
    if (auto row = m_rows->find(id)) {
      // Both fields are written, because a row's text may be read from either, as onTextSent()
      // does.
      row->insert(QStringLiteral("body"), text);
      row->insert(QStringLiteral("text"), text);
      row->insert(QStringLiteral("isEdited"), true);
      m_rows->replace(id, *row);
    }
  }
  // An edit time that is missing or cannot be parsed is replaced by the present time.
  fireAndForget(ChatLocalDb::updateMessageContent(m_userId, id, text, editedAt ? *editedAt : Clock::instance().nowUtc()),
                QStringLiteral("dm_live.edited"));
  const QString from = DmRow::text(payload.value(QStringLiteral("from")).toVariant());
  const QString to = DmRow::text(payload.value(QStringLiteral("to")).toVariant());
  const QString peer = from == m_userId || from.isEmpty() ? to : from;
  // The edited message may be the one the inbox shows, so the preview has to be worked out again.
  if (!peer.isEmpty()) emit previewStale(peer);
}

// --- presence and typing

QStringList DmLiveEvents::presenceBatch(const QStringList& userIds, const QString& self) {
  QStringList ids;
  QSet<QString> seen;
  for (const QString& id : userIds) {
    if (id.isEmpty() || id == self || seen.contains(id)) continue;
    seen.insert(id);
    ids.append(id);
    if (ids.size() == presenceBatchLimit) break;
  }
  return ids;
}

QCoro::Task<> DmLiveEvents::fetchPresence(QStringList userIds) {
  const QPointer<DmLiveEvents> self(this);
  const QStringList ids = presenceBatch(userIds);
  if (ids.isEmpty() || !live() || !DMSSignalRService::instance().connected()) co_return;
  QList<QJsonObject> answer;
  try {
    answer = co_await DMSSignalRService::instance().getPresence(ids);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("dm_live_events.fetch_presence"));
    co_return;
  }
  // The object or the session may have gone while the hub was answering. An empty answer leaves
  // the known presence as it was and repaints nothing.
  if (!self || !live() || answer.isEmpty()) co_return;
  for (const QJsonObject& item : std::as_const(answer))
    if (const auto presence = dmParsePresence(item.toVariantMap())) m_presence.insert(presence->userId, *presence);
  // One signal for the whole batch, not one for each user.
  notifyActivity();
}

std::optional<DmPresence> DmLiveEvents::presenceOf(const QString& userId) const {
  const auto it = m_presence.find(userId);
  // No value means that nothing is known yet, which is not the same as being offline.
  if (it == m_presence.end()) return std::nullopt;
  return *it;
}

void DmLiveEvents::onPresence(const QJsonObject& payload) {
  if (!live()) return;
  const auto presence = dmParsePresence(payload.toVariantMap());
  if (!presence) return;
  m_presence.insert(presence->userId, *presence);
  notifyActivity();
}

// Typing is kept as a deadline for each peer. Every further event moves it on, so an indicator
// whose stop event never arrives still runs out by itself.
void DmLiveEvents::onTyping(const QJsonObject& payload) {
  if (!live()) return;
  const QString peer = DmRow::text(payload.value(QStringLiteral("from")).toVariant());
  if (peer.isEmpty()) return;
  // Only the boolean true counts; the text "true" stops it.
  if (payload.value(QStringLiteral("isTyping")) == QJsonValue(true))
    m_peerTypingUntil.insert(peer, Clock::instance().nowUtc().addMSecs(peerTypingWindow.count()));
  else
    m_peerTypingUntil.remove(peer);
  notifyActivity();
  scheduleTypingSweep();
}

bool DmLiveEvents::isPeerTyping(const QString& peerUserId) const {
  const auto it = m_peerTypingUntil.find(peerUserId);
  // Compares with the clock itself, so the answer is right even before the sweep has removed an
  // expired entry.
  return it != m_peerTypingUntil.end() && *it > Clock::instance().nowUtc();
}

// Keeps at most one timer, which starts itself again as long as entries remain. The sweep exists
// so that the page is told when a deadline passes, as no hub event marks that moment.
void DmLiveEvents::scheduleTypingSweep() {
  m_typingSweep.cancel();
  if (m_peerTypingUntil.isEmpty()) return;
  m_typingSweep = Clock::instance().startTimer(typingSweep, false, this, [this] {
    if (!live()) return;
    const QDateTime now = Clock::instance().nowUtc();
    bool removed = false;
    for (auto it = m_peerTypingUntil.begin(); it != m_peerTypingUntil.end();) {
      if (*it <= now) {
        // erase() returns the next entry, so the iterator advances only in the other branch. With
        // deadlines at 5 s and 7 s, a sweep at 6 s removes the first and leaves the second for a
        // later one.
        it = m_peerTypingUntil.erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
    if (removed) notifyActivity();
    scheduleTypingSweep();
  });
}

void DmLiveEvents::notifyActivity() {
  // The counter changes before the signal, so a slot that reads it sees the new value.
  ++m_activityTick;
  emit peerActivityChanged();
}

// --- groups

void DmLiveEvents::onGroupMessage(const QJsonObject& payload) {
  if (!live()) return;
  const GroupMessage message = GroupMessage::fromMap(payload);
  if (message.groupId.isEmpty()) return;
  const bool mine = message.from == m_userId;
  QString preview = message.text.trimmed();
  // A message without text shows the attachment label, or a general word when it has no attachment
  // either.
  if (preview.isEmpty()) preview = message.attachment ? liveTexts().text(tx::msgAttachmentLabel) : liveTexts().text(tx::msgMessageFallback);
  const bool viewing = ChatViewService::instance().isViewingThread(message.groupId);
  bool known = false;
  for (QVariant& item : m_groups) {
    QVariantMap entry = item.toMap();
    if (liveField(entry, "userId") != message.groupId) continue;
    entry.insert(QStringLiteral("lastMessage"), mine ? liveTexts().text(tx::msgSenderYouPrefix, preview) : preview);
    entry.insert(QStringLiteral("lastAt"), message.createdDate.isValid() ? message.createdDate : Clock::instance().nowUtc());
    // toMap() gave a copy, so the changed entry has to be written back into the list.
    item = entry;
    known = true;
    break;
  }
  // Sent after the loop, so a slot may replace m_groups without disturbing the iteration.
  if (known) emit groupsChanged();
  if (!mine && !viewing)
    raiseUnread(message.groupId);
  if (!known) emit groupsReloadRequested();
}
