#pragma once

// What the inbox controller asks the server. Every operation throws
// InboxFailure, and only that, when it fails.

#include "features/notifications/data/inbox_models.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class NotificationInboxGateway {
public:
  virtual ~NotificationInboxGateway() = default;
  // One page of 100, newest first; `before` is the cursor for older pages.
  virtual QCoro::Task<InboxPage> list(std::optional<QString> category, std::optional<QString> spaceId, bool unreadOnly,
                                      std::optional<QDateTime> before) = 0;
  // Whether the server changed the flag.
  virtual QCoro::Task<bool> markRead(QString id) = 0;
  // How many it changed.
  virtual QCoro::Task<int> markAllRead(std::optional<QString> spaceId) = 0;
  virtual QCoro::Task<int> unreadCount(std::optional<QString> spaceId) = 0;
  virtual QCoro::Task<InboxSettings> settings() = 0;
  // The server's settings after the change.
  virtual QCoro::Task<InboxSettings> setSettings(QSet<QString> muted) = 0;
};
