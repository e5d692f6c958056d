#include "features/support_console/data/support_console_gateway.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"

#include <QJsonArray>

#include <limits>

const HttpSupportConsoleGateway& HttpSupportConsoleGateway::shared() {
  static const HttpSupportConsoleGateway gateway;
  return gateway;
}

QCoro::Task<ApiResponse> HttpSupportConsoleGateway::call(QString path, QString method, std::optional<OrderedJson> body,
                                                         bool reportFailures) {
  ApiRequestOptions options;
  options.method = method;
  if (body) options.body = ApiBody(*body);
  options.cacheOffline = false;
  options.reportFailures = reportFailures;
  std::optional<SupportConsoleFailure> failure;
  try {
    ApiResponse response = co_await ApiClient::request(path, options);
    co_return response;
  } catch (const ApiException& e) {
    failure.emplace(e.message(), e.status(), e.code());
  } catch (const RateLimitedException& e) {
    failure.emplace(e.toString());
  } catch (const std::exception& e) {
    failure.emplace(QString::fromUtf8(e.what()));
  }
  throw *failure;
}

QJsonObject HttpSupportConsoleGateway::objOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  const QJsonValue value = data->value(QStringLiteral("value"));
  if (value.isObject()) return value.toObject();
  return *data;
}

QList<QJsonObject> HttpSupportConsoleGateway::listOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  for (const char* key : {"value", "data", "items", "Items"}) {
    const QJsonValue v = data->value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) continue;
    QList<QJsonObject> out;
    if (!v.isArray()) return out;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) out.append(e.toObject());
    return out;
  }
  return {};
}

QList<SupportGrant> HttpSupportConsoleGateway::usableGrants(const QList<QJsonObject>& items) {
  QList<SupportGrant> out;
  for (const QJsonObject& item : items) {
    SupportGrant g = SupportGrant::fromJson(item);
    if (g.id.isEmpty() || (g.targetUserId.isEmpty() && g.tenantRootId.isEmpty())) continue;
    out.append(std::move(g));
  }
  return out;
}

int HttpSupportConsoleGateway::windowSecondsOf(const QJsonObject& answer) {
  const QJsonValue v = SupportJson::firstPresent(answer, QStringLiteral("windowSeconds"), QStringLiteral("WindowSeconds"));
  const auto seconds = SupportJson::integerOf(v);
  if (!seconds || *seconds > std::numeric_limits<int>::max() || *seconds < std::numeric_limits<int>::min()) return 300;
  return int(*seconds);
}

QCoro::Task<SupportMe> HttpSupportConsoleGateway::me() const {
  const QString path = QStringLiteral("/support/me");
  const ApiResponse response = co_await call(path);
  co_return SupportMe::fromJson(objOf(response.data));
}

QCoro::Task<SupportMe> HttpSupportConsoleGateway::probeMe() const {
  const QString path = QStringLiteral("/support/me");
  const QString method = QStringLiteral("GET");
  const std::optional<OrderedJson> body;
  const ApiResponse response = co_await call(path, method, body, false);
  co_return SupportMe::fromJson(objOf(response.data));
}

QCoro::Task<QList<SupportGrant>> HttpSupportConsoleGateway::activeGrants() const {
  const QString path = QStringLiteral("/support/access/active");
  const ApiResponse response = co_await call(path);
  co_return usableGrants(listOf(response.data));
}

QCoro::Task<> HttpSupportConsoleGateway::revokeAccess(QString grantId) const {
  const QString path = QStringLiteral("/support/access/revoke");
  const QString method = QStringLiteral("POST");
  OrderedJson json = OrderedJson::object();
  json["grantId"] = grantId.toStdString();
  const std::optional<OrderedJson> body = json;
  (void)co_await call(path, method, body);
}

QCoro::Task<SupportAccessRequestResult> HttpSupportConsoleGateway::requestAccess(std::optional<QString> reason,
                                                                                 QString scope,
                                                                                 QString targetUserId) const {
  const QString path = QStringLiteral("/support/access/request");
  const QString method = QStringLiteral("POST");
  OrderedJson json = OrderedJson::object();
  json["targetUserId"] = targetUserId.toStdString();
  json["scope"] = scope.toStdString();
  const QString trimmed = reason.value_or(QString()).trimmed();
  if (!trimmed.isEmpty()) json["reason"] = trimmed.toStdString();
  const std::optional<OrderedJson> body = json;
  const ApiResponse response = co_await call(path, method, body);
  co_return SupportAccessRequestResult::fromJson(objOf(response.data));
}

QCoro::Task<SupportGrant> HttpSupportConsoleGateway::verifyAccess(QString code, QString grantId) const {
  const QString path = QStringLiteral("/support/access/verify");
  const QString method = QStringLiteral("POST");
  OrderedJson json = OrderedJson::object();
  json["grantId"] = grantId.toStdString();
  json["code"] = code.toStdString();
  const std::optional<OrderedJson> body = json;
  const ApiResponse response = co_await call(path, method, body);
  QJsonObject grant = objOf(response.data);
  const std::optional<QString> named =
      SupportJson::strOrNull(grant, {QStringLiteral("grantId"), QStringLiteral("GrantId")});
  grant.insert(QStringLiteral("id"), named.value_or(grantId));
  co_return SupportGrant::fromJson(grant);
}

QCoro::Task<int> HttpSupportConsoleGateway::stepUpChallenge() const {
  const QString path = QStringLiteral("/support/stepup/challenge");
  const QString method = QStringLiteral("POST");
  const ApiResponse response = co_await call(path, method);
  co_return windowSecondsOf(objOf(response.data));
}

