// The device configuration endpoints of ApiClient.

#include "core/shared/services/api/api_client.h"

#include "core/runtime/clock.h"

#include <QDateTime>

QCoro::Task<> ApiClient::updateDeviceAutoUpdate(QString resource, QString deviceId, bool enabled, int hour,
                                                QString userId) {
  // offsetFromUtc is in whole seconds; division truncates toward zero.
  const int offsetMinutes = Clock::instance().nowUtc().toLocalTime().offsetFromUtc() / 60;
  OrderedJson body = OrderedJson::object();
  body["AutoUpdateEnabled"] = enabled;
  body["AutoUpdateHour"] = hour;
  body["TimeZoneOffsetMinutes"] = offsetMinutes;
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("deviceId"), deviceId}};
  options.body = ApiBody(body);
  const QString path = u'/' + encodePathSegment(resource) + QStringLiteral("/updateAutoUpdate");
  co_await request(path, std::move(options));
}
