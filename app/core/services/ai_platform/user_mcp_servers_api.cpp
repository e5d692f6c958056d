#include "core/services/ai_platform/user_mcp_servers_api.h"

#include "core/services/ai_platform/ai_secret_request.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"
#include "l10n/keys/mcp.h"

#include <QJsonArray>
#include <QJsonValue>

#include <utility>

namespace {

const QString kServers = QStringLiteral("/mcp-access/servers");

QStringList mcpTextList(const QJsonObject& json, QLatin1String key) {
  const QJsonValue v = json.value(key);
  QStringList out;
  if (v.isUndefined() || v.isNull()) return out;
  if (!v.isArray()) throw ApiException(std::nullopt, QStringLiteral("An MCP server's tools are not a list"));
  for (const QJsonValue& item : v.toArray())
    if (auto text = JsonRead::optString(item)) out.append(*text);
  return out;
}

int mcpInteger(const QJsonObject& json, QLatin1String key, int fallback) {
  const auto text = JsonRead::optString(json.value(key));
  if (!text) return fallback;
  bool ok = false;
  const int n = text->trimmed().toInt(&ok);
  return ok ? n : fallback;
}

QString mcpText(const QJsonObject& json, QLatin1String key) { return JsonRead::optString(json.value(key)).value_or(QString()); }

UserMcpServer serverOf(const ApiResponse& answer) { return UserMcpServer::fromMap(answer.data.value_or(QJsonObject())); }

}  // namespace

QString McpWire::of(McpAuthKind kind) {
  switch (kind) {
    case McpAuthKind::bearer:
      return QStringLiteral("bearer");
    case McpAuthKind::header:
      return QStringLiteral("header");
    case McpAuthKind::none:
      break;
  }
  return QStringLiteral("none");
}

QString McpWire::of(McpApproval policy) {
  switch (policy) {
    case McpApproval::writes:
      return QStringLiteral("writes");
    case McpApproval::never:
      return QStringLiteral("never");
    case McpApproval::always:
      break;
  }
  return QStringLiteral("always");
}

McpAuthKind McpWire::authKindFrom(const QString& text, McpAuthKind fallback) {
  const QString lower = text.toLower();
  for (McpAuthKind k : {McpAuthKind::none, McpAuthKind::bearer, McpAuthKind::header})
    if (of(k) == lower) return k;
  return fallback;
}

McpApproval McpWire::approvalFrom(const QString& text, McpApproval fallback) {
  const QString lower = text.toLower();
  for (McpApproval a : {McpApproval::always, McpApproval::writes, McpApproval::never})
    if (of(a) == lower) return a;
  return fallback;
}

UserMcpServer UserMcpServer::fromMap(const QJsonObject& json) {
  UserMcpServer s;
  s.id = mcpText(json, QLatin1String("id"));
  s.name = mcpText(json, QLatin1String("name"));
  s.url = mcpText(json, QLatin1String("url"));
  s.toolPrefix = mcpText(json, QLatin1String("toolPrefix"));
  s.authKind = McpWire::authKindFrom(mcpText(json, QLatin1String("authKind")));
  s.authHeaderName = JsonRead::optString(json.value(QLatin1String("authHeaderName")));
  s.hasSecret = json.value(QLatin1String("hasSecret")) == QJsonValue(true);
  s.allowedTools = mcpTextList(json, QLatin1String("allowedTools"));
  s.approvalPolicy = McpWire::approvalFrom(mcpText(json, QLatin1String("approvalPolicy")));
  s.trusted = json.value(QLatin1String("trusted")) == QJsonValue(true);
  s.enabled = json.value(QLatin1String("enabled")) == QJsonValue(true);
  s.timeoutSeconds = mcpInteger(json, QLatin1String("timeoutSeconds"), 30);
  s.maxCallsPerHour = mcpInteger(json, QLatin1String("maxCallsPerHour"), 100);
  if (const auto checked = JsonRead::optString(json.value(QLatin1String("lastCheckedUtc")))) {
    const QDateTime at = QDateTime::fromString(checked->trimmed(), Qt::ISODateWithMs);
    if (at.isValid()) s.lastCheckedUtc = at.toUTC();
  }
  const QJsonValue ok = json.value(QLatin1String("lastCheckOk"));
  if (ok.isBool()) s.lastCheckOk = ok.toBool();
  const QString error = mcpText(json, QLatin1String("lastCheckError"));
  if (!error.isEmpty()) s.lastCheckError = error;
  s.discoveredTools = mcpTextList(json, QLatin1String("discoveredTools"));
  return s;
}

