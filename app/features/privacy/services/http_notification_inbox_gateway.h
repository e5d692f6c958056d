#pragma once

// The server's notification inbox, as far as the app bar's bell needs it.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class HttpNotificationInboxGateway {
public:
  // GET "/notification/inbox/unread-count" (with spaceId only when given and
  // not empty). A number, or a numeric text; anything else counts 0. Request
  // failures reach the caller.
  static QCoro::Task<int> unreadCount(std::optional<QString> spaceId = std::nullopt);
};
