/*
 * Sends the support console's HTTP requests and turns the answers into model objects. A method
 * builds its path, query or body and goes through call, callUnderGrant or request itself; the
 * first two end in request, the one place that talks to ApiClient and converts its exceptions into
 * SupportConsoleFailure. objOf or listOf then unwraps the answer for the model's own parser. The
 * gateway methods store nothing between calls, so a grant id has to be passed in whenever a call
 * needs one. The base class versions of the staff and tenant calls only throw.
 */
#include "features/support_console/data/support_console_gateway.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"

#include <QJsonArray>

#include <limits>

// The local static is built once, on first use, and lives until the program ends, so a suspended
// call never outlives the gateway it was started on.
const HttpSupportConsoleGateway& HttpSupportConsoleGateway::shared() {
  static const HttpSupportConsoleGateway gateway;
  return gateway;
}

// For requests without a query. The parameters are taken by value because the coroutine may be
// suspended after the caller's own strings are gone; its frame then owns the copies.
QCoro::Task<ApiResponse> HttpSupportConsoleGateway::call(QString path, QString method, std::optional<OrderedJson> body,
                                                         bool reportFailures) {
  ApiQuery none;
  ApiResponse response = co_await request(std::move(path), std::move(method), std::move(none), std::move(body),
                                          reportFailures);
  co_return response;
}

// Every request of this gateway passes through here, so callers need to handle one failure type
// for them. An ApiException keeps its message, status and code, while the other two kinds carry
// only a text.
QCoro::Task<ApiResponse> HttpSupportConsoleGateway::request(QString path, QString method, ApiQuery query,
                                                            std::optional<OrderedJson> body, bool reportFailures) {
  ApiRequestOptions options;
  options.method = method;
  options.query = std::move(query);
  if (body) options.body = ApiBody(*body);
  // Offline caching is switched off for everything sent through this gateway; a new call inherits
  // that by going through request.
  options.cacheOffline = false;
  options.reportFailures = reportFailures;
  // Filled by a handler and thrown after the try block, so the new exception leaves only once the
  // caught one has been dealt with.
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
  // Reached only when a handler has filled failure, since success returns inside the try. That
  // makes the dereference valid.
  throw *failure;
}

// Accepts both a wrapped and a bare object: {"value": {"id": "a"}} gives the inner object, {"id":
// "a"} is returned as it is. A "value" that is not an object also leaves the whole answer in
// place. No data gives an empty object, which the company models read as defaults.
QJsonObject HttpSupportConsoleGateway::objOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  const QJsonValue value = data->value(QStringLiteral("value"));
  if (value.isObject()) return value.toObject();
  return *data;
}

// The order of the keys sets which list wins. Elements that are not objects are skipped, and no
// data or no matching key gives an empty list, so callers cannot tell an empty answer from one
// with an unknown shape.
QList<QJsonObject> HttpSupportConsoleGateway::listOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  for (const char* key : {"value", "data", "items", "Items"}) {
    const QJsonValue v = data->value(QLatin1String(key));
    // Null counts as absent: {"value": null, "items": [...]} goes on to "items".
    if (v.isUndefined() || v.isNull()) continue;
    QList<QJsonObject> out;
    // A key that is present but holds no array ends the search with an empty list, so {"value":
    // {}, "items": [...]} never reaches "items".
    if (!v.isArray()) return out;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) out.append(e.toObject());
    return out;
  }
  return {};
}

// Keeps a grant that has an id and at least one target. A grant with only a tenantRootId passes,
// as does one with only a targetUserId; one with neither is dropped even if it has an id.
QList<SupportGrant> HttpSupportConsoleGateway::usableGrants(const QList<QJsonObject>& items) {
  QList<SupportGrant> out;
  for (const QJsonObject& item : items) {
    SupportGrant g = SupportGrant::fromJson(item);
    if (g.id.isEmpty() || (g.targetUserId.isEmpty() && g.tenantRootId.isEmpty())) continue;
    out.append(std::move(g));
  }
  return out;
}

