#pragma once

// The inbox over the REST client: "/notification/inbox" and its sub-paths.
// Stateless; one shared instance serves the inbox screen and the app bar's
// bell. Every failure of a call, whatever the client threw, leaves as an
// InboxFailure with the status and code the client reported.

#include "features/notifications/data/notification_inbox_gateway.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonObject>

class HttpNotificationInboxGateway final : public NotificationInboxGateway {
public:
  static HttpNotificationInboxGateway& shared();

  QCoro::Task<InboxPage> list(std::optional<QString> category, std::optional<QString> spaceId, bool unreadOnly,
                              std::optional<QDateTime> before) override;
  QCoro::Task<bool> markRead(QString id) override;
  QCoro::Task<int> markAllRead(std::optional<QString> spaceId) override;
  QCoro::Task<int> unreadCount(std::optional<QString> spaceId) override;
  QCoro::Task<InboxSettings> settings() override;
  QCoro::Task<InboxSettings> setSettings(QSet<QString> muted) override;

  // The answer's payload: the data's "value", else its "data", when that is
  // an object; otherwise the data itself (empty without data).
  static QJsonObject objectOf(const std::optional<QJsonObject>& data);

private:
  static QCoro::Task<QJsonObject> call(QString path, ApiRequestOptions options);
};
