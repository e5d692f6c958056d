/*
 * Takes each file through preparation, a pending row, the upload and the hub message, and settles
 * the row by how that ended. sendRequest() and retry() both lead into uploadAndSend(), which does
 * the work for one file. The localId ties together the row on the page, the stored row and the
 * cancel token. Every resumption after an await first checks that the sender still exists, and the
 * account session is checked again before rows or the database are settled. Rows on the page
 * change only while their own peer is open.
 */
#include "features/messages/presentation/controller/dm_attachment_sender.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/chat_image_processing.h"
#include "features/messages/data/dm_hub_link.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/open_thread_rows.h"
#include "l10n/keys/msg.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const AppLocalizations& attachTexts() { return AppLocalizationScope::instance().current(); }

const QString kTooLarge = QStringLiteral("File too large — max 10 MB");
const QString kNotConnected = QStringLiteral("Not connected to messaging server");

// An unreadable file and an empty one both give empty bytes.
QCoro::Task<QByteArray> readFile(QString path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) co_return QByteArray();
  co_return file.readAll();
}

// Drops the result so that the task fits fireAndForget(). Exceptions still pass through.
QCoro::Task<> sendQuietly(QCoro::Task<bool> send) { (void)co_await std::move(send); }

}  // namespace

DmAttachmentSender::DmAttachmentSender(QString userId, QObject* parent) : QObject(parent), m_userId(std::move(userId)) {
  // When the account's session ends, running uploads are cancelled and the borrowed rows are let
  // go, so late results find no page to write to.
  if (AccountSession* session = m_session.get())
    QObject::connect(session, &QObject::destroyed, this, [this] {
      for (const auto& token : std::as_const(m_tokens)) token->cancel();
      m_rows = nullptr;
      m_peer.reset();
    });
}

DmAttachmentSender::~DmAttachmentSender() {
  // Nobody is left to show the outcome.
  for (const auto& token : std::as_const(m_tokens)) token->cancel();
}

void DmAttachmentSender::setPorts(Ports ports) { m_ports = std::move(ports); }

void DmAttachmentSender::show(const QString& text) const {
  if (m_ports.showMessage)
    m_ports.showMessage(text);
  else
    MessageService::show(text);
}

void DmAttachmentSender::openConversation(const QString& peerUserId, OpenThreadRows* rows) {
  // m_rows is borrowed, not owned, and is set only together with m_peer. An empty peer id closes
  // the conversation.
  m_peer = peerUserId.isEmpty() ? std::nullopt : std::optional<QString>(peerUserId);
  m_rows = m_peer ? rows : nullptr;
}

void DmAttachmentSender::closeConversation() {
  m_peer.reset();
  m_rows = nullptr;
}

QString DmAttachmentSender::mimeTypeFor(const QString& fileName, const QString& path,
                                        const std::optional<QString>& mimeOverride) {
  if (mimeOverride && !mimeOverride->isEmpty()) return *mimeOverride;
  const QMimeDatabase db;
  // Only the names are examined, not the content. A display name without a known extension falls
  // through to the path, so "scan" stored at "/tmp/scan.pdf" gives the PDF type.
  for (const QString& name : {fileName, path}) {
    if (name.isEmpty()) continue;
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault()) return type.name();
  }
  return QStringLiteral("application/octet-stream");
}

QString DmAttachmentSender::summary(ChatAttachmentKind kind, const QString& fileName) {
  switch (kind) {
    case ChatAttachmentKind::image: return attachTexts().text(tx::msgPreviewPhoto);
    case ChatAttachmentKind::video: return attachTexts().text(tx::msgPreviewVideo);
    case ChatAttachmentKind::audio: return attachTexts().text(tx::msgPreviewAudio);
    case ChatAttachmentKind::file: break;
  }
  // A file named "report.pdf" gives "📎 report.pdf"; without a name the generic word follows the
  // clip.
  return QStringLiteral("📎 ") + (fileName.isEmpty() ? attachTexts().text(tx::msgPreviewFileGeneric) : fileName);
}

