#include "core/services/location/location_share_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>

LocationSharingState LocationSharingState::fromJson(const QJsonObject& json) {
  LocationSharingState state;
  state.enabled = JsonRead::boolean(json, u"sharingEnabled", JsonRead::boolean(json, u"enabled", false));
  state.precision = JsonRead::string(json, u"precision", state.precision);
  state.defaultExpiryHours = static_cast<int>(JsonRead::integer(json, u"defaultExpiryHours", 0));
  const QJsonArray grants = JsonRead::has(json, u"grants") ? JsonRead::list(json, u"grants") : JsonRead::list(json, u"consumers");
  for (const QJsonValue& grant : grants) {
    const QJsonObject g = JsonRead::object(grant);
    LocationSharingConsumer consumer;
    consumer.userId = JsonRead::string(g, u"consumerUserId", JsonRead::string(g, u"userId"));
    consumer.displayName = JsonRead::string(g, u"displayName");
    if (!consumer.userId.isEmpty()) state.consumers.append(consumer);
  }
  return state;
}

QCoro::Task<LocationSharingState> LocationShareApi::getState() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/UserLocation/share"));
  co_return LocationSharingState::fromJson(response.data.value_or(QJsonObject()));
}
