#pragma once

// How many notifications of the account (or of one of its spaces) are
// unread, for the app bar's bell. The notifications' module answers;
// without it, none are.

#include "core/di/layer_port.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class NotificationUnread {
public:
  virtual ~NotificationUnread() = default;
  virtual QCoro::Task<int> unreadCount(std::optional<QString> spaceId) = 0;

  static NotificationUnread& current();
};

class NoNotificationUnread final : public NotificationUnread {
public:
  QCoro::Task<int> unreadCount(std::optional<QString>) override { co_return 0; }
};

inline NotificationUnread& NotificationUnread::current() {
  return LayerPort<NotificationUnread>::current<NoNotificationUnread>();
}
