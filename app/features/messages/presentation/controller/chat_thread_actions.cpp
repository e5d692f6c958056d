/*
 * Carries out what the user does to messages: reacting, starring, pinning, copying and forwarding.
 * Reactions and pins follow one path: find the server id, change the row in the thread controller,
 * save to the local database in the background, then tell the hub if it is connected. Stars live
 * in a set kept here, with the database and the server told afterwards. Forwarding turns rows into
 * payloads, asks for targets through a port, and sends texts through the outbox but attachments
 * and voice straight over the hub. Failed calls are reported or counted, and the local change
 * stays.
 */
#include "features/messages/presentation/controller/chat_thread_actions.h"

#include "core/observability/app_errors.h"
#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/chat_outbox.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_reactions.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/starred_messages_api.h"
#include "l10n/keys/msg.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <utility>

namespace {

const AppLocalizations& texts() { return AppLocalizations::of(nullptr); }

QString trimmedText(const QVariantMap& row, const char* key) {
  return DmRow::text(row.value(QLatin1String(key))).trimmed();
}

}  // namespace

// The thread is held by a QPointer and may go before this object, so each use checks it first.
ChatThreadActions::ChatThreadActions(ChatThreadController* thread, Ports ports, QObject* parent)
    : QObject(parent), m_thread(thread), m_ports(std::move(ports)) {}

// A port that was not set makes this do nothing, so callers need no check of their own.
void ChatThreadActions::show(const QString& text) const {
  if (m_ports.showMessage) m_ports.showMessage(text);
}

QString ChatThreadActions::myUserId() const { return AccountSession::current().userId(); }

// Tries messageId, then id, and passes over a blank value or one that dmIsClientId() recognises
// with the help of the row's localId. With a blank messageId and a server-given id of 42 the
// result is 42. Reactions and pins take an empty result to mean the message is still being sent.
QString ChatThreadActions::serverId(const QVariantMap& row) {
  for (const char* key : {"messageId", "id"}) {
    const QString id = trimmedText(row, key);
    if (!id.isEmpty() && !dmIsClientId(id, trimmedText(row, "localId"))) return id;
  }
  return {};
}

// Falling back to the message key lets a message without a server id be starred on this device.
QString ChatThreadActions::starIdFor(const QVariantMap& row) const {
  const QString id = serverId(row);
  return id.isEmpty() ? dmMessageKey(row) : id;
}

QCoro::Task<> ChatThreadActions::toggleReaction(QVariantMap row, QString emoji) {
  const QString id = serverId(row);
  if (id.isEmpty()) {
    show(texts().text(tx::msgStillSending));
    co_return;
  }
  const QString me = myUserId();
  const QString key = dmMessageKey(row);
  bool found = false;
  // The caller's row may be older than the thread's. The current row with the same key replaces
  // it, so the toggle starts from the reactions held now and replaceRow() does not bring back old
  // fields.
  if (m_thread)
    for (const ThreadRow& v : m_thread->rows())
      if (v.key() == key) {
        row = v.toMap();
        found = true;
        break;
      }
  const QVariantList before = dmParseReactions(row.value(QStringLiteral("reactions")));
  const bool had = dmHasOwnReaction(before, me, emoji);
  const QVariantList after = dmToggleOwnReaction(before, me, emoji);
  // A 21st emoji is refused: nothing changes and nothing is sent.
  if (!had && after.size() == before.size()) co_return;
  // A row that is not in the thread still gets its reaction saved and sent; only the update on
  // screen is left out.
  if (found && m_thread) {
    row.insert(QStringLiteral("reactions"), after);
    m_thread->replaceRow(id, row);
  }
  // The values go in as parameters, not captures: a coroutine keeps its parameters in its own
  // frame, while the captures would die with the temporary lambda at the first suspension.
  fireAndForget(
      [](QString user, QString rowId, QVariantList list) -> QCoro::Task<> {
        try {
          co_await ChatLocalDb::updateMessageReactions(user, rowId, list);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("chat_thread_actions.toggle_reaction"));
        }
      }(me, id, after),
      QStringLiteral("thread.reaction.save"));
  DMSSignalRService& dms = DMSSignalRService::instance();
  // Without a connection the reaction stays on this device and the user is told so; nothing is
  // queued here for later.
  if (!dms.connected()) {
    show(texts().text(tx::msgReactionWontSync));
    co_return;
  }
  try {
    // The choice rests on the state before the toggle: an emoji that was there is removed, a new
    // one is added. A failed call is reported, but the row is not turned back.
    if (had)
      co_await dms.removeReaction(id, emoji);
    else
      co_await dms.addReaction(id, emoji);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("chat_thread_actions.toggle_reaction"));
  }
}

