/*
 * Sends recorded notes from the open conversation. A voice note is read into memory, its file
 * deleted, and its row shown as "pending" before sendVoice() reports "sent" or "failed" on that
 * row; retry() takes the audio back from the row, since the file is gone. A video note is handed
 * to DmAttachmentSender instead, and its file outlives a failed upload. The rows pointer is
 * borrowed, so openConversation() and closeConversation() must keep it current.
 */
#include "features/messages/presentation/controller/dm_voice_sender.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/dm_hub_link.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/open_thread_rows.h"
#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "l10n/keys/msg.h"

#include <QFile>
#include <QPointer>

#include <exception>
#include <utility>

namespace {

const AppLocalizations& voiceTexts() { return AppLocalizationScope::instance().current(); }

QString voiceField(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))); }

}  // namespace

// The attachment sender is held by reference and must outlive this object. When the account's
// session ends, the peer and the rows are forgotten, which makes new notes stop at the first
// check.
DmVoiceSender::DmVoiceSender(QString userId, DmAttachmentSender& attachments, QObject* parent)
    : QObject(parent), m_userId(std::move(userId)), m_attachments(attachments) {
  if (AccountSession* session = m_session.get())
    QObject::connect(session, &QObject::destroyed, this, [this] {
      m_rows = nullptr;
      m_peer.reset();
    });
}

DmVoiceSender::~DmVoiceSender() = default;

void DmVoiceSender::show(const QString& text) const {
  if (m_show)
    m_show(text);
  else
    MessageService::show(text);
}

void DmVoiceSender::openConversation(const QString& peerUserId, OpenThreadRows* rows) {
  // An empty id means no conversation, and the rows are then dropped as well, so m_rows is set
  // only together with a peer.
  m_peer = peerUserId.isEmpty() ? std::nullopt : std::optional<QString>(peerUserId);
  m_rows = m_peer ? rows : nullptr;
}

void DmVoiceSender::closeConversation() {
  m_peer.reset();
  m_rows = nullptr;
}

QString DmVoiceSender::nextLocalId() {
  // The counter separates notes made in the same millisecond: two at 1000 become voice-1000-0 and
  // voice-1000-1.
  return QStringLiteral("voice-%1-%2").arg(Clock::instance().nowMsSinceEpoch()).arg(m_seq++);
}

QCoro::Task<> DmVoiceSender::sendVoiceNote(QString path, QVariant reply) {
  QFile file(path);
  if (!m_peer || !m_session) {
    // Even a note that cannot be sent has its recording removed; each exit from this method does
    // so.
    file.remove();
    co_return;
  }
  // Copied because the open conversation may change while the hub is awaited, and the note must
  // still go to the peer it was recorded for.
  const QString peer = *m_peer;
  if (!file.open(QIODevice::ReadOnly)) {
    // The error text is read before remove(), which can replace it with an error of its own.
    show(voiceTexts().text(tx::msgReadVoiceFailed, file.errorString()));
    file.remove();
    co_return;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  // The take is private: nothing of it stays in the temporary folder.
  file.remove();
  // Base64 turns every 3 bytes into 4 characters, so a take of 30,000 bytes travels, and is stored
  // in the row, as 40,000.
  const QString audio = QString::fromLatin1(bytes.toBase64());
  const QString localId = nextLocalId();
  // "id" and "localId" start out equal. setStatus() relies on "localId", so the row is still found
  // by its local key.
  QVariantMap row{{QStringLiteral("id"), localId},
                  {QStringLiteral("localId"), localId},
                  {QStringLiteral("from"), m_userId},
                  {QStringLiteral("to"), peer},
                  {QStringLiteral("audio"), audio},
                  {QStringLiteral("type"), messageKindName(MessageKind::voice)},
                  {QStringLiteral("timestamp"), Clock::instance().nowUtc().toLocalTime().toString(Qt::ISODateWithMs)},
                  {QStringLiteral("sendStatus"), QStringLiteral("pending")},
                  {QStringLiteral("isDelivered"), false},
                  {QStringLiteral("isRead"), false}};
  QString replyId;
  if (reply.isValid()) {
    row.insert(QStringLiteral("reply"), reply);
    replyId = voiceField(reply.toMap(), "id");
  }
  if (m_rows) m_rows->add(row);
  fireAndForget(dmPersistMessageLocally(m_userId, row), QStringLiteral("dm_voice.persist"));
  co_await sendVoice(localId, peer, audio, replyId);
}

QCoro::Task<> DmVoiceSender::sendVoice(QString localId, QString peer, QString audio, QString replyId) {
  const QPointer<DmVoiceSender> self(this);
  const bool up = co_await dmEnsureHubConnected();
  if (!self) co_return;
  if (!up) {
    // The row and its audio remain, so the user can start retry() from the failed entry.
    setStatus(peer, localId, QStringLiteral("failed"));
    show(voiceTexts().text(tx::msgVoiceNotQueuedOffline));
    co_return;
  }
  QString error;
  try {
    co_await DMSSignalRService::instance().sendVoice(peer, audio, replyId);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // Checked before setStatus() and show(), which both use members of an object that may have been
  // destroyed meanwhile.
  if (!self) co_return;
  if (!error.isEmpty()) {
    setStatus(peer, localId, QStringLiteral("failed"));
    show(voiceTexts().text(tx::msgSendVoiceFailed, error));
    co_return;
  }
  setStatus(peer, localId, QStringLiteral("sent"));
}

void DmVoiceSender::setStatus(const QString& peer, const QString& localId, const QString& status) {
  // An empty m_peer compares unequal to any string, so a closed conversation is covered by the
  // same test as a different one.
  if (!m_rows || m_peer != peer) return;
  std::optional<QVariantMap> row = m_rows->find(localId);
  // The echo may have given it its server id already.
  if (!row || voiceField(*row, "localId") != localId) return;
  row->insert(QStringLiteral("sendStatus"), status);
  m_rows->replace(localId, *row);
}

void DmVoiceSender::retry(const QVariantMap& row) {
  QString key = voiceField(row, "localId");
  if (key.isEmpty()) key = voiceField(row, "id");
  const QString audio = voiceField(row, "audio");
  // The recipient comes from the row, not from the open conversation, so a retry goes to the
  // person the note was meant for. Reusing the key updates the existing row instead of adding a
  // second one.
  const QString to = voiceField(row, "to");
  if (key.isEmpty() || audio.isEmpty() || to.isEmpty() || !m_session) return;
  setStatus(to, key, QStringLiteral("pending"));
  fireAndForget(sendVoice(key, to, audio, QString()), QStringLiteral("dm_voice.retry"));
}

QCoro::Task<> DmVoiceSender::sendVideoNote(QString path) {
  const QPointer<DmVoiceSender> self(this);
  if (!m_peer || !m_session) {
    // With no peer or session there is no upload to retry, so the recording goes at once.
    QFile::remove(path);
    co_return;
  }
  DmAttachmentSender::Item item;
  item.path = path;
  // The name only needs to differ between takes, so it carries the time: video-note-1000.mp4 for
  // one sent at millisecond 1000.
  item.fileName = QStringLiteral("video-note-%1.mp4").arg(Clock::instance().nowMsSinceEpoch());
  item.kind = ChatAttachmentKind::video;
  item.mimeOverride = QStringLiteral("video/mp4");
  item.attachmentType = QStringLiteral("videoNote");
  const bool ended = co_await m_attachments.uploadAndSend(*m_peer, std::move(item));
  // A failed note keeps its file for the retry; otherwise nothing of it stays.
  if (ended) QFile::remove(path);
}
