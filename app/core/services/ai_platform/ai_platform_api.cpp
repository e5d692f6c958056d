/*
 * Builds the platform requests, awaits them through the REST client and turns the JSON answers
 * into records. The chat turn, the plain selection read and both saves let exceptions through,
 * while the remaining reads catch them and answer with an empty record or list. An answer without
 * data is read as an empty object, so the parsers fall back to their defaults. No state is shared
 * between calls; getUsageWindows alone has two reads under way at once.
 */
#include "core/services/ai_platform/ai_platform_api.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_json_read.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_json_post.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>

#include <utility>

namespace {

QJsonObject platformData(const ApiResponse& response) { return response.data.value_or(QJsonObject()); }

ApiRequestOptions platformPut(OrderedJson body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.body = ApiBody(body);
  return options;
}


// Only the provider is required. An object holding just a providerId becomes a hop with source
// "managed", an empty model and no account; one without a provider, or a value that is no object,
// gives no hop and the callers skip it.
std::optional<PriorityHop> platformHopFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QString provider = AiJsonRead::text(o, {u"providerId", u"ProviderId"});
  if (provider.isEmpty()) return std::nullopt;
  PriorityHop hop;
  hop.providerId = provider;
  hop.source = AiJsonRead::text(o, {u"source", u"Source"});
  // Tested after the read, so a source sent as empty text becomes "managed" just as a missing one
  // does.
  if (hop.source.isEmpty()) hop.source = QStringLiteral("managed");
  hop.modelId = AiJsonRead::text(o, {u"modelId", u"ModelId"});  // a missing model reads as the empty text
  const QString account = AiJsonRead::text(o, {u"accountId", u"AccountId"});
  // Left unset rather than set to empty text, so an absent account and a blank one look the same
  // to readers of the hop.
  if (!account.isEmpty()) hop.accountId = account;
  return hop;
}

}  // namespace

OrderedJson AiPlatformApi::encodeAttachments(const QList<ComposerAttachment>& attachments) {
  OrderedJson out = OrderedJson::array();
  for (const ComposerAttachment& a : attachments) {
    OrderedJson o = OrderedJson::object();
    o["kind"] = a.isImage ? "image" : "file";
    if (a.mimeType && !a.mimeType->isEmpty()) o["mimeType"] = a.mimeType->toStdString();
    o["name"] = a.name.toStdString();
    o["sizeBytes"] = a.sizeBytes;
    // The size above is sent even when the bytes are not held; this key is then left out. Base64
    // writes four characters for every three bytes, so the body grows by about a third.
    if (a.bytes) o["dataBase64"] = a.bytes->toBase64().toStdString();
    out.push_back(std::move(o));
  }
  return out;
}

// The arguments are taken by value because the coroutine can outlive the caller's own variables
// while it is suspended. An absent request id or an empty attachment list leaves its key out of
// the body.
QCoro::Task<AiPlatformChatResult> AiPlatformApi::chat(QString message, QList<ComposerAttachment> attachments,
                                                      std::optional<QString> requestId) {
  OrderedJson body = OrderedJson::object();
  body["message"] = message.toStdString();
  if (requestId) body["requestId"] = requestId->toStdString();
  if (!attachments.isEmpty()) body["attachments"] = encodeAttachments(attachments);
  const ApiResponse response = co_await apiPostJson(QStringLiteral("/AiPlatform/chat"), std::move(body));
  co_return AiPlatformChatResult::fromJson(platformData(response));
}

QCoro::Task<AiPlatformSelection> AiPlatformApi::getSelection() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiSelection"));
  co_return AiPlatformSelection::fromJson(platformData(response));
}

// No path returns false: a failed request leaves as an exception, so callers must catch rather
// than test the result. The same holds for saveSelectionOrder.
QCoro::Task<bool> AiPlatformApi::saveSelection(AiPlatformSelection selection) {
  co_await ApiClient::request(QStringLiteral("/AiSelection"), platformPut(selection.toRequestBody()));
  co_return true;
}