QString DmAttachmentSender::nextLocalId() {
  // Ids stay unique when rows are made within one millisecond or the clock steps back: two calls
  // at 1000 give 1000 and 1001.
  m_lastLocalMs = std::max(Clock::instance().nowMsSinceEpoch(), m_lastLocalMs + 1);
  return QStringLiteral("attach-") + QString::number(m_lastLocalMs);
}

// Edits a copy of the row and puts it back. It does nothing when another conversation is open or
// the row is gone, and then stores nothing either. `persist` is false for states that belong on
// the page only, such as progress.
void DmAttachmentSender::changeRow(const QString& peer, const QString& localId,
                                   const std::function<void(QVariantMap&)>& change, bool persist) {
  if (!m_rows || m_peer != peer) return;
  std::optional<QVariantMap> row = m_rows->find(localId);
  if (!row) return;
  change(*row);
  m_rows->replace(localId, *row);
  if (persist) fireAndForget(dmPersistMessageLocally(m_userId, *row), QStringLiteral("dm_attach.persist"));
}

QCoro::Task<> DmAttachmentSender::sendRequest(MediaSendRequest request) {
  const QPointer<DmAttachmentSender> self(this);
  // Fixed now: a conversation opened meanwhile never gets these files.
  if (!m_peer || request.items.isEmpty()) co_return;
  const QString peer = *m_peer;
  const auto images = std::count_if(request.items.begin(), request.items.end(),
                                    [](const MediaSendItem& i) { return i.kind == ChatAttachmentKind::image; });
  std::optional<QString> albumId;
  // One album id serves all images of the request. Two images and a PDF give both images the same
  // id and the PDF none; a single image gets no album.
  if (images >= 2) albumId = QStringLiteral("album-") + QString::number(Clock::instance().nowUtc().toMSecsSinceEpoch() * 1000);
  for (qsizetype i = 0; i < request.items.size(); ++i) {
    // Checked for every item, as the sender or the account may have gone while the previous one
    // was uploading.
    if (!self || !m_session) co_return;
    const MediaSendItem& picked = request.items.at(i);
    Item item;
    item.path = picked.path;
    item.fileName = picked.displayName;
    item.kind = picked.kind;
    // For three items the first two get an empty caption and the item at index 2 gets the text.
    item.caption = i == request.items.size() - 1 ? request.caption : QString();
    if (picked.kind == ChatAttachmentKind::image) {
      item.albumId = albumId;
      const QByteArray bytes = co_await readFile(picked.path);
      if (!self) co_return;
      PrepareImageJob job;
      job.bytes = bytes;
      job.quality = request.quality;
      job.mimeType = mimeTypeFor(picked.displayName, QString(), std::nullopt);
      // The item is known to be an image, so a name that tells no type is prepared as JPEG rather
      // than as unknown data.
      if (job.mimeType == QLatin1String("application/octet-stream")) job.mimeType = QStringLiteral("image/jpeg");
      const PreparedImage prepared = co_await prepareImageInBackground(job);
      if (!self) co_return;
      // Without a prepared image, item.bytes stays unset, and uploadAndSend() takes size and type
      // from the original file.
      if (prepared.image) {
        item.bytes = prepared.image->bytes;
        item.width = prepared.image->width;
        item.height = prepared.image->height;
        item.mimeOverride = prepared.image->mimeType;
      }
      item.thumbnailDataUri = prepared.thumbnailDataUri;
    }
    (void)co_await uploadAndSend(peer, std::move(item));
  }
}

