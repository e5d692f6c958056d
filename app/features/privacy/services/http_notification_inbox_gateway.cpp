/*
 * Asks the server for the number of unread notifications, for one space or, without a space id,
 * with no such filter in the query.
 */
#include "features/privacy/services/http_notification_inbox_gateway.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

QCoro::Task<int> HttpNotificationInboxGateway::unreadCount(std::optional<QString> spaceId) {
  ApiRequestOptions options;
  if (spaceId && !spaceId->isEmpty()) options.query.append({QStringLiteral("spaceId"), *spaceId});
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/notification/inbox/unread-count"), options);
  // A response without data becomes an empty object, which has no count and so gives 0.
  const QJsonObject data = response.data.value_or(QJsonObject{});
  const auto count = JsonRead::optInteger(JsonRead::field(data, u"unreadCount"));
  co_return count ? static_cast<int>(*count) : 0;
}
