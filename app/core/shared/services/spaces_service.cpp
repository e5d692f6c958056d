/*
 * Fetches the spaces list through ApiClient and narrows it to active tenant roots. The answer's
 * data goes through unwrap() and then parseTenantRoots(), which keep no state and can be called on
 * their own. Exceptions from the request or the parsing end as an error text in the result.
 */
#include "core/shared/services/spaces_service.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonArray>

#include <exception>

QCoro::Task<SpacesResult> SpacesService::fetchTenantRoots() {
  SpacesResult result;
  try {
    ApiRequestOptions options;
    options.allowRetry = false;
    options.autoHandleUnauthorized = false;
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/spaces"), std::move(options));
    if (answer.success) {
      result.ok = true;
      // An answer without a usable list still counts as ok: nullopt or a value that is not an
      // array becomes an empty list.
      result.spaces = parseTenantRoots(unwrap(answer.data));
    } else {
      result.error = answer.message.isEmpty() ? QStringLiteral("spaces request failed") : answer.message;
    }
  } catch (const ApiException& e) {
    result.error = e.message();
  } catch (const RateLimitedException& e) {
    result.error = e.message();
  } catch (const std::exception& e) {
    result.error = QString::fromUtf8(e.what());
  } catch (...) {
    // Any other failure still reaches the caller as a failed request.
    result.error = QStringLiteral("spaces request failed");
  }
  co_return result;
}

std::optional<QJsonValue> SpacesService::unwrap(const std::optional<QJsonObject>& data) {
  if (!data) return std::nullopt;
  // A key that is present wins even when its value is null, and later keys are then not tried.
  for (const char* key : {"value", "data", "spaces", "Spaces"}) {
    const auto it = data->constFind(QLatin1String(key));
    if (it != data->constEnd()) return *it;
  }
  return std::nullopt;
}

QList<UserSpace> SpacesService::parseTenantRoots(const std::optional<QJsonValue>& value) {
  QList<UserSpace> out;
  if (!value || !value->isArray()) return out;
  for (const auto& item : value->toArray()) {
    if (!item.isObject()) continue;
    const UserSpace space = UserSpace::fromJson(item.toObject());
    if (!space.id.isEmpty() && space.isActive && SpaceKinds::isTenantRootKind(space.kind) && space.isTenantRoot())
      out.append(space);
  }
  return out;
}