QString UserMcpServer::localizedStatusLabel(const AppLocalizations& t) const {
  if (!enabled) return t.text(tx::mcpSrvStatusDisabled);
  if (lastCheckOk == true)
    return discoveredTools.isEmpty() ? t.text(tx::mcpSrvStatusConnected)
                                     : t.text(tx::mcpSrvStatusConnectedTools, static_cast<int>(discoveredTools.size()));
  if (!lastCheckOk) return t.text(tx::mcpSrvStatusUnchecked);
  if (lastCheckError) return *lastCheckError;
  return t.text(tx::mcpSrvStatusFailed);
}

QCoro::Task<UserMcpServersResult> UserMcpServersApi::list() {
  const ApiResponse answer = co_await ApiClient::request(kServers);
  const QJsonObject data = answer.data.value_or(QJsonObject());
  UserMcpServersResult result;
  for (const QJsonValue& v : data.value(QLatin1String("servers")).toArray())
    if (v.isObject()) result.servers.append(UserMcpServer::fromMap(v.toObject()));
  result.max = mcpInteger(data, QLatin1String("max"), 10);
  co_return result;
}

QCoro::Task<UserMcpServer> UserMcpServersApi::create(UserMcpServerDraft draft) {
  OrderedJson body = OrderedJson::object();
  body["name"] = OrderedJsonIo::fromQString(draft.name);
  body["url"] = OrderedJsonIo::fromQString(draft.url);
  if (!draft.toolPrefix.isEmpty()) body["toolPrefix"] = OrderedJsonIo::fromQString(draft.toolPrefix);
  body["authKind"] = OrderedJsonIo::fromQString(McpWire::of(draft.authKind));
  if (!draft.authHeaderName.isEmpty()) body["authHeaderName"] = OrderedJsonIo::fromQString(draft.authHeaderName);
  if (!draft.secret.isEmpty()) body["secret"] = OrderedJsonIo::fromQString(draft.secret);
  body["approvalPolicy"] = OrderedJsonIo::fromQString(McpWire::of(draft.approvalPolicy));
  body["enabled"] = true;
  const QString secret = std::exchange(draft.secret, QString());
  ApiRequestOptions options = AiSecretRequest::options(QStringLiteral("POST"), ApiBody(body));
  body = OrderedJson();
  try {
    const ApiResponse answer = co_await ApiClient::request(kServers, std::move(options));
    co_return serverOf(answer);
  } catch (const ApiException& e) {
    throw AiSecretRequest::reported(e, QStringLiteral("UserMcpServersApi.create"), {secret});
  }
}

QCoro::Task<UserMcpServer> UserMcpServersApi::update(QString id, UserMcpServerChange change) {
  const QString path = kServers + u'/' + ApiPath::idSegment(id);
  OrderedJson body = OrderedJson::object();
  if (change.name) body["name"] = OrderedJsonIo::fromQString(*change.name);
  if (change.url) body["url"] = OrderedJsonIo::fromQString(*change.url);
  if (change.secret && !change.secret->isEmpty()) body["secret"] = OrderedJsonIo::fromQString(*change.secret);
  if (change.enabled) body["enabled"] = *change.enabled;
  if (change.authKind) body["authKind"] = OrderedJsonIo::fromQString(McpWire::of(*change.authKind));
  if (change.authHeaderName) body["authHeaderName"] = OrderedJsonIo::fromQString(*change.authHeaderName);
  if (change.approvalPolicy) body["approvalPolicy"] = OrderedJsonIo::fromQString(McpWire::of(*change.approvalPolicy));
  const QString secret = change.secret.value_or(QString());
  change = {};
  ApiRequestOptions options = AiSecretRequest::options(QStringLiteral("PUT"), ApiBody(body));
  body = OrderedJson();
  try {
    const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
    co_return serverOf(answer);
  } catch (const ApiException& e) {
    throw AiSecretRequest::reported(e, QStringLiteral("UserMcpServersApi.update"), {secret});
  }
}

QCoro::Task<> UserMcpServersApi::remove(QString id) {
  const QString path = kServers + u'/' + ApiPath::idSegment(id);
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  co_await ApiClient::request(path, std::move(options));
}
