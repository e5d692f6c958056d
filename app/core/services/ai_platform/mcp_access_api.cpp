/*
 * Reads and changes the MCP grants through the REST client. The list calls fetch an array, turn
 * each object in it into a row through that type's fromJson() and drop rows without the ids needed
 * to address them. The set calls build a JSON body and send it through mcpPut(). No state is kept
 * between calls, and nothing here catches an exception, so a failed request ends the coroutine and
 * surfaces where the caller awaits it.
 */
#include "core/services/ai_platform/mcp_access_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>

#include <utility>

namespace {

// Any value that is not a JSON boolean gives the fallback, so the string "false" under a key with
// fallback true reads as true.
bool mcpFlag(const QJsonObject& json, QStringView key, bool fallback) {
  const QJsonValue v = JsonRead::field(json, key);
  return v.isBool() ? v.toBool() : fallback;
}

// Missing text becomes an empty string, which is what the list methods test to drop a row.
QString mcpText(const QJsonObject& json, QStringView key) { return JsonRead::optString(json, key).value_or(QString()); }

// The list under `key`, else under "value"; anything else is no rows.
QCoro::Task<QJsonArray> mcpList(QString path, QString key) {
  ApiRequestOptions options;
  // Grants can change at any time, so these lists are requested without the offline cache.
  options.cacheOffline = false;
  const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
  // An answer without data becomes an empty object and so an empty list, not an error.
  const QJsonObject data = answer.data.value_or(QJsonObject());
  QJsonValue list = JsonRead::field(data, key);
  if (!list.isArray()) list = data.value(QLatin1String("value"));
  // toArray() on a value that is not an array gives an empty array, so no further check is needed.
  co_return list.toArray();
}

// Takes its arguments by value because the coroutine may be suspended while the request runs, when
// a reference to the caller's temporaries could dangle. The answer is discarded.
QCoro::Task<> mcpPut(QString path, OrderedJson body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.body = ApiBody(body);
  co_await ApiClient::request(path, std::move(options));
}

}  // namespace

// Does not reject a row without an id; eligibleDevices() does that. Write access needs an explicit
// true, and ownerUserId stays unset when absent instead of becoming empty text.
EligibleDevice EligibleDevice::fromJson(const QJsonObject& json) {
  EligibleDevice d;
  d.deviceId = JsonRead::optString(json, u"deviceId").value_or(QString());
  const QJsonValue write = JsonRead::field(json, u"canWrite");
  d.canWrite = write.isBool() && write.toBool();
  d.source = JsonRead::optString(json, u"source").value_or(QStringLiteral("own"));
  d.ownerUserId = JsonRead::optString(json, u"ownerUserId");
  return d;
}

ResourceAccess ResourceAccess::fromJson(const QJsonObject& json) {
  ResourceAccess r;
  r.resource = mcpText(json, u"resource");
  r.label = mcpText(json, u"label");
  r.description = mcpText(json, u"description");
  r.supportsWrite = mcpFlag(json, u"supportsWrite", false);
  // The fallbacks differ on purpose of meaning: a row without switches reads as enabled but not
  // writable.
  r.enabled = mcpFlag(json, u"enabled", true);
  r.canWrite = mcpFlag(json, u"canWrite", false);
  return r;
}

// Both switches fall back to false, so a share whose flags are missing shows as having no MCP
// access.
ShareMcpRow ShareMcpRow::fromJson(const QJsonObject& json) {
  ShareMcpRow r;
  r.sharedUserId = mcpText(json, u"sharedUserId");
  r.sharedEmail = mcpText(json, u"sharedEmail");
  r.deviceId = mcpText(json, u"deviceId");
  r.mcpEnabled = mcpFlag(json, u"mcpEnabled", false);
  r.mcpCanWrite = mcpFlag(json, u"mcpCanWrite", false);
  return r;
}

OwnedDevice OwnedDevice::fromJson(const QJsonObject& json) {
  OwnedDevice d;
  d.id = mcpText(json, u"id");
  d.name = mcpText(json, u"name");
  // Filled in after the id is read, so a nameless device with id "d1" is shown as "d1". A row
  // lacking both is dropped by myDevices().
  if (d.name.isEmpty()) d.name = d.id;
  d.type = JsonRead::optString(json, u"type").value_or(QStringLiteral("device"));
  return d;
}

