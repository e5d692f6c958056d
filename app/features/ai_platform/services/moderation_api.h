#pragma once

// The backend's moderation calls: blocking a user and reporting a user or a
// piece of content. Failures, an unsuccessful answer included, are raised
// as the REST client's ApiException.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct BlockedUser {
  QString userId;
  QString name;
  QString email;
  QString pictureUrl;
};

class ModerationApi {
public:
  // GET "/Report/blocked": the list under "value", else "items"; an element
  // that is not a map is a bare user id; rows without an id are left out.
  static QCoro::Task<QList<BlockedUser>> blocked();
  // POST "/Report/block" {"userId"}; the answer's success flag.
  static QCoro::Task<bool> block(QString userId);
  // POST "/Report"; "targetId" only when given, "details" and "reportedText"
  // only when not empty.
  static QCoro::Task<bool> report(QString details, QString reason, QString reportedText,
                                  std::optional<QString> targetId, QString targetType);
};