QCoro::Task<> ChatThreadActions::toggleStar(QVariantMap row) {
  const QString starId = starIdFor(row);
  if (starId.isEmpty()) co_return;
  const QString me = myUserId();
  const QString server = serverId(row);
  const bool was = m_starred.contains(starId);
  // The set changes before the first wait, so isStarred() answers at once and a second toggle
  // during the wait goes the opposite way.
  if (was) m_starred.remove(starId); else m_starred.insert(starId);
  try {
    if (was) {
      co_await ChatLocalDb::unstarMessage(me, starId);
    } else {
      // The snapshot is a separate copy, so dropping audio and uploadProgress leaves the row in
      // the thread as it was.
      QVariantMap snapshot = row;
      snapshot.remove(QStringLiteral("audio"));
      snapshot.remove(QStringLiteral("uploadProgress"));
      const QString other = ChatThreadController::otherUserId(row, me);
      co_await ChatLocalDb::starMessage(me, starId, other, snapshot);
    }
  } catch (const std::exception&) {
    // A failed local write does not end the toggle: the server is still told below.
    AppErrors::reportCaught(QStringLiteral("chat_thread_actions.toggle_star"));
  }
  // Only a message the server knows can be starred there.
  if (server.isEmpty()) co_return;
  fireAndForget(
      [](QString id, bool star) -> QCoro::Task<> {
        try {
          if (star) {
            const bool done = co_await StarredMessagesApi::star(id);
            (void)done;
          } else {
            const bool done = co_await StarredMessagesApi::unstar(id);
            (void)done;
          }
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("chat_thread_actions.toggle_star"));
        }
      }(server, !was),
      QStringLiteral("thread.star"));
}

QCoro::Task<> ChatThreadActions::setPinned(QVariantMap row, bool pinned) {
  const QString id = serverId(row);
  if (id.isEmpty()) {
    show(texts().text(tx::msgStillSending));
    co_return;
  }
  const QString me = myUserId();
  // One reading of the clock serves both the row and the database, so they carry the same pin
  // time.
  const QDateTime at = Clock::instance().nowUtc();
  if (m_thread) {
    const QString key = dmMessageKey(row);
    for (const ThreadRow& v : m_thread->rows()) {
      // The row is found by its message key but replaced by its server id, which replaceRow()
      // matches in its own way.
      if (v.key() != key) continue;
      QVariantMap updated = v.toMap();
      updated.insert(QStringLiteral("isPinned"), pinned);
      // Unpinning writes null over the time and the user, so nothing of an earlier pin stays on
      // the row.
      updated.insert(QStringLiteral("pinnedAt"), pinned ? QVariant(at.toString(Qt::ISODateWithMs)) : QVariant());
      updated.insert(QStringLiteral("pinnedByUserId"), pinned ? QVariant(me) : QVariant());
      m_thread->replaceRow(id, updated);
      break;
    }
  }
  fireAndForget(
      [](QString user, QString rowId, bool on, std::optional<QDateTime> when, QString by) -> QCoro::Task<> {
        try {
          co_await ChatLocalDb::updateMessagePinned(user, rowId, on, when, by);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("chat_thread_actions.set_pinned"));
        }
      }(me, id, pinned, pinned ? std::optional<QDateTime>(at) : std::nullopt, pinned ? me : QString()),
      QStringLiteral("thread.pin.save"));
  DMSSignalRService& dms = DMSSignalRService::instance();
  if (!dms.connected()) {
    show(texts().text(tx::msgPinWontSync));
    co_return;
  }
  try {
    co_await dms.pinMessage(id, pinned);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("chat_thread_actions.set_pinned"));
  }
}

// When the rows give no text, the clipboard keeps what it had.
void ChatThreadActions::copyMessages(const QVariantList& rows) {
  const QString text = buildCopyText(rows);
  if (text.isEmpty()) {
    show(texts().text(tx::msgNothingToCopy));
    return;
  }
  if (m_ports.setClipboard) m_ports.setClipboard(text);
  show(texts().text(tx::msgCopiedToClipboard));
}