QCoro::Task<> HttpSupportConsoleGateway::stepUpVerify(QString code) const {
  const QString path = QStringLiteral("/support/stepup/verify");
  const QString method = QStringLiteral("POST");
  OrderedJson json = OrderedJson::object();
  json["code"] = code.toStdString();
  const std::optional<OrderedJson> body = json;
  (void)co_await call(path, method, body);
}

// ---- Company sections and the customer's AI and calls ----

#include "core/shared/services/api/api_id_segment.h"

QString HttpSupportConsoleGateway::grantPathSegment(const QString& id) {
  try {
    return ApiPath::idSegment(id);
  } catch (const ApiException& e) {
    throw SupportConsoleFailure(e.message(), std::nullopt, std::nullopt);
  }
}

QCoro::Task<ApiResponse> HttpSupportConsoleGateway::callUnderGrant(QString path, ApiQuery query, QString method) {
  ApiRequestOptions options;
  options.method = method;
  options.query = std::move(query);
  options.cacheOffline = false;
  std::optional<SupportConsoleFailure> failure;
  try {
    ApiResponse response = co_await ApiClient::request(path, options);
    co_return response;
  } catch (const ApiException& e) {
    failure.emplace(e.message(), e.status(), e.code());
  } catch (const RateLimitedException& e) {
    failure.emplace(e.toString());
  } catch (const std::exception& e) {
    failure.emplace(QString::fromUtf8(e.what()));
  }
  throw *failure;
}

namespace {

ApiQuery consoleGrantQuery(const QString& grantId, bool take100) {
  ApiQuery query{{QStringLiteral("grantId"), grantId}};
  if (take100) query.append({QStringLiteral("take"), QStringLiteral("100")});
  return query;
}

}  // namespace

QCoro::Task<QList<SupportCompanyAgent>> HttpSupportConsoleGateway::companyAgents(QString grantId) const {
  const QString path = QStringLiteral("/support/companies/agents");
  const ApiQuery query = consoleGrantQuery(grantId, true);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCompanyAgent::listFrom(listOf(response.data));
}

QCoro::Task<SupportCompanyAgentInstructions> HttpSupportConsoleGateway::companyAgentInstructions(QString agentId,
                                                                                                QString grantId) const {
  const QString path =
      QStringLiteral("/support/companies/agents/") + grantPathSegment(agentId) + QStringLiteral("/instructions");
  const ApiQuery query = consoleGrantQuery(grantId, false);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCompanyAgentInstructions::fromJson(objOf(response.data));
}

QCoro::Task<SupportCompanyConnectors> HttpSupportConsoleGateway::companyConnectors(QString grantId) const {
  const QString path = QStringLiteral("/support/companies/connectors");
  const ApiQuery query = consoleGrantQuery(grantId, true);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCompanyConnectors::fromJson(objOf(response.data));
}

QCoro::Task<SupportConnectorTools> HttpSupportConsoleGateway::connectorTools(QString connectorId, QString grantId) const {
  const QString path =
      QStringLiteral("/support/companies/connectors/") + grantPathSegment(connectorId) + QStringLiteral("/tools");
  const ApiQuery query = consoleGrantQuery(grantId, false);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportConnectorTools::fromJson(objOf(response.data));
}

QCoro::Task<QList<SupportCompanyLine>> HttpSupportConsoleGateway::companyLines(QString grantId) const {
  const QString path = QStringLiteral("/support/companies/lines");
  const ApiQuery query = consoleGrantQuery(grantId, true);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCompanyLine::listFrom(listOf(response.data));
}

QCoro::Task<SupportCompanyRoutingPlan> HttpSupportConsoleGateway::companyLineRouting(QString grantId,
                                                                                    QString lineId) const {
  const QString path = QStringLiteral("/support/companies/lines/") + grantPathSegment(lineId) + QStringLiteral("/routing");
  const ApiQuery query = consoleGrantQuery(grantId, false);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCompanyRoutingPlan::fromJson(objOf(response.data));
}

QCoro::Task<SupportCustomerAi> HttpSupportConsoleGateway::customerAi(QString grantId) const {
  const QString path = QStringLiteral("/support/access/") + grantPathSegment(grantId) + QStringLiteral("/ai/overview");
  const ApiQuery query;
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCustomerAi::fromJson(objOf(response.data));
}

QCoro::Task<QList<support_console::SupportCall>> HttpSupportConsoleGateway::customerCalls(QString grantId,
                                                                                          QString userId) const {
  const QString path = QStringLiteral("/support/content/users/") + grantPathSegment(userId) + QStringLiteral("/calls");
  const ApiQuery query = consoleGrantQuery(grantId, true);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return support_console::SupportCall::listFrom(listOf(response.data));
}

QCoro::Task<SupportSupervisorSession> HttpSupportConsoleGateway::superviseCall(QString callId, QString grantId,
                                                                              QString userId) const {
  const QString path = QStringLiteral("/support/act-as/users/") + grantPathSegment(userId) + QStringLiteral("/calls/") +
                       grantPathSegment(callId) + QStringLiteral("/supervise");
  const ApiQuery query = consoleGrantQuery(grantId, false);
  const QString method = QStringLiteral("POST");
  const ApiResponse response = co_await callUnderGrant(path, query, method);
  co_return SupportSupervisorSession::fromJson(objOf(response.data));
}