// Shows and stores the pending row first, then uploads, then tells the hub. Parameters are taken
// by value because they must outlive the awaits. A cancelled upload returns true, as only a
// failure counts as false.
QCoro::Task<bool> DmAttachmentSender::uploadAndSend(QString peer, Item item) {
  const QPointer<DmAttachmentSender> self(this);
  if (peer.isEmpty() || !m_session) co_return false;
  const QString mime = mimeTypeFor(item.fileName, item.path, item.mimeOverride);
  ChatAttachmentKind kind = item.kind;
  // A plain "file" is looked at again by name and type, so a picture picked as a document can
  // still be treated as an image. A kind the caller chose is kept.
  if (kind == ChatAttachmentKind::file) kind = inferChatAttachmentKind(item.fileName, mime);
  const qint64 size = item.bytes ? item.bytes->size() : QFileInfo(item.path).size();
  // Refused before any row or token exists, so nothing has to be undone. Prepared bytes count
  // instead of the file's size, so a large photo may pass once it has been reduced.
  if (size > AttachmentUploadService::maxBytes) {
    show(kTooLarge);
    co_return false;
  }

  ChatAttachment pending;
  pending.fileName = item.fileName;
  pending.mimeType = mime;
  pending.sizeBytes = size;
  pending.kind = kind;
  pending.width = item.width;
  pending.height = item.height;
  if (!item.path.isEmpty()) pending.localPath = item.path;
  if (item.thumbnailDataUri && !item.thumbnailDataUri->isEmpty()) pending.thumbnailUrl = item.thumbnailDataUri;
  pending.albumId = item.albumId;
  pending.attachmentType = item.attachmentType ? item.attachmentType : std::optional(chatAttachmentKindName(kind));
  const QString localId = nextLocalId();
  QVariantMap row{{QStringLiteral("localId"), localId},
                  {QStringLiteral("from"), m_userId},
                  {QStringLiteral("to"), peer},
                  {QStringLiteral("body"), item.caption},
                  {QStringLiteral("timestamp"), Clock::instance().nowUtc().toLocalTime().toString(Qt::ISODateWithMs)},
                  {QStringLiteral("isDelivered"), false},
                  {QStringLiteral("isRead"), false},
                  {QStringLiteral("sendStatus"), QStringLiteral("sending")},
                  {QStringLiteral("uploadProgress"), 0.0}};
  MessageRow::setKind(row, MessageKind::attachment);
  MessageRow::setAttachment(row, pending.toMap());
  // The row is shown only if its peer is still open, but stored in either case.
  if (m_rows && m_peer == peer) m_rows->add(row);
  fireAndForget(dmPersistMessageLocally(m_userId, row), QStringLiteral("dm_attach.persist"));
  emit conversationTouched(peer, summary(kind, item.fileName), Clock::instance().nowUtc());

  // The map lets cancel() reach the upload and isUploading() see it; the upload holds the same
  // token.
  auto token = std::make_shared<AttachmentUploadCancelToken>();
  m_tokens.insert(localId, token);
  // Shared, so that every copy of the progress function compares with the same last value.
  auto lastShown = std::make_shared<double>(0.0);
  AttachmentUpload up;
  up.localPath = item.path;
  up.fileName = item.fileName;
  up.kind = kind;
  up.mimeType = mime;
  up.peerUserId = peer;
  up.bytes = item.bytes;
  up.width = item.width;
  up.height = item.height;
  up.thumbnailDataUri = item.thumbnailDataUri;
  up.cancelToken = token;
  up.onProgress = [self, peer, localId, lastShown](double fraction) {
    // After 0.50 was shown, 0.51 is skipped and 0.53 is shown, which spares the page a repaint for
    // every small block. A value of 1.0 always passes, so the end is never left out.
    if (!self || (fraction < *lastShown + progressStep && fraction < 1.0)) return;
    *lastShown = fraction;
    self->changeRow(peer, localId, [fraction](QVariantMap& r) { r.insert(QStringLiteral("uploadProgress"), fraction); },
                    false);
  };

  enum class Outcome { sent, cancelled, failed };
  Outcome outcome = Outcome::failed;
  QString error;
  QVariantMap uploadedMap;
  try {
    ChatAttachment sent;
    if (m_ports.upload)
      sent = co_await m_ports.upload(std::move(up));
    else
      sent = co_await AttachmentUploadService::upload(std::move(up));
    if (!self) co_return false;
    // An upload may return normally although cancel() was called meanwhile. Throwing here keeps
    // such a file from being announced to the peer.
    if (token->isCancelled()) throw AttachmentUploadCancelled();
    // The item's album and type win over what the upload returned. They are set before both the
    // row's map and the wire form are made from `sent`.
    if (item.albumId && !item.albumId->isEmpty()) sent.albumId = item.albumId;
    if (item.attachmentType && !item.attachmentType->isEmpty()) sent.attachmentType = item.attachmentType;
    uploadedMap = sent.toMap();
    const bool connected = co_await dmEnsureHubConnected();
    if (!self) co_return false;
    // A missing connection takes the same way as a failed upload: the row turns to "failed" and
    // the text reaches the user.
    if (!connected) throw AttachmentUploadException(kNotConnected);
    // The wire form: the file's address, never where it lies on this computer.
    co_await DMSSignalRService::instance().sendAttachment(peer, sent.toWireJson(), item.caption);
    outcome = Outcome::sent;
  } catch (const AttachmentUploadCancelled&) {
    outcome = Outcome::cancelled;
  } catch (const AttachmentUploadException& e) {
    error = e.message();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self) co_return false;
  // The attempt is over whatever its outcome, so isUploading() turns false before the row changes.
  m_tokens.remove(localId);
  if (!m_session) co_return false;
  switch (outcome) {
    case Outcome::sent:
      changeRow(peer, localId, [&uploadedMap](QVariantMap& r) {
        MessageRow::setAttachment(r, uploadedMap);
        r.insert(QStringLiteral("sendStatus"), QStringLiteral("sent"));
        r.remove(QStringLiteral("uploadProgress"));
      }, true);
      break;
    case Outcome::cancelled:
      // A cancelled file disappears from the page and from the database, where it was stored when
      // the attempt began.
      if (m_rows && m_peer == peer) m_rows->remove(localId);
      fireAndForget(ChatLocalDb::removeMessageRow(m_userId, localId), QStringLiteral("dm_attach.cancel"));
      break;
    case Outcome::failed:
      changeRow(peer, localId, [](QVariantMap& r) {
        r.insert(QStringLiteral("sendStatus"), QStringLiteral("failed"));
        r.remove(QStringLiteral("uploadProgress"));
      }, false);
      show(attachTexts().text(tx::msgSendAttachmentFailed, error));
      break;
  }
  co_return outcome != Outcome::failed;
}

