#pragma once

// The backend's stars of the signed-in user: star and unstar one message by
// its server id, and the list of every star with a copy of its message.
// Failures are the REST client's exceptions.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class QJsonObject;

struct StarredMessageContent {
  QString id, from, to;
  std::optional<QString> text;
  QString kind = QStringLiteral("text");
  QString createdDate;  // the server's text, not parsed
  bool isDeleted = false;
  std::optional<QString> attachmentUrl, attachmentType, attachmentFileName;

  static StarredMessageContent fromJson(const QJsonObject& json);
  // The message as a direct-message row, as the starred list shows it.
  QVariantMap toSnapshot() const;
};

struct StarredMessage {
  QString messageId;  // never empty
  QString otherUserId;
  std::optional<StarredMessageContent> message;

  // None for an entry without a message id.
  static std::optional<StarredMessage> fromJson(const QJsonObject& json);
};

class StarredMessagesApi {
public:
  // POST "/message/star"; false without a request for a blank id.
  static QCoro::Task<bool> star(QString messageId);
  // DELETE "/message/star"?messageId=; false without a request for a blank id.
  static QCoro::Task<bool> unstar(QString messageId);
  // GET "/messages/starred"; none when the answer does not report success.
  static QCoro::Task<std::optional<QList<StarredMessage>>> list();
};
