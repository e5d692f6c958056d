/*
 * Runs the composer of one direct conversation: it holds the text, the reply and edit modes, and
 * the typing signals, and decides how a text leaves. send() either edits an earlier message,
 * stores a note to oneself, or passes a finished row to ChatOutbox, whose signals later update
 * that row by its "localId". The open peer and its rows are shared by all of these paths and can
 * change while a coroutine waits, so code that resumes checks that the controller still exists and
 * touches rows only through isOpen(). Without a live account session nothing is sent.
 */
#include "features/messages/presentation/controller/dm_send_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/utils/clock_text.h"
#include "features/calls/services/call_manager.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/lan/lan_messaging.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/link_ids.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/signalr/hub_exception.h"
#include "features/messages/data/chat_outbox.h"
#include "features/messages/data/direct_messages_api.h"
#include "features/messages/data/dm_hub_link.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/open_thread_rows.h"
#include "features/messages/domain/message_kind_words.h"
#include "l10n/keys/msg.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const AppLocalizations& sendTexts() { return AppLocalizationScope::instance().current(); }

QDateTime sendNow() { return Clock::instance().nowUtc(); }

QString sendField(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))); }

// Runs detached from its caller, so it takes the peer by value: the caller's string may be gone
// before the hub answers.
QCoro::Task<> sendTypingQuietly(QString peer, bool typing) {
  try {
    co_await DMSSignalRService::instance().sendTyping(peer, typing);
  } catch (const std::exception&) {
    // A typing signal that does not reach the hub is overtaken by the next one.
  }
}

}  // namespace

DmSendController::DmSendController(QString userId, QObject* parent) : QObject(parent), m_userId(std::move(userId)) {
  if (AccountSession* session = m_session.get()) {
    // When the account's session ends, the idle timer is cancelled and the borrowed rows pointer
    // dropped. With no peer left, send() and schedule() return early.
    QObject::connect(session, &QObject::destroyed, this, [this] {
      m_typingIdle.cancel();
      m_rows = nullptr;
      m_peer.reset();
    });
    QObject::connect(&ChatOutbox::instance(), &ChatOutbox::sendStatusChanged, this, &DmSendController::onOutboxEvent);
    QObject::connect(&ChatOutbox::instance(), &ChatOutbox::sendRefused, this, &DmSendController::onOutboxRefused);
  }
}

DmSendController::~DmSendController() = default;

// Merges instead of replacing: a port left unset keeps the one already installed. The LAN port is
// not kept here but moved into the shared outbox, and only while a session exists.
void DmSendController::setPorts(Ports ports) {
  if (ports.showMessage) m_ports.showMessage = std::move(ports.showMessage);
  if (ports.localOnly) m_ports.localOnly = std::move(ports.localOnly);
  // The outbox carries LAN texts.
  if (ports.lanSend && m_session) ChatOutbox::instance().setPorts({std::move(ports.lanSend)});
}

void DmSendController::show(const QString& text) const {
  if (m_ports.showMessage)
    m_ports.showMessage(text);
  else
    MessageService::show(text);
}

bool DmSendController::localOnly() const {
  if (m_ports.localOnly) return m_ports.localOnly();
  return m_session && CallManager::instance().hasLanSignaling();
}

// --- the open conversation

void DmSendController::openConversation(const QString& peerUserId, OpenThreadRows* rows) {
  // Must run before m_peer changes, because the stop signal is addressed to the peer being left.
  if (m_peer && *m_peer != peerUserId) stopTyping(*m_peer);
  const bool same = m_peer && *m_peer == peerUserId;
  m_peer = peerUserId.isEmpty() ? std::nullopt : std::optional<QString>(peerUserId);
  m_rows = m_peer ? rows : nullptr;
  // Reopening the same conversation only swaps the rows pointer; the reply, the edit and the text
  // carry on.
  if (same) return;
  m_replyTo.reset();
  // The check protects a plain draft: cancelEdit() empties the text whether or not an edit is
  // running.
  if (isEditing()) cancelEdit();
  emit composerChanged();
}

void DmSendController::closeConversation() {
  if (m_peer) stopTyping(*m_peer);
  m_peer.reset();
  m_rows = nullptr;
  m_replyTo.reset();
  if (isEditing()) cancelEdit();
  emit composerChanged();
}

// --- the composer