QCoro::Task<bool> AiPlatformApi::saveSelectionOrder(QList<PriorityHop> hops, bool useDeviceControl) {
  co_await ApiClient::request(QStringLiteral("/AiSelection"), platformPut(buildSelectionRequestBody(hops, useDeviceControl)));
  co_return true;
}

QCoro::Task<AiSelectionDetail> AiPlatformApi::getSelectionDetail() {
  AiSelectionDetail detail;
  try {
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiSelection"));
    const QJsonObject data = platformData(response);
    // The active hop has to be appended before the chain, since its place in the list is all that
    // marks it. Entries that give no hop are skipped and repeats are kept.
    if (auto hop = platformHopFrom(AiJsonRead::first(data, {u"active", u"Active"}))) detail.hops.append(*hop);
    for (const QJsonValue& v : AiJsonRead::first(data, {u"chain", u"Chain"}).toArray())
      if (auto hop = platformHopFrom(v)) detail.hops.append(*hop);
    detail.useDeviceControl =
        AiSelectionRead::trueUnlessSaidOtherwise(AiSelectionRead::field(data, "useDeviceControl"));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_platform_api.get_selection_detail"));
    // Drops hops appended before the exception, so a failure never yields half a selection.
    detail = AiSelectionDetail{};
  }
  co_return detail;
}

// A failure is not reported here, and the caller cannot tell it from an answer that offers
// nothing.
QCoro::Task<AiSelectionAvailability> AiPlatformApi::getAvailable() {
  try {
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiSelection/available"));
    co_return AiSelectionAvailability::fromJson(platformData(response));
  } catch (const std::exception&) {
    co_return AiSelectionAvailability{};
  }
}

QCoro::Task<AiUsageWindows> AiPlatformApi::getUsageWindows() {
  // Both are out before either is awaited: the balance read is then the one
  // a page that opens with the windows asks for itself.
  QCoro::Task<std::optional<AiPlatformCredits>> balanceTask = AiPlatformCreditsApi::getCredits();
  AiUsageWindows windows;
  bool read = false;
  try {
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiPlatform/usage/windows"));
    // One local timestamp is stamped on all windows as the moment their remaining seconds were
    // true; later countdowns are measured from it.
    windows = AiUsageWindows::fromJson(platformData(response), Clock::instance().nowUtc().toLocalTime());
    read = true;
  } catch (const std::exception&) {
    // Left unread, the windows are answered empty below, once the balance
    // read that is already out has ended rather than left running unawaited.
  }
  // C++ does not allow co_await in a catch handler, so the flag carries the failure out to this
  // point. The balance read never throws and needs no try of its own.
  const std::optional<AiPlatformCredits> balance = co_await std::move(balanceTask);
  if (!read) co_return AiUsageWindows{};
  // The separately read balance replaces the one parsed with the windows; if that read found none,
  // the parsed one stays.
  if (balance) windows.balance = *balance;
  co_return windows;
}

QCoro::Task<QList<AiPlanTier>> AiPlatformApi::getPlans(QString audience) {
  QList<AiPlanTier> out;
  try {
    ApiRequestOptions options;
    options.query = {{QStringLiteral("audience"), audience}};
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Plans"), std::move(options));
    // The list sits under "value"; anything but an array there reads as no plans, and entries that
    // are no objects are skipped.
    for (const QJsonValue& v : AiJsonRead::first(platformData(response), {u"value", u"Value"}).toArray())
      if (v.isObject()) out.append(AiPlanTier::fromJson(v.toObject()));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_platform_api.get_plans"));
    // Keeps the result all or nothing if parsing throws after some tiers were appended.
    out.clear();
  }
  co_return out;
}

QCoro::Task<QList<AiNodePresence>> AiPlatformApi::getNodePresence() {
  try {
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiPlatform/nodes/presence"));
    co_return AiNodePresence::listFrom(AiJsonRead::first(platformData(response), {u"value", u"Value"}));
  } catch (const std::exception&) {
    co_return QList<AiNodePresence>{};
  }
}

std::unique_ptr<AiChatStream> AiPlatformApi::chatStreamDetailed(QString message, QList<ComposerAttachment> attachments) {
  return std::make_unique<AiChatStream>(std::move(message), std::move(attachments));
}
