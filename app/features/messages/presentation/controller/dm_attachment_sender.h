#pragma once

// Sends picked files into the open direct conversation: each one gets its
// "attach-" row at once, is uploaded with its progress shown, and goes to
// the peer over the hub as the attachment's wire form (which carries no
// local path). Several images share an album; the caption goes with the
// last item; the recipient is the conversation open when the request
// started, whatever is opened meanwhile. Uploads can be cancelled (the row
// goes) and failed ones retried from the file.
//
// Belongs to the screen; works for the account it was made in.

#include "core/app_root/account_session.h"
#include "features/messages/data/attachment_upload_service.h"
#include "features/messages/data/media_send_request.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class OpenThreadRows;

class DmAttachmentSender : public QObject {
  Q_OBJECT
public:
  static constexpr double progressStep = 0.02;

  struct Ports {
    std::function<void(const QString& text)> showMessage;  // the app's snack bar
    std::function<QCoro::Task<ChatAttachment>(AttachmentUpload upload)> upload;
  };

  struct Item {
    QString path;
    QString fileName;
    ChatAttachmentKind kind = ChatAttachmentKind::file;
    QString caption;
    std::optional<QByteArray> bytes;
    std::optional<QString> thumbnailDataUri;
    std::optional<int> width, height;
    std::optional<QString> mimeOverride;
    std::optional<QString> albumId;
    std::optional<QString> attachmentType;
  };

  explicit DmAttachmentSender(QString userId, QObject* parent = nullptr);
  ~DmAttachmentSender() override;
  void setPorts(Ports ports);

  void openConversation(const QString& peerUserId, OpenThreadRows* rows);
  void closeConversation();

  // The items one after the other, to the peer open now.
  QCoro::Task<> sendRequest(MediaSendRequest request);
  // One file to `peerUserId`; completes when the attempt has ended, false
  // when it failed (the row offers a retry from the file).
  QCoro::Task<bool> uploadAndSend(QString peerUserId, Item item);
  void cancel(const QVariantMap& row);
  void retry(const QVariantMap& row);
  bool isUploading(const QString& localId) const { return m_tokens.contains(localId); }

  // The override, else by the name, else by the path, else "application/octet-stream".
  static QString mimeTypeFor(const QString& fileName, const QString& path, const std::optional<QString>& mimeOverride);
  static QString summary(ChatAttachmentKind kind, const QString& fileName);

Q_SIGNALS:
  void conversationTouched(const QString& peerUserId, const QString& lastMessage, const QDateTime& at);

private:
  void changeRow(const QString& peer, const QString& localId, const std::function<void(QVariantMap&)>& change,
                 bool persist);
  void show(const QString& text) const;
  QString nextLocalId();

  QString m_userId;
  SessionGuard m_session;
  Ports m_ports;
  std::optional<QString> m_peer;
  OpenThreadRows* m_rows = nullptr;
  QHash<QString, std::shared_ptr<AttachmentUploadCancelToken>> m_tokens;
  qint64 m_lastLocalMs = 0;
};