// Follows the same steps as mcpList() with its own request: the list under "devices", else under
// "value", else no rows.
QCoro::Task<QList<EligibleDevice>> McpAccessApi::eligibleDevices() {
  ApiRequestOptions options;
  options.cacheOffline = false;
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/mcp-access/eligible-devices"), std::move(options));
  const QJsonObject data = answer.data.value_or(QJsonObject());
  QJsonValue list = data.value(QLatin1String("devices"));
  if (!list.isArray()) list = data.value(QLatin1String("value"));
  QList<EligibleDevice> out;
  for (const auto& v : list.toArray()) {
    if (!v.isObject()) continue;
    EligibleDevice d = EligibleDevice::fromJson(v.toObject());
    if (!d.deviceId.isEmpty()) out.append(d);
  }
  co_return out;
}

QCoro::Task<QList<ResourceAccess>> McpAccessApi::resources() {
  const QJsonArray rows = co_await mcpList(QStringLiteral("/mcp-access/resources"), QStringLiteral("resources"));
  QList<ResourceAccess> out;
  for (const auto& v : rows) {
    if (!v.isObject()) continue;
    ResourceAccess r = ResourceAccess::fromJson(v.toObject());
    // The resource key is what setResourceMcp() sends back, so a row without it could not be
    // changed.
    if (!r.resource.isEmpty()) out.append(r);
  }
  co_return out;
}

QCoro::Task<QList<ShareMcpRow>> McpAccessApi::myShares() {
  const QJsonArray rows = co_await mcpList(QStringLiteral("/mcp-access/my-shares"), QStringLiteral("shares"));
  QList<ShareMcpRow> out;
  for (const auto& v : rows) {
    if (!v.isObject()) continue;
    ShareMcpRow r = ShareMcpRow::fromJson(v.toObject());
    // Both ids are required because setShareMcp() addresses a share by the pair; one device shared
    // with two users gives two rows.
    if (!r.deviceId.isEmpty() && !r.sharedUserId.isEmpty()) out.append(r);
  }
  co_return out;
}

QCoro::Task<QList<OwnedDevice>> McpAccessApi::myDevices() {
  const QJsonArray rows = co_await mcpList(QStringLiteral("/shareabledevices/my-devices"), QStringLiteral("devices"));
  QList<OwnedDevice> out;
  for (const auto& v : rows) {
    if (!v.isObject()) continue;
    OwnedDevice d = OwnedDevice::fromJson(v.toObject());
    if (!d.id.isEmpty()) out.append(d);
  }
  co_return out;
}

// Both switches go out in each request, so a caller that changes one must also pass the current
// value of the other. The same holds for the two setters below.
QCoro::Task<> McpAccessApi::setOwnMcp(QString deviceId, bool enabled, bool canWrite) {
  OrderedJson body = OrderedJson::object();
  body["deviceId"] = OrderedJsonIo::fromQString(deviceId);
  body["enabled"] = enabled;
  body["canWrite"] = canWrite;
  co_await mcpPut(QStringLiteral("/mcp-access/own"), std::move(body));
}

// The two ids are both plain strings in a row, so swapping them compiles without complaint: the
// user comes first, then the device.
QCoro::Task<> McpAccessApi::setShareMcp(QString sharedUserId, QString deviceId, bool enabled, bool canWrite) {
  OrderedJson body = OrderedJson::object();
  body["sharedUserId"] = OrderedJsonIo::fromQString(sharedUserId);
  body["deviceId"] = OrderedJsonIo::fromQString(deviceId);
  body["enabled"] = enabled;
  body["canWrite"] = canWrite;
  co_await mcpPut(QStringLiteral("/mcp-access/share"), std::move(body));
}

QCoro::Task<> McpAccessApi::setResourceMcp(QString resource, bool enabled, bool canWrite) {
  OrderedJson body = OrderedJson::object();
  body["resource"] = OrderedJsonIo::fromQString(resource);
  body["enabled"] = enabled;
  body["canWrite"] = canWrite;
  // The body is moved into the helper and must not be used after this line.
  co_await mcpPut(QStringLiteral("/mcp-access/resource"), std::move(body));
}
