#pragma once

// Sends recorded notes into the open direct conversation. A voice note goes
// inline over the hub as Base64 text under a "voice-" id; it never waits in
// the outbox, so without a hub it fails at once and is retried by hand with
// the same id and audio. A round video note goes as a video attachment. The
// recorded file is deleted once its bytes are taken or its upload has ended.
//
// Belongs to the screen; works for the account it was made in.

#include "core/app_root/account_session.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DmAttachmentSender;
class OpenThreadRows;

class DmVoiceSender : public QObject {
  Q_OBJECT
public:
  explicit DmVoiceSender(QString userId, DmAttachmentSender& attachments, QObject* parent = nullptr);
  ~DmVoiceSender() override;
  void setShowMessage(std::function<void(const QString&)> show) { m_show = std::move(show); }

  void openConversation(const QString& peerUserId, OpenThreadRows* rows);
  void closeConversation();

  // "voice-", epoch milliseconds, "-" and a sequence number.
  QString nextLocalId();
  // The take at `path` to the open peer, answering `reply` (a reference or null).
  QCoro::Task<> sendVoiceNote(QString path, QVariant reply);
  void retry(const QVariantMap& row);
  QCoro::Task<> sendVideoNote(QString path);

private:
  QCoro::Task<> sendVoice(QString localId, QString peer, QString audio, QString replyId);
  void setStatus(const QString& peer, const QString& localId, const QString& status);
  void show(const QString& text) const;

  QString m_userId;
  SessionGuard m_session;
  DmAttachmentSender& m_attachments;
  std::function<void(const QString&)> m_show;
  std::optional<QString> m_peer;
  OpenThreadRows* m_rows = nullptr;
  int m_seq = 0;
};