// Names and payloads are gathered before the first wait, so the thread's display name is the one
// at the time of the request, even if another conversation is open when the sheet closes.
QCoro::Task<> ChatThreadActions::forwardMessages(QVariantList rows) {
  const QPointer<ChatThreadActions> self(this);
  const QString me = myUserId();
  const QString myName = m_ports.myName ? m_ports.myName().trimmed() : QString();
  const QString peerName = m_thread ? m_thread->displayName() : QString();
  const QList<ForwardPayload> payloads = buildForwardPayloads(rows, [&](const QVariantMap& row) {
    return DmRow::text(row.value(QStringLiteral("from"))) == me ? myName : peerName;
  });
  if (payloads.isEmpty()) {
    show(texts().text(tx::msgNothingToForward));
    co_return;
  }
  if (!m_ports.chooseTargets) co_return;
  // The sheet gets the number of payloads, not of selected rows, as the two can differ.
  const std::optional<QList<ForwardTarget>> chosen = co_await m_ports.chooseTargets(int(payloads.size()));
  if (!self || !chosen || chosen->isEmpty()) co_return;
  DMSSignalRService& dms = DMSSignalRService::instance();
  // A live hub is asked for before anything is sent, texts included, although these then travel
  // through the outbox.
  if (!dms.connected()) {
    show(texts().text(tx::msgUnableToForward));
    co_return;
  }
  int failures = 0;
  bool voiceSkipped = false;
  bool queued = false;
  for (const ForwardTarget& target : *chosen) {
    for (const ForwardPayload& payload : payloads) {
      // The try block surrounds one payload for one target, so a failure stops only that pair.
      // With 2 targets and 3 payloads there are 6 attempts; if 2 throw, the other 4 still go and
      // the message counts 2.
      try {
        switch (payload.kind) {
          case MessageKind::text: {
            // Texts go the way every text goes: through the outbox, a direct
            // one with its row in that conversation.
            QVariantMap row;
            // A group text is queued with an empty row.
            if (!target.isGroup)
              row = QVariantMap{{QStringLiteral("from"), me},
                                {QStringLiteral("to"), target.id},
                                {QStringLiteral("body"), payload.text},
                                {QStringLiteral("type"), messageKindName(MessageKind::text)},
                                {QStringLiteral("timestamp"), Clock::instance().nowUtc().toLocalTime().toString(Qt::ISODateWithMs)},
                                {QStringLiteral("isDelivered"), false},
                                {QStringLiteral("isRead"), false}};
            const QString kind = QString::fromLatin1(target.isGroup ? ChatOutbox::groupKind : ChatOutbox::hubKind);
            const QString clientId =
                co_await ChatOutbox::instance().enqueueText(payload.text, me, std::nullopt, target.id, row, kind);
            if (!self) co_return;
            queued = true;
            // Checked after the wait, since the user may have switched conversations meanwhile.
            // The row joins the thread only when its target is the open one, under the localId by
            // which open() later looks up its outbox state.
            if (!target.isGroup && m_thread && m_thread->isOpen() && m_thread->peerId() == target.id) {
              row.insert(QStringLiteral("localId"), clientId);
              row.insert(QStringLiteral("sendStatus"), QStringLiteral("queued"));
              m_thread->addRow(row);
            }
            break;
          }
          case MessageKind::attachment: {
            const QString json = QString::fromUtf8(
                QJsonDocument(QJsonObject::fromVariantMap(payload.attachment.value_or(QVariantMap{}))).toJson(QJsonDocument::Compact));
            if (target.isGroup)
              co_await dms.sendGroupAttachment(target.id, json, payload.text);
            else
              co_await dms.sendAttachment(target.id, json, payload.text);
            break;
          }
          case MessageKind::voice:
            if (target.isGroup) {
              voiceSkipped = true;
              // This continues the payload loop, not the switch. No wait has happened on this
              // path, so skipping the check of self below is fine.
              continue;
            }
            co_await dms.sendVoice(target.id, payload.audio.value_or(QString()));
            break;
          case MessageKind::other:
            // A payload is made only of what can be sent again.
            break;
        }
      } catch (const std::exception&) {
        ++failures;
      }
      if (!self) co_return;
    }
  }
  // One flush after the loops covers all queued texts.
  if (queued) fireAndForget(ChatOutbox::instance().flush(me), QStringLiteral("thread.forwardFlush"));
  // Only one message is shown and failures come first: one failure together with a skipped voice
  // message reports just the failure.
  if (failures > 0)
    show(texts().text(tx::msgForwardedWithFailures, failures));
  else if (voiceSkipped)
    show(texts().text(tx::msgTextForwardVoiceGroupUnsupported));
  else
    show(texts().text(tx::msgForwarded));
}

bool ChatThreadActions::isDownloadedCopy(const QString& path) {
  if (path.trimmed().isEmpty()) return false;
  const QString root = QFileInfo(AttachmentDownloadManager::mediaDir()).canonicalFilePath();
  const QString target = QFileInfo(path).canonicalFilePath();  // empty when missing
  return !root.isEmpty() && !target.isEmpty() && target.startsWith(root + u'/');
}

// A row without an attachment, or an attachment without a local path, gives false before the disk
// is looked at.
bool ChatThreadActions::hasDeletableLocalCopy(const QVariantMap& row) {
  const auto attachment = MessageRow::attachment(row);
  return attachment && attachment->localPath && isDownloadedCopy(*attachment->localPath);
}