// Falls back to 300 when the number is missing, unreadable or too large for an int. 120 gives 120,
// while 3000000000 gives 300 and is not clamped. Values within the int range are returned as sent,
// zero and negatives included.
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

// The same request as me(), but with failure reporting turned off. A failure still throws
// SupportConsoleFailure, so the caller has to catch it. Method and body are spelled out only
// because the reporting flag is the last parameter of call.
QCoro::Task<SupportMe> HttpSupportConsoleGateway::probeMe() const {
  const QString path = QStringLiteral("/support/me");
  const QString method = QStringLiteral("GET");
  const std::optional<OrderedJson> body;
  const ApiResponse response = co_await call(path, method, body, false);
  co_return SupportMe::fromJson(objOf(response.data));
}

// Entries that usableGrants rejects are missing from the result without any error.
QCoro::Task<QList<SupportGrant>> HttpSupportConsoleGateway::activeGrants() const {
  const QString path = QStringLiteral("/support/access/active");
  const ApiResponse response = co_await call(path);
  co_return usableGrants(listOf(response.data));
}

// The answer is discarded. Finishing normally is the success signal, because a failed request
// throws out of call.
QCoro::Task<> HttpSupportConsoleGateway::revokeAccess(QString grantId) const {
  const QString path = QStringLiteral("/support/access/revoke");
  const QString method = QStringLiteral("POST");
  OrderedJson json = OrderedJson::object();
  json["grantId"] = grantId.toStdString();
  const std::optional<OrderedJson> body = json;
  (void)co_await call(path, method, body);
}

// scope and targetUserId are both QString and stand side by side, so swapped arguments would still
// compile. The texts go into the body as UTF-8 through toStdString.
QCoro::Task<SupportAccessRequestResult> HttpSupportConsoleGateway::requestAccess(std::optional<QString> reason,
                                                                                 QString scope,
                                                                                 QString targetUserId) const {
  const QString path = QStringLiteral("/support/access/request");
  const QString method = QStringLiteral("POST");
  OrderedJson json = OrderedJson::object();
  json["targetUserId"] = targetUserId.toStdString();
  json["scope"] = scope.toStdString();
  const QString trimmed = reason.value_or(QString()).trimmed();
  // A reason that is absent or only blanks leaves the key out instead of sending an empty text;
  // otherwise the trimmed text is sent.
  if (!trimmed.isEmpty()) json["reason"] = trimmed.toStdString();
  const std::optional<OrderedJson> body = json;
  const ApiResponse response = co_await call(path, method, body);
  co_return SupportAccessRequestResult::fromJson(objOf(response.data));
}

// The code comes before the grant id in the parameters, the reverse of their order in the body.
QCoro::Task<SupportGrant> HttpSupportConsoleGateway::verifyAccess(QString code, QString grantId) const {
  const QString path = QStringLiteral("/support/access/verify");
  const QString method = QStringLiteral("POST");
  OrderedJson json = OrderedJson::object();
  json["grantId"] = grantId.toStdString();
  json["code"] = code.toStdString();
  const std::optional<OrderedJson> body = json;
  const ApiResponse response = co_await call(path, method, body);
  QJsonObject grant = objOf(response.data);
  // The grant may be named "grantId" or "GrantId" in this answer, while the parser is given it
  // under "id". An answer naming "g7" gets id "g7"; one that names none gets the id the caller
  // asked about. The insert replaces any "id" already there and must come before fromJson.
  const std::optional<QString> named =
      SupportJson::strOrNull(grant, {QStringLiteral("grantId"), QStringLiteral("GrantId")});
  grant.insert(QStringLiteral("id"), named.value_or(grantId));
  co_return SupportGrant::fromJson(grant);
}

// Returns the window in seconds as read by windowSecondsOf, so an answer without a usable number
// still yields 300.
QCoro::Task<int> HttpSupportConsoleGateway::stepUpChallenge() const {
  const QString path = QStringLiteral("/support/stepup/challenge");
  const QString method = QStringLiteral("POST");
  const ApiResponse response = co_await call(path, method);
  co_return windowSecondsOf(objOf(response.data));
}

