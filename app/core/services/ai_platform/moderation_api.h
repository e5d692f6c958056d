#pragma once

// The backend's moderation calls: the users the signed-in user blocked,
// blocking and unblocking a user and reporting a user or a piece of content.
// The list raises the REST client's ApiException; block, unblock and report
// answer false on any failure and never raise, so the confirmation dialog
// and the report sheet can show their failure texts. A user id that names
// nobody (empty, "." or "..") is a failure that sends nothing.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct BlockedUser {
  QString userId;
  QString name;
  QString email;
  QString pictureUrl;

  // The trimmed name, else the trimmed e-mail; empty when there is neither
  // (the account's id is no name to show).
  QString label() const;
};

class ModerationApi {
public:
  // GET "/Report/blocked": the list under "value", else "items"; an element
  // that is not a map is a bare user id; rows without an id are left out.
  static QCoro::Task<QList<BlockedUser>> blocked();
  // POST "/Report/block" {"userId"}.
  static QCoro::Task<bool> block(QString userId);
  // POST "/Report/unblock" {"userId"}; when that fails, DELETE
  // "/Report/block/<id>", whose outcome is the answer.
  static QCoro::Task<bool> unblock(QString userId);
  // POST "/Report"; "targetId" only when given, "details" and "reportedText"
  // only when not empty.
  static QCoro::Task<bool> report(QString details, QString reason, QString reportedText,
                                  std::optional<QString> targetId, QString targetType);
};