void DmSendController::setText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  emit composerChanged();
  // Edits tell the peer nothing.
  if (!m_peer || isEditing()) return;
  // Clearing the text also reaches the throttle, with hasText() false, so emptying the composer in
  // send() passes through here too. The idle timer is armed afterwards because the throttle's
  // deadline may just have moved.
  emitTyping(m_typing.onTextChanged(hasText(), sendNow()), *m_peer);
  armTypingIdle();
}

void DmSendController::focusLost() {
  if (m_peer) stopTyping(*m_peer);
}

void DmSendController::armTypingIdle() {
  m_typingIdle.cancel();
  const auto deadline = m_typing.idleDeadline();
  if (!deadline) return;
  // A deadline already passed gives zero instead of a negative wait: 300 ms late means the timer
  // is due at once.
  const Millis left(std::max<qint64>(0, sendNow().msecsTo(*deadline)));
  m_typingIdle = Clock::instance().startTimer(left, false, this, [this] {
    // The peer is read when the timer fires, not captured, so a closed conversation gets no
    // signal.
    if (m_peer) emitTyping(m_typing.onIdleTick(sendNow()), *m_peer);
  });
}

void DmSendController::stopTyping(const QString& peer) {
  m_typingIdle.cancel();
  emitTyping(m_typing.stop(), peer);
}

void DmSendController::emitTyping(TypingThrottle::Signal signal, const QString& peer) {
  // An empty signal means there is nothing to tell; a signal holding false is a real "stopped
  // typing" and does go out.
  if (!signal || peer.isEmpty() || !m_session) return;
  // Dropped, never sent later: the throttle has moved on all the same.
  if (!DMSSignalRService::instance().connected() || localOnly()) return;
  fireAndForget(sendTypingQuietly(peer, *signal), QStringLiteral("dm_send.typing"));
}

// --- reply and edit

QVariant DmSendController::replyReference() const {
  if (!m_replyTo) return {};
  const QVariantMap& row = *m_replyTo;
  const QString id = sendField(row, "id").trimmed();
  // A row without an "id" cannot be quoted, so the caller gets a null QVariant and the text goes
  // out as a plain message.
  if (id.isEmpty()) return {};
  // Quoted text for a row without a body, such as a voice note, comes from the words for its kind,
  // or from the general fallback when that kind has none.
  QString body = sendField(row, "body");
  if (body.isEmpty())
    body = messageKindWords(MessageRow::kind(row), sendTexts()).value_or(sendTexts().text(tx::msgMessageFallback));
  return QVariantMap{{QStringLiteral("id"), id},
                     {QStringLiteral("from"), sendField(row, "from")},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("type"), MessageRow::kindName(row)}};
}

void DmSendController::startReply(const QVariantMap& row) {
  cancelEdit();
  m_replyTo = row;
  emit composerChanged();
  emit focusRequested();
}

void DmSendController::cancelReply() {
  if (!m_replyTo) return;
  m_replyTo.reset();
  emit composerChanged();
}

void DmSendController::startEdit(const QVariantMap& row) {
  QString text = sendField(row, "body");
  if (text.isEmpty()) text = sendField(row, "text");
  const QString id = sendField(row, "id").trimmed();
  // Checked before any state changes, so a row without an id or text leaves the composer exactly
  // as it was.
  if (id.isEmpty() || text.isEmpty()) return;
  // The edit sends nothing to the peer: a "typing" already out is ended.
  if (m_peer) stopTyping(*m_peer);
  m_editingId = id;
  m_editingOriginal = text;
  m_text = text;
  emit composerChanged();
  emit focusRequested();
}

void DmSendController::cancelEdit() {
  const bool wasEditing = isEditing();
  m_editingId.reset();
  m_editingOriginal.clear();
  m_text.clear();
  // The returned signal is dropped on purpose: startEdit() already told the peer that typing
  // stopped, and only the throttle's own state needs resetting.
  if (wasEditing) m_typing.stop();
  emit composerChanged();
}

// --- sending

QString DmSendController::nextLocalId() {
  // Two sends in one millisecond still get rows of their own.
  m_lastLocalMs = std::max(Clock::instance().nowMsSinceEpoch(), m_lastLocalMs + 1);
  // The number is the clock or one more than the last, whichever is larger. With 1000 used last, a
  // second call at 1000 gives local-1001, and a clock set back to 990 then gives local-1002.
  return QStringLiteral("local-") + QString::number(m_lastLocalMs);
}