// Gives no value back: the caller continues after the await on success and gets a
// SupportConsoleFailure when the request fails. The code is sent exactly as passed, without
// trimming.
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

// Turns an id into one path segment and reports a refused id as the same failure type a request
// would give. Status and code stay empty, so a caller can't treat this as an answer with a status.
QString HttpSupportConsoleGateway::grantPathSegment(const QString& id) {
  try {
    return ApiPath::idSegment(id);
  } catch (const ApiException& e) {
    throw SupportConsoleFailure(e.message(), std::nullopt, std::nullopt);
  }
}

// For requests that carry a query but no body, with failure reporting on. The query comes second
// and the method third, unlike in call. The grant itself is not checked here; the caller has to
// put it into the query or the path.
QCoro::Task<ApiResponse> HttpSupportConsoleGateway::callUnderGrant(QString path, ApiQuery query, QString method) {
  std::optional<OrderedJson> none;
  ApiResponse response = co_await request(std::move(path), std::move(method), std::move(query), std::move(none), true);
  co_return response;
}

namespace {

// For grant "g1" this gives grantId=g1, with take=100 added for lists. No method here asks for a
// further page, so a list read this way is the answer to that one request.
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

// The path is built first, so a refused agentId fails before anything is sent.
QCoro::Task<SupportCompanyAgentInstructions> HttpSupportConsoleGateway::companyAgentInstructions(QString agentId,
                                                                                                QString grantId) const {
  const QString path =
      QStringLiteral("/support/companies/agents/") + grantPathSegment(agentId) + QStringLiteral("/instructions");
  const ApiQuery query = consoleGrantQuery(grantId, false);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCompanyAgentInstructions::fromJson(objOf(response.data));
}

// Read with objOf, not listOf, because the redactions sit beside the connectors and would be lost
// if only the array were taken.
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

// The grant id comes first in the parameters but goes into the query; the line id becomes part of
// the path. The plan is read as an object so that version, root and redactions arrive with the
// nodes.
QCoro::Task<SupportCompanyRoutingPlan> HttpSupportConsoleGateway::companyLineRouting(QString grantId,
                                                                                    QString lineId) const {
  const QString path = QStringLiteral("/support/companies/lines/") + grantPathSegment(lineId) + QStringLiteral("/routing");
  const ApiQuery query = consoleGrantQuery(grantId, false);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCompanyRoutingPlan::fromJson(objOf(response.data));
}

// Here the grant id is part of the path, so the query stays empty, and an unusable grant id is
// refused before sending.
QCoro::Task<SupportCustomerAi> HttpSupportConsoleGateway::customerAi(QString grantId) const {
  const QString path = QStringLiteral("/support/access/") + grantPathSegment(grantId) + QStringLiteral("/ai/overview");
  const ApiQuery query;
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return SupportCustomerAi::fromJson(objOf(response.data));
}

// The path names the user whose calls are read, and the query names the grant under which they are
// read. Both are plain strings, so the argument order matters.
QCoro::Task<QList<support_console::SupportCall>> HttpSupportConsoleGateway::customerCalls(QString grantId,
                                                                                          QString userId) const {
  const QString path = QStringLiteral("/support/content/users/") + grantPathSegment(userId) + QStringLiteral("/calls");
  const ApiQuery query = consoleGrantQuery(grantId, true);
  const ApiResponse response = co_await callUnderGrant(path, query);
  co_return support_console::SupportCall::listFrom(listOf(response.data));
}

// Posts without a body: everything the request says is in its path and query. The path has the
// user before the call, while the parameters start with callId. Both ids pass through
// grantPathSegment before anything is sent.
QCoro::Task<SupportSupervisorSession> HttpSupportConsoleGateway::superviseCall(QString callId, QString grantId,
                                                                              QString userId) const {
  const QString path = QStringLiteral("/support/act-as/users/") + grantPathSegment(userId) + QStringLiteral("/calls/") +
                       grantPathSegment(callId) + QStringLiteral("/supervise");
  const ApiQuery query = consoleGrantQuery(grantId, false);
  const QString method = QStringLiteral("POST");
  const ApiResponse response = co_await callUnderGrant(path, query, method);
  co_return SupportSupervisorSession::fromJson(objOf(response.data));
}

// ---- The support team and the tenants ----

namespace {

// The one failure shared by the base class methods below, with a fixed text and no status or code.
SupportConsoleFailure teamUnserved() { return SupportConsoleFailure(QStringLiteral("Not served by this gateway")); }

// An unusable id ("", ".", "..") is refused before anything is sent.
QString teamSegment(const QString& id) {
  // Unlike grantPathSegment, this keeps the status and code of the refusal. The failure is stored
  // first and thrown after the handler has ended.
  std::optional<SupportConsoleFailure> refused;
  try {
    return ApiPath::idSegment(id);
  } catch (const ApiException& e) {
    refused.emplace(e.message(), e.status(), e.code());
  }
  throw *refused;
}

// Only the id is turned into a segment; rest is appended as it stands, so it must be a fixed text
// starting with a slash. "/members" ends the path in <id>/members, and an empty rest addresses the
// tenant itself.
QString teamTenantPath(const QString& id, const QString& rest = {}) {
  return QStringLiteral("/support/spaces/tenants/") + teamSegment(id) + rest;
}

// Follows the rules of teamTenantPath, except that rest has no default.
QString teamStaffPath(const QString& id, const QString& rest) {
  return QStringLiteral("/support/staff/") + teamSegment(id) + rest;
}

}  // namespace

// Defaults for a gateway that does not override the staff and tenant calls. These bodies are not
// coroutines, so the exception leaves at the call itself, before any task exists. A caller that
// stores the task and awaits it later needs the call inside its try as well.
QCoro::Task<QList<SupportStaffMember>> SupportConsoleGateway::staff(std::optional<QString>, QString, bool) const {
  throw teamUnserved();
}
QCoro::Task<SupportStaffStats> SupportConsoleGateway::staffStats() const { throw teamUnserved(); }
QCoro::Task<> SupportConsoleGateway::setStaffOnCall(QString, bool) const { throw teamUnserved(); }
QCoro::Task<> SupportConsoleGateway::killStaffSessions(QString, QString) const { throw teamUnserved(); }
QCoro::Task<> SupportConsoleGateway::setStaffSuspended(QString, bool, QString, bool) const { throw teamUnserved(); }
QCoro::Task<QList<SupportTenantSummary>> SupportConsoleGateway::tenants(QString, QString) const { throw teamUnserved(); }
QCoro::Task<SupportTenantDetail> SupportConsoleGateway::tenant(QString) const { throw teamUnserved(); }
QCoro::Task<QList<SupportSpaceMember>> SupportConsoleGateway::tenantMembers(QString) const { throw teamUnserved(); }
QCoro::Task<QList<SupportSpaceRole>> SupportConsoleGateway::tenantRoles(QString) const { throw teamUnserved(); }
QCoro::Task<SupportGrantSummary> SupportConsoleGateway::tenantGrants(QString) const { throw teamUnserved(); }
QCoro::Task<SupportCompanyPlans> SupportConsoleGateway::companyPlans() const { throw teamUnserved(); }
QCoro::Task<SupportSuspensionResult> SupportConsoleGateway::setTenantSuspension(bool, QString, QString) const {
  throw teamUnserved();
}
QCoro::Task<SupportCompanyConfigResult> SupportConsoleGateway::updateCompanyConfig(QString,
                                                                                   SupportCompanyConfigChange) const {
  throw teamUnserved();
}

// Filters go out only when set: a role of blanks and an empty search are left off, and
// twoFactorMissing adds its key only when true, so false means "no filter" and not "has two
// factors". It uses request directly because call takes no query.
QCoro::Task<QList<SupportStaffMember>> HttpSupportConsoleGateway::staff(std::optional<QString> role, QString search,
                                                                        bool twoFactorMissing) const {
  ApiQuery query;
  const QString r = role.value_or(QString()).trimmed();
  if (!r.isEmpty()) query.append({QStringLiteral("role"), r});
  const QString s = search.trimmed();
  if (!s.isEmpty()) query.append({QStringLiteral("search"), s});
  if (twoFactorMissing) query.append({QStringLiteral("twoFactorMissing"), QStringLiteral("true")});
  const QString path = QStringLiteral("/support/staff");
  const QString method = QStringLiteral("GET");
  const std::optional<OrderedJson> body;
  const ApiResponse response = co_await request(path, method, query, body, true);
  QList<SupportStaffMember> out;
  for (const QJsonObject& item : listOf(response.data)) {
    SupportStaffMember m = SupportStaffMember::fromJson(item);
    // Members without an id are dropped, since later calls such as setStaffOnCall need one to
    // build their path.
    if (!m.id.isEmpty()) out.append(std::move(m));
  }
  co_return out;
}

QCoro::Task<SupportStaffStats> HttpSupportConsoleGateway::staffStats() const {
  const QString path = QStringLiteral("/support/staff/stats");
  const ApiResponse response = co_await call(path);
  co_return SupportStaffStats::fromJson(objOf(response.data));
}

// The flag travels in the query and is sent in both states, so false is an explicit "off" and not
// a missing value. The PUT has no body.
QCoro::Task<> HttpSupportConsoleGateway::setStaffOnCall(QString memberId, bool onCall) const {
  const QString path = teamStaffPath(memberId, QStringLiteral("/on-call"));
  const QString method = QStringLiteral("PUT");
  const ApiQuery query{{QStringLiteral("onCall"), onCall ? QStringLiteral("true") : QStringLiteral("false")}};
  const std::optional<OrderedJson> body;
  (void)co_await request(path, method, query, body, true);
}

// The reason goes into the query of the DELETE, not into a body, and is left out when it is only
// blanks.
QCoro::Task<> HttpSupportConsoleGateway::killStaffSessions(QString memberId, QString reason) const {
  const QString path = teamStaffPath(memberId, QStringLiteral("/sessions"));
  const QString method = QStringLiteral("DELETE");
  ApiQuery query;
  const QString r = reason.trimmed();
  if (!r.isEmpty()) query.append({QStringLiteral("reason"), r});
  const std::optional<OrderedJson> body;
  (void)co_await request(path, method, query, body, true);
}

// One endpoint serves both directions, chosen by the suspend flag. The reason is sent untrimmed
// and even when empty, unlike in killStaffSessions, and killSessions is passed on whatever suspend
// says.
QCoro::Task<> HttpSupportConsoleGateway::setStaffSuspended(QString memberId, bool suspend, QString reason,
                                                           bool killSessions) const {
  const QString path = teamStaffPath(memberId, QStringLiteral("/suspend"));
  const QString method = QStringLiteral("POST");
  OrderedJson json = OrderedJson::object();
  json["suspend"] = suspend;
  json["reason"] = reason.toStdString();
  json["killSessions"] = killSessions;
  const std::optional<OrderedJson> body = json;
  (void)co_await call(path, method, body);
}

// The parameter called query is the search text, which is why the request's own query is named
// params. The kind is sent even when empty, the search only when something is left after trimming,
// and the limit is fixed at 100.
QCoro::Task<QList<SupportTenantSummary>> HttpSupportConsoleGateway::tenants(QString kind, QString query) const {
  ApiQuery params{{QStringLiteral("kind"), kind}};
  const QString q = query.trimmed();
  if (!q.isEmpty()) params.append({QStringLiteral("q"), q});
  params.append({QStringLiteral("limit"), QStringLiteral("100")});
  const QString path = QStringLiteral("/support/spaces/tenants");
  const QString method = QStringLiteral("GET");
  const std::optional<OrderedJson> body;
  const ApiResponse response = co_await request(path, method, params, body, true);
  QList<SupportTenantSummary> out;
  for (const QJsonObject& item : listOf(response.data)) {
    SupportTenantSummary t = SupportTenantSummary::fromJson(item);
    if (!t.tenantRootId.isEmpty()) out.append(std::move(t));
  }
  co_return out;
}

QCoro::Task<SupportTenantDetail> HttpSupportConsoleGateway::tenant(QString tenantRootId) const {
  const QString path = teamTenantPath(tenantRootId);
  const ApiResponse response = co_await call(path);
  co_return SupportTenantDetail::fromJson(objOf(response.data));
}

// Members without a userId are dropped from the list.
QCoro::Task<QList<SupportSpaceMember>> HttpSupportConsoleGateway::tenantMembers(QString tenantRootId) const {
  const QString path = teamTenantPath(tenantRootId, QStringLiteral("/members"));
  const ApiResponse response = co_await call(path);
  QList<SupportSpaceMember> out;
  for (const QJsonObject& item : listOf(response.data)) {
    SupportSpaceMember m = SupportSpaceMember::fromJson(item);
    if (!m.userId.isEmpty()) out.append(std::move(m));
  }
  co_return out;
}

// Roles are kept by roleId; an entry without one is dropped.
QCoro::Task<QList<SupportSpaceRole>> HttpSupportConsoleGateway::tenantRoles(QString tenantRootId) const {
  const QString path = teamTenantPath(tenantRootId, QStringLiteral("/roles"));
  const ApiResponse response = co_await call(path);
  QList<SupportSpaceRole> out;
  for (const QJsonObject& item : listOf(response.data)) {
    SupportSpaceRole r = SupportSpaceRole::fromJson(item);
    if (!r.roleId.isEmpty()) out.append(std::move(r));
  }
  co_return out;
}

// This answer is a single summary object, so it goes through objOf and none of its grants pass the
// usableGrants check.
QCoro::Task<SupportGrantSummary> HttpSupportConsoleGateway::tenantGrants(QString tenantRootId) const {
  const QString path = teamTenantPath(tenantRootId, QStringLiteral("/grants"));
  const ApiResponse response = co_await call(path);
  co_return SupportGrantSummary::fromJson(objOf(response.data));
}

QCoro::Task<SupportCompanyPlans> HttpSupportConsoleGateway::companyPlans() const {
  const QString path = QStringLiteral("/support/companies/plans");
  const ApiResponse response = co_await call(path);
  co_return SupportCompanyPlans::fromJson(objOf(response.data));
}

// isActive is the state wanted for the tenant, so its sense is the reverse of the suspend flag in
// setStaffSuspended. The reason is sent as given, even when empty.
QCoro::Task<SupportSuspensionResult> HttpSupportConsoleGateway::setTenantSuspension(bool isActive, QString reason,
                                                                                   QString tenantRootId) const {
  const QString path = teamTenantPath(tenantRootId, QStringLiteral("/suspension"));
  const QString method = QStringLiteral("PUT");
  OrderedJson json = OrderedJson::object();
  json["isActive"] = isActive;
  json["reason"] = reason.toStdString();
  const std::optional<OrderedJson> body = json;
  const ApiResponse response = co_await call(path, method, body);
  co_return SupportSuspensionResult::fromJson(objOf(response.data));
}

// A partial update: only the fields set in change are written, and an unset one sends no key at
// all instead of null. A change holding only seats = 5 sends the reason and seats. The id is the
// tenant root id even though the path runs under companies.
QCoro::Task<SupportCompanyConfigResult> HttpSupportConsoleGateway::updateCompanyConfig(
    QString tenantRootId, SupportCompanyConfigChange change) const {
  const QString path = QStringLiteral("/support/companies/") + teamSegment(tenantRootId);
  const QString method = QStringLiteral("PUT");
  OrderedJson json = OrderedJson::object();
  json["reason"] = change.reason.toStdString();
  if (change.name) json["name"] = change.name->toStdString();
  // Tests whether the optional is set, not its value, so an explicit false is still sent. The same
  // holds for a seat count of 0 below.
  if (change.isActive) json["isActive"] = *change.isActive;
  if (change.seats) json["seats"] = *change.seats;
  if (change.planKey) json["planKey"] = change.planKey->toStdString();
  const std::optional<OrderedJson> body = json;
  const ApiResponse response = co_await call(path, method, body);
  co_return SupportCompanyConfigResult::fromJson(objOf(response.data));
}
