/*
 * Talks to the connectors endpoints of the backend and runs the browser sign-in that some
 * connectors need. The fromJson readers turn answers into records, and the request methods report
 * a failure and return an empty list, none or false instead of throwing. Linking takes up to two
 * steps: link posts the connector, and when the result says authorize, its authorizationUrl is
 * what ConnectorOAuthLauncher::authorize opens. Both steps take the return scheme from
 * activePaymentReturnScheme(), so the address sent to the backend matches the one the browser
 * session waits for.
 */
#include "features/settings/data/connectors_api.h"

#include "core/config/app_config.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/settings.h"
#include "platform/oauth_browser_session.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <exception>
#include <utility>

namespace {

QString connectorText(const QJsonObject& json, QStringView key) {
  return JsonRead::optString(json, key).value_or(QString());
}

// Texts of a list, null elements as "", keeping only the non-empty ones.
QStringList connectorStrings(const QJsonValue& value) {
  QStringList out;
  if (!value.isArray()) return out;
  for (const QJsonValue& item : value.toArray()) {
    const QString text = JsonRead::optString(item).value_or(QString());
    if (!text.isEmpty()) out.append(text);
  }
  return out;
}

QCoro::Task<QJsonArray> connectorList(QString path) {
  try {
    ApiRequestOptions options;
    options.cacheOffline = false;
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    co_return ConnectorsApi::listOf(answer.data);
  } catch (...) {
    // Every failure reads as an empty list; the screen shows its empty state.
    AppErrors::reportCaught(QStringLiteral("connectors.list"));
    co_return QJsonArray();
  }
}

}  // namespace

// An auth kind without a translation is shown as the backend sent it.
QString ConnectorCatalogItem::localizedAuthLabel(const AppLocalizations& t) const {
  if (authKind == u"oauth2") return t.text(tx::aiConnectorAuthOauth);
  if (authKind == u"apikey") return t.text(tx::settingsAiApiKeyLabel);
  if (authKind == u"none") return t.text(tx::aiConnectorAuthNone);
  return authKind;
}

ConnectorCatalogItem ConnectorCatalogItem::fromJson(const QJsonObject& json) {
  ConnectorCatalogItem item;
  item.id = connectorText(json, u"id");
  item.name = connectorText(json, u"name");
  const QString description = connectorText(json, u"description");
  if (!description.isEmpty()) item.description = description;
  // A catalog entry that does not state its auth kind counts as OAuth.
  item.authKind = JsonRead::optString(json, u"authKind").value_or(QStringLiteral("oauth2"));
  const QJsonValue always = JsonRead::field(json, u"alwaysAvailable");
  // Only a boolean true counts; a text "true" or a missing field reads as false.
  item.alwaysAvailable = always.isBool() && always.toBool();
  item.tools = connectorStrings(JsonRead::field(json, u"tools"));
  return item;
}

UserConnector UserConnector::fromJson(const QJsonObject& json) {
  UserConnector link;
  link.id = connectorText(json, u"id");
  link.connectorId = connectorText(json, u"connectorId");
  link.name = connectorText(json, u"name");
  link.status = connectorText(json, u"status");
  link.scopes = connectorStrings(JsonRead::field(json, u"scopes"));
  link.surfaces = connectorStrings(JsonRead::field(json, u"surfaces"));
  const QString linkedAt = connectorText(json, u"linkedAt");
  if (!linkedAt.isEmpty()) {
    // A text that does not parse as an ISO date leaves linkedAt unset, so the link itself is still
    // listed.
    const QDateTime at = QDateTime::fromString(linkedAt, Qt::ISODateWithMs);
    if (at.isValid()) link.linkedAt = at;
  }
  const QJsonValue enabled = JsonRead::field(json, u"enabled");
  // The default is the reverse of alwaysAvailable: a link whose answer has no boolean here counts
  // as switched on.
  link.enabled = enabled.isBool() ? enabled.toBool() : true;
  return link;
}

// Only the statuses named below change the result. Any other one, or an empty object, returns it
// as constructed, and a message sent along is then not kept.
ConnectorLinkResult ConnectorLinkResult::fromJson(const QJsonObject& json) {
  ConnectorLinkResult result;
  const QString status = connectorText(json, u"status");
  const std::optional<QString> message = JsonRead::optString(json, u"message");
  if (status == u"oauth_redirect" || status == u"oauth_flow_pending") {
    result.outcome = ConnectorLinkOutcome::authorize;
    // The outcome stays authorize even without an address, so a caller has to check
    // authorizationUrl before opening it.
    const QString url = connectorText(json, u"authorizationUrl");
    if (!url.isEmpty()) result.authorizationUrl = url;
    result.message = message;
  } else if (status == u"connector_not_configured") {
    result.outcome = ConnectorLinkOutcome::notConfigured;
    result.message = message;
  }
  return result;
}

QString toString(ConnectorLinkOutcome outcome) {
  // Indexed by the enum's value, so the names must stand in the order of its declaration, and a
  // new outcome needs its name here too.
  static const char* names[] = {"linked", "authorize", "notConfigured"};
  return QStringLiteral("ConnectorLinkOutcome.") + QLatin1String(names[int(outcome)]);
}

QString toString(ConnectorAuthStatus status) {
  // The same pairing by position as for ConnectorLinkOutcome.
  static const char* names[] = {"linked", "cancelled", "failed", "unsupportedProduct"};
  return QStringLiteral("ConnectorAuthStatus.") + QLatin1String(names[int(status)]);
}