// Only sets the token. The row is removed by uploadAndSend() when the upload comes back, and a row
// without a running upload is left as it is.
void DmAttachmentSender::cancel(const QVariantMap& row) {
  const QString localId = DmRow::text(row.value(QStringLiteral("localId")));
  if (const auto token = m_tokens.value(localId)) token->cancel();
}

void DmAttachmentSender::retry(const QVariantMap& row) {
  if (!m_peer || !m_session) return;
  const auto attachment = MessageRow::attachment(row);
  // The attempt starts again from the file on disk, so a row whose file was moved or deleted can
  // only show a message.
  if (!attachment || !attachment->localPath || !QFileInfo::exists(*attachment->localPath)) {
    show(attachTexts().text(tx::msgCannotRetryFile));
    return;
  }
  // The key under which the row was added; a row without a localId is known by its id.
  QString key = DmRow::text(row.value(QStringLiteral("localId")));
  if (key.isEmpty()) key = DmRow::text(row.value(QStringLiteral("id")));
  // Repeats until no row answers to the key, so duplicates go as well. The loop relies on remove()
  // returning false once nothing is left.
  if (m_rows)
    while (m_rows->remove(key)) {
    }
  // The failed attempt's stored row would come back beside the new one.
  fireAndForget(ChatLocalDb::removeMessageRow(m_userId, key), QStringLiteral("dm_attach.unretry"));
  Item item;
  item.path = *attachment->localPath;
  item.fileName = attachment->fileName;
  item.kind = attachment->kind;
  item.caption = DmRow::text(row.value(QStringLiteral("body")));
  item.thumbnailDataUri = attachment->thumbnailUrl;
  item.width = attachment->width;
  item.height = attachment->height;
  item.albumId = attachment->albumId;
  // The new attempt makes a row with a fresh localId, which is why the old one had to go first.
  // The album id is kept, so a retried image rejoins its album.
  fireAndForget(sendQuietly(uploadAndSend(*m_peer, std::move(item))), QStringLiteral("dm_attach.retry"));
}
