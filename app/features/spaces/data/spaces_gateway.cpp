/*
 * Creates an org space over REST and turns the failures of the request into a SpacesFailure, so
 * callers have one type to catch for them.
 */
#include "features/spaces/data/spaces_gateway.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/ordered_json.h"

#include <exception>

QJsonObject HttpSpacesGateway::objectOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  // The order matters: an object under "value" wins over one under "data". A key holding text or a
  // number is passed over, so {"value": "x", "id": "7"} comes back whole.
  for (const char* key : {"value", "data"}) {
    const QJsonValue v = data->value(QLatin1String(key));
    if (v.isObject()) return v.toObject();
  }
  return *data;
}

QCoro::Task<UserSpace> HttpSpacesGateway::createOrg(QString name) {
  OrderedJson body = OrderedJson::object();
  body["name"] = name.toStdString();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(body);
  const QString path = QStringLiteral("/spaces/org");
  std::optional<SpacesFailure> failure;
  try {
    const ApiResponse response = co_await ApiClient::request(path, std::move(options));
    const UserSpace space = UserSpace::fromJson(objectOf(response.data));
    // An answer without an id counts as a failure even though the request itself succeeded.
    if (!space.id.isEmpty()) co_return space;
    failure = SpacesFailure{QStringLiteral("The server did not return the new company."), 200, std::nullopt};
  } catch (const ApiException& e) {
    failure = SpacesFailure{e.message(), e.status(), e.code()};
  } catch (const RateLimitedException& e) {
    failure = SpacesFailure{e.toString(), std::nullopt, std::nullopt};
  } catch (const std::exception& e) {
    failure = SpacesFailure{QString::fromUtf8(e.what()), std::nullopt, std::nullopt};
  }
  // Getting here means that no space was returned and that one of the branches above filled
  // `failure`.
  throw *failure;
}