// The row carries neither "id" nor "localId"; the caller adds the local one once it is known. The
// "reply" key is present only when there is a reference, so readers can test for it.
QVariantMap DmSendController::newRow(const QString& peer, const QString& text, const QVariant& reply) const {
  QVariantMap row{{QStringLiteral("from"), m_userId},
                  {QStringLiteral("to"), peer},
                  {QStringLiteral("body"), text},
                  {QStringLiteral("type"), messageKindName(MessageKind::text)},
                  {QStringLiteral("timestamp"), sendNow().toLocalTime().toString(Qt::ISODateWithMs)},
                  {QStringLiteral("isDelivered"), false},
                  {QStringLiteral("isRead"), false}};
  if (reply.isValid()) row.insert(QStringLiteral("reply"), reply);
  return row;
}

// Serves the note to oneself, which bypasses the outbox and so has to be persisted here. The row
// is stored even if that conversation is not the one on screen.
void DmSendController::showRow(const QString& peer, const QVariantMap& row) {
  if (isOpen(peer)) m_rows->add(row);
  fireAndForget(dmPersistMessageLocally(m_userId, row), QStringLiteral("dm_send.persist"));
  emit conversationTouched(peer, sendField(row, "body"), sendNow());
}

QCoro::Task<> DmSendController::send() {
  const QPointer<DmSendController> self(this);
  const QString text = m_text.trimmed();
  if (text.isEmpty() || !m_peer || !m_session) co_return;
  if (m_editingId) {
    // The id and text are passed by value, so ending the edit mode while the request is pending
    // does not disturb it.
    co_await editRoad(*m_editingId, text);
    co_return;
  }
  const QString peer = *m_peer;
  // The reference has to be built before cancelReply() below, which discards the row it is read
  // from.
  const QVariant reply = replyReference();
  setText(QString());
  cancelReply();
  QVariantMap row = newRow(peer, text, reply);

  // A note to oneself does not travel, so no delivery or read event will follow; both flags are
  // set at once.
  if (peer == m_userId) {
    row.insert(QStringLiteral("localId"), nextLocalId());
    row.insert(QStringLiteral("isDelivered"), true);
    row.insert(QStringLiteral("isRead"), true);
    showRow(peer, row);
    co_return;
  }

  // Every other text goes through the outbox, written with its row before
  // anything travels: over the LAN while local-only, else over the hub.
  const bool lan = localOnly();
  // onOutboxEvent() reads this mark later to tell a LAN text, which counts as delivered when sent,
  // from a hub text.
  if (lan) row.insert(QStringLiteral("transport"), QStringLiteral("lan"));
  const QString kind = QString::fromLatin1(lan ? ChatOutbox::lanKind : ChatOutbox::hubKind);
  co_await enqueue(peer, text, reply, row, kind);
}

// Parameters are taken by value because they are used again after the coroutine has been
// suspended.
QCoro::Task<> DmSendController::enqueue(QString peer, QString text, QVariant reply, QVariantMap row, QString kind) {
  const QPointer<DmSendController> self(this);
  const QString replyId = reply.isValid() ? sendField(reply.toMap(), "id") : QString();
  std::optional<QString> replyTo;
  if (!replyId.isEmpty()) replyTo = replyId;
  const QString clientId = co_await ChatOutbox::instance().enqueueText(text, m_userId, replyTo, peer, row, kind);
  if (!self || !m_session) co_return;
  // The outbox's id becomes the row's "localId". Status events carry the same id, and this is the
  // only link between them and the row on screen.
  row.insert(QStringLiteral("localId"), clientId);
  row.insert(QStringLiteral("sendStatus"), QStringLiteral("queued"));
  // The outbox stored the row with the text.
  if (isOpen(peer)) m_rows->add(row);
  emit conversationTouched(peer, text, sendNow());
  fireAndForget(ChatOutbox::instance().flush(m_userId), QStringLiteral("dm_send.flush"));
  // Only a hub text with the hub down goes on to the reconnect. The user hears that the text is
  // queued only if that attempt fails too.
  if (kind != QLatin1String(ChatOutbox::hubKind) || DMSSignalRService::instance().connected()) co_return;
  // The outbox sends it once the hub is back; whether it is on its way is said.
  const bool up = co_await dmEnsureHubConnected();
  if (!self || !m_session || up) co_return;
  show(sendTexts().text(tx::msgMessageQueued));
}