QJsonArray ConnectorsApi::listOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  // The capitalised key is tried only when "value" is missing altogether. A value that is null or
  // not a list gives an empty array.
  QJsonValue list = data->value(QLatin1String("value"));
  if (list.isUndefined()) list = data->value(QLatin1String("Value"));
  QJsonArray objects;
  // Dropping everything but objects here lets getCatalog and getMine call toObject() on each item
  // without a check.
  for (const QJsonValue& item : list.toArray())
    if (item.isObject()) objects.append(item);
  return objects;
}

QCoro::Task<QList<ConnectorCatalogItem>> ConnectorsApi::getCatalog() {
  const QString path = QStringLiteral("/Connectors/available");
  const QJsonArray list = co_await connectorList(path);
  QList<ConnectorCatalogItem> items;
  for (const QJsonValue& item : list) items.append(ConnectorCatalogItem::fromJson(item.toObject()));
  co_return items;
}

QCoro::Task<QList<UserConnector>> ConnectorsApi::getMine() {
  const QString path = QStringLiteral("/Connectors/mine");
  const QJsonArray list = co_await connectorList(path);
  QList<UserConnector> links;
  for (const QJsonValue& item : list) links.append(UserConnector::fromJson(item.toObject()));
  co_return links;
}

QJsonObject ConnectorsApi::linkBody(const std::optional<QString>& apiKey, const QString& connectorId,
                                    const QStringList& surfaces) {
  QJsonObject body{{QStringLiteral("connectorId"), connectorId}};
  if (apiKey && !apiKey->isEmpty()) body.insert(QStringLiteral("apiKey"), *apiKey);
  if (!surfaces.isEmpty()) body.insert(QStringLiteral("surfaces"), QJsonArray::fromStringList(surfaces));
  const QString scheme = activePaymentReturnScheme();
  if (!scheme.isEmpty())
    body.insert(QStringLiteral("appRedirect"), scheme + QStringLiteral("://") + QLatin1String(callbackPath));
  return body;
}

// None means that something threw. An answer that declines the link, such as
// connector_not_configured, comes back as a result, and an answer without data is read as an empty
// object.
QCoro::Task<std::optional<ConnectorLinkResult>> ConnectorsApi::link(std::optional<QString> apiKey, QString connectorId,
                                                                    QStringList surfaces) {
  try {
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.body = ApiBody(linkBody(apiKey, connectorId, surfaces));
    const QString path = QStringLiteral("/Connectors/link");
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    co_return ConnectorLinkResult::fromJson(answer.data.value_or(QJsonObject()));
  } catch (...) {
    // The screen reports none as an unreachable server.
    AppErrors::reportCaught(QStringLiteral("connectors.link"));
    co_return std::nullopt;
  }
}

QCoro::Task<bool> ConnectorsApi::unlink(QString id) {
  try {
    // Built inside the try, so an error while turning the id into a path segment also ends as
    // false.
    const QString path = QStringLiteral("/Connectors/") + ApiPath::idSegment(id);
    ApiRequestOptions options;
    options.method = QStringLiteral("DELETE");
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    // A request that returns without throwing can still give false, when the answer itself does
    // not report success.
    co_return answer.success;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connectors.unlink"));
    co_return false;
  }
}

QCoro::Task<bool> ConnectorsApi::setEnabled(QString id, bool enabled) {
  try {
    const QString path = QStringLiteral("/Connectors/") + ApiPath::idSegment(id) + QStringLiteral("/enabled");
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.body = ApiBody(QJsonObject{{QStringLiteral("enabled"), enabled}});
    co_await ApiClient::request(path, std::move(options));
    // Reached when the request did not throw; the answer's content is not looked at.
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("connectors.set_enabled"));
    co_return false;
  }
}

// The status is compared in lower case, so "?status=Linked" gives linked. "?status=Denied" gives
// failed with "denied" as the detail, and a link without a status gives failed with "unknown".
ConnectorAuthResult ConnectorOAuthLauncher::fromCallback(const QUrl& link) {
  const QUrlQuery query(link);
  QString status = query.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded);
  if (status.isEmpty()) status = query.queryItemValue(QStringLiteral("Status"), QUrl::FullyDecoded);
  status = status.toLower();
  if (status == u"linked") return {ConnectorAuthStatus::linked, std::nullopt};
  return {ConnectorAuthStatus::failed, status.isEmpty() ? QStringLiteral("unknown") : status};
}

// Tells a closed or cancelled sign-in from a real failure by the wording alone: "User cancelled"
// contains "cancel" and gives cancelled. Other texts give failed with a fixed code, so the raw
// error text does not reach the caller.
ConnectorAuthResult ConnectorOAuthLauncher::fromSessionError(const QString& errorText) {
  const QString text = errorText.toLower();
  if (text.contains(u"cancel") || text.contains(u"abort")) return {ConnectorAuthStatus::cancelled, std::nullopt};
  return {ConnectorAuthStatus::failed, QStringLiteral("session_error")};
}

QCoro::Task<ConnectorAuthResult> ConnectorOAuthLauncher::authorize(QString authorizationUrl) {
  // Without a return scheme the browser could not hand control back to the app, so this ends
  // before a session is opened.
  const QString scheme = activePaymentReturnScheme();
  if (scheme.isEmpty())
    co_return ConnectorAuthResult{ConnectorAuthStatus::unsupportedProduct, QStringLiteral("product_has_no_app_redirect")};
  // Declared outside the try so that both handlers feed the single mapping at the end. The text
  // for an unknown exception contains neither "cancel" nor "abort", so it ends as failed with
  // "session_error".
  QString errorText;
  try {
    const QUrl address(authorizationUrl);
    const QUrl back = co_await OAuthBrowserSession::instance().authorize(address, scheme);
    co_return fromCallback(back);
  } catch (const std::exception& e) {
    errorText = QString::fromUtf8(e.what());
  } catch (...) {
    errorText = QStringLiteral("unknown session error");
  }
  co_return fromSessionError(errorText);
}