QCoro::Task<> DmSendController::editRoad(QString messageId, QString text) {
  const QPointer<DmSendController> self(this);
  QString error;
  const bool up = co_await dmEnsureHubConnected();
  // The controller may be destroyed during any wait, so this check comes before members or the
  // message port are used.
  if (!self) co_return;
  if (!up) {
    error = QStringLiteral("Not connected to messaging server");
  } else {
    try {
      co_await DMSSignalRService::instance().editMessage(messageId, text);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
  }
  if (!error.isEmpty()) {
    // The mode and the text stay, so the user can send again.
    show(sendTexts().text(tx::msgFailedEditMessage, error));
    co_return;
  }
  // The new text arrives with the hub's edited event.
  if (m_editingId == messageId) cancelEdit();
}

// --- the outbox

void DmSendController::onOutboxEvent(const QString& clientMsgId, const QString& toUserId, const QString& status) {
  if (!isOpen(toUserId) || clientMsgId.isEmpty()) return;
  // A text is queued as it is stored, before its row is shown, and the row
  // is shown queued: no row has that id yet, and looking through a long
  // conversation for it would only cost the send its frame.
  if (status == QLatin1String("queued")) return;
  std::optional<QVariantMap> row = m_rows->find(clientMsgId);
  // find() may return a row matched in some other way, so it is accepted only if its "localId" is
  // exactly the one asked for.
  if (!row || sendField(*row, "localId") != clientMsgId) return;
  // The peer took a LAN text: it is delivered, and no echo follows.
  if (status == QLatin1String("sent") && sendField(*row, "transport") == QLatin1String("lan")) {
    // Removing the status, instead of writing "sent", leaves the row with its delivered flag
    // alone.
    row->remove(QStringLiteral("sendStatus"));
    row->insert(QStringLiteral("isDelivered"), true);
    m_rows->replace(clientMsgId, *row);
    return;
  }
  setStatus(toUserId, clientMsgId, status);
}

void DmSendController::onOutboxRefused(const QString& clientMsgId, const QString& toUserId, const QString& kind,
                                       const QString& reason) {
  Q_UNUSED(toUserId);
  // Said once per text, at its first refusal; its mark shows the rest.
  if (m_told.contains(clientMsgId)) return;
  // The id stays in the set until retry() removes it, so automatic further attempts by the outbox
  // stay quiet.
  m_told.insert(clientMsgId);
  // The reason is the server's or the peer's own words, in their direction.
  const QString said = LinkIds::isolated(reason);
  if (kind == QLatin1String(ChatOutbox::lanKind))
    show(sendTexts().text(tx::msgFailedSendLocalNetwork, said));
  else
    show(sendTexts().text(tx::msgServerRefusedMessage, said));
}

void DmSendController::setStatus(const QString& peer, const QString& localId, const QString& status) {
  if (!isOpen(peer) || localId.isEmpty()) return;
  std::optional<QVariantMap> row = m_rows->find(localId);
  if (!row || sendField(*row, "localId") != localId) return;
  row->insert(QStringLiteral("sendStatus"), status);
  m_rows->replace(localId, *row);
}

void DmSendController::retry(const QVariantMap& row) {
  const QString localId = sendField(row, "localId");
  if (localId.isEmpty() || !m_session) return;
  // The row is shown queued and the refusal forgotten before the outbox starts, so a new refusal
  // of this text is reported again.
  if (m_peer) setStatus(*m_peer, localId, QStringLiteral("queued"));
  m_told.remove(localId);
  fireAndForget(ChatOutbox::instance().retry(localId, m_userId), QStringLiteral("dm_send.retry"));
}


// --- scheduling

QCoro::Task<bool> DmSendController::schedule(QDateTime whenLocal) {
  const QPointer<DmSendController> self(this);
  const QString text = m_text.trimmed();
  if (text.isEmpty() || !m_peer || !m_session) co_return false;
  // The local time is sent as UTC with milliseconds: 09:30 in a zone two hours ahead goes out as
  // 07:30:00.000Z.
  const QJsonObject body{{"recipientUserId", *m_peer},
                         {"text", text},
                         {"whenUtc", whenLocal.toUTC().toString(Qt::ISODateWithMs)}};
  QString error;
  try {
    const ApiResponse answer = co_await DirectMessagesApi::schedule(body);
    if (!answer.success) error = answer.message;
  } catch (const ApiException& e) {
    error = e.toString();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self) co_return false;
  if (!error.isEmpty()) {
    show(sendTexts().text(tx::msgScheduleMessageFailed, error));
    co_return false;
  }
  // The user may have typed during the request. The composer is emptied only if it still holds
  // what was scheduled: "see you" is cleared, but "see you soon" stays.
  if (m_text.trimmed() == text) setText(QString());
  show(sendTexts().text(tx::msgScheduledFor, ClockText::monthDayTime(whenLocal, true)));
  co_return true;
}
