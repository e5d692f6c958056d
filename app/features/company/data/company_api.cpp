#include "features/company/data/company_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_id_segment.h"

#include <QJsonArray>

namespace {

QJsonObject companyDataOf(const ApiResponse& response) { return response.data.value_or(QJsonObject()); }

// A write's answer: the record under "value" or "data" when there is one,
// else the data itself.
QJsonObject companyRecordOf(const ApiResponse& response) {
  const QJsonObject data = companyDataOf(response);
  for (const char* key : {"value", "data"}) {
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isObject()) return v.toObject();
  }
  return data;
}

template <typename T>
QList<T> companyRecords(const QList<QJsonObject>& objects) {
  QList<T> out;
  out.reserve(objects.size());
  for (const QJsonObject& o : objects) out.append(T::fromJson(o));
  return out;
}

}  // namespace

CompanyApiUnavailable::CompanyApiUnavailable(QString message, std::optional<int> status)
    : m_message(std::move(message)), m_status(status), m_what(toString().toStdString()) {}

QString CompanyApiUnavailable::toString() const {
  return QStringLiteral("CompanyApiUnavailable(%1): %2")
      .arg(m_status ? QString::number(*m_status) : QStringLiteral("null"), m_message);
}

QString CompanyApi::path(const QString& path, const QString& base) {
  QString b = base.trimmed();
  if (b.isEmpty() || b == QLatin1String("/")) return path;
  if (b.endsWith(QLatin1Char('/'))) b.chop(1);
  return b + path;
}

QList<QJsonObject> CompanyApi::list(const std::optional<QJsonObject>& data, std::initializer_list<const char*> keys) {
  if (!data) return {};
  QJsonValue found(QJsonValue::Undefined);
  for (const char* key : {"value", "data"}) {
    const auto it = data->constFind(QLatin1String(key));
    if (it != data->constEnd() && !it->isNull()) {
      found = *it;
      break;
    }
  }
  if (found.isUndefined()) {
    for (const char* key : keys) {
      const auto it = data->constFind(QLatin1String(key));
      if (it != data->constEnd() && !it->isNull()) {
        found = *it;
        break;
      }
    }
  }
  QList<QJsonObject> out;
  if (!found.isArray()) return out;
  for (const auto& item : found.toArray())
    if (item.isObject()) out.append(item.toObject());
  return out;
}

QString CompanyApi::entryPath(const QString& collection, const QString& id, const QString& suffix) {
  try {
    return collection + ApiPath::idSegment(id) + suffix;
  } catch (const ApiException& e) {
    throw CompanyApiUnavailable(e.message(), e.status());
  }
}

QCoro::Task<ApiResponse> CompanyApi::request(QString relative, QString method, std::optional<OrderedJson> body) {
  ApiRequestOptions options;
  options.method = method;
  if (body) options.body = ApiBody(*body);
  // An expired token gets the client's one refresh and one retry (the only
  // retry the client makes); a 401 after that ends the session the usual way.
  options.allowRetry = true;
  options.autoHandleUnauthorized = true;
  options.reportFailures = true;
  std::optional<CompanyApiUnavailable> failure;
  try {
    ApiResponse response = co_await ApiClient::request(path(relative), std::move(options));
    co_return response;
  } catch (const ApiException& e) {
    failure.emplace(e.message(), e.status());
  } catch (const RateLimitedException& e) {
    failure.emplace(e.toString());
  } catch (const std::exception& e) {
    failure.emplace(QString::fromUtf8(e.what()));
  }
  throw *failure;
}

QCoro::Task<CompanyMe> CompanyApi::getMe() {
  const QString callPath = QStringLiteral("/api/me");
  const QString callMethod = QStringLiteral("GET");
  const std::optional<OrderedJson> noBody;
  const ApiResponse r = co_await request(callPath, callMethod, noBody);
  co_return CompanyMe::fromJson(companyDataOf(r));
}

QCoro::Task<CompanyPlan> CompanyApi::getPlan() {
  const QString callPath = QStringLiteral("/api/plan");
  const QString callMethod = QStringLiteral("GET");
  const std::optional<OrderedJson> noBody;
  const ApiResponse r = co_await request(callPath, callMethod, noBody);
  co_return CompanyPlan::fromJson(companyDataOf(r));
}

QCoro::Task<QList<CompanyServer>> CompanyApi::getServers() {
  const QString callPath = QStringLiteral("/api/servers");
  const QString callMethod = QStringLiteral("GET");
  const std::optional<OrderedJson> noBody;
  const ApiResponse r = co_await request(callPath, callMethod, noBody);
  QList<CompanyServer> out;
  for (const CompanyServer& s : companyRecords<CompanyServer>(list(r.data, {"servers"})))
    if (!s.id.isEmpty()) out.append(s);
  co_return out;
}

QCoro::Task<QList<Member>> CompanyApi::getMembers() {
  const QString callPath = QStringLiteral("/api/members");
  const QString callMethod = QStringLiteral("GET");
  const std::optional<OrderedJson> noBody;
  const ApiResponse r = co_await request(callPath, callMethod, noBody);
  QList<Member> out;
  for (const Member& m : companyRecords<Member>(list(r.data, {"members"})))
    if (!m.userId.isEmpty() && m.status != MemberStatus::removed) out.append(m);
  co_return out;
}

QCoro::Task<QList<Landline>> CompanyApi::getLandlines() {
  const QString callPath = QStringLiteral("/api/calls/landlines");
  const QString callMethod = QStringLiteral("GET");
  const std::optional<OrderedJson> noBody;
  const ApiResponse r = co_await request(callPath, callMethod, noBody);
  QList<Landline> out;
  for (const Landline& l : companyRecords<Landline>(list(r.data, {"landlines", "lines"})))
    if (!l.id.isEmpty()) out.append(l);
  co_return out;
}

QCoro::Task<QList<OutboundRequest>> CompanyApi::getOutbound() {
  const QString callPath = QStringLiteral("/api/calls/outbound");
  const QString callMethod = QStringLiteral("GET");
  const std::optional<OrderedJson> noBody;
  const ApiResponse r = co_await request(callPath, callMethod, noBody);
  QList<OutboundRequest> out;
  for (const OutboundRequest& o : companyRecords<OutboundRequest>(list(r.data, {"outbound", "calls", "requests"})))
    if (!o.id.isEmpty()) out.append(o);
  co_return out;
}

QCoro::Task<CompanyServer> CompanyApi::setServerState(QString serverId, ServerState state) {
  const QString p = entryPath(QStringLiteral("/api/servers/"), serverId, QStringLiteral("/state"));
  OrderedJson body = OrderedJson::object();
  body["state"] = CompanyWire::name(state).toStdString();
  const QString callMethod = QStringLiteral("PUT");
  const std::optional<OrderedJson> sentBody(body);
  const ApiResponse r = co_await request(p, callMethod, sentBody);
  co_return CompanyServer::fromJson(companyRecordOf(r));
}

QCoro::Task<CompanyServer> CompanyApi::addServer(QString label, QString endpoint, QString region, qint64 capacity) {
  OrderedJson body = OrderedJson::object();
  body["label"] = label.toStdString();
  body["endpoint"] = endpoint.toStdString();
  if (!region.isEmpty()) body["region"] = region.toStdString();
  body["capacity"] = capacity;
  const QString callPath = QStringLiteral("/api/servers");
  const QString callMethod = QStringLiteral("POST");
  const std::optional<OrderedJson> sentBody(body);
  const ApiResponse r = co_await request(callPath, callMethod, sentBody);
  co_return CompanyServer::fromJson(companyRecordOf(r));
}

QCoro::Task<> CompanyApi::removeMember(QString userId) {
  const QString p = entryPath(QStringLiteral("/api/members/"), userId);
  const QString callMethod = QStringLiteral("DELETE");
  const std::optional<OrderedJson> noBody;
  (void)co_await request(p, callMethod, noBody);
}

QCoro::Task<Member> CompanyApi::setMemberRole(QString userId, CompanyRole role) {
  const QString p = entryPath(QStringLiteral("/api/members/"), userId);
  OrderedJson body = OrderedJson::object();
  body["roles"] = OrderedJson::array({CompanyWire::name(role).toStdString()});
  const QString callMethod = QStringLiteral("PUT");
  const std::optional<OrderedJson> sentBody(body);
  const ApiResponse r = co_await request(p, callMethod, sentBody);
  co_return Member::fromJson(companyRecordOf(r));
}

QCoro::Task<Member> CompanyApi::inviteMember(QString userIdOrEmail, CompanyRole role) {
  OrderedJson body = OrderedJson::object();
  body["userId"] = userIdOrEmail.toStdString();
  body["roles"] = OrderedJson::array({CompanyWire::name(role).toStdString()});
  const QString callPath = QStringLiteral("/api/members");
  const QString callMethod = QStringLiteral("POST");
  const std::optional<OrderedJson> sentBody(body);
  const ApiResponse r = co_await request(callPath, callMethod, sentBody);
  co_return Member::fromJson(companyRecordOf(r));
}

QCoro::Task<OutboundRequest> CompanyApi::createOutbound(QString title, QString intent, QString message, CallMode mode,
                                                         QString fromLineId, QList<CompanyCallTarget> targets) {
  OrderedJson body = OrderedJson::object();
  body["title"] = title.toStdString();
  body["intent"] = intent.toStdString();
  body["message"] = message.toStdString();
  body["mode"] = CompanyWire::name(mode).toStdString();
  if (!fromLineId.isEmpty()) body["fromConnectorId"] = fromLineId.toStdString();
  OrderedJson list = OrderedJson::array();
  for (const CompanyCallTarget& t : targets) {
    OrderedJson target = OrderedJson::object();
    target["number"] = t.number.toStdString();
    if (t.name && !t.name->isEmpty()) target["name"] = t.name->toStdString();
    if (t.data && !t.data->isEmpty()) target["data"] = t.data->toStdString();
    list.push_back(target);
  }
  body["targets"] = list;
  const QString callPath = QStringLiteral("/api/calls/outbound");
  const QString callMethod = QStringLiteral("POST");
  const std::optional<OrderedJson> sentBody(body);
  const ApiResponse r = co_await request(callPath, callMethod, sentBody);
  co_return OutboundRequest::fromJson(companyRecordOf(r));
}

QCoro::Task<OutboundRequest> CompanyApi::launchOutbound(QString requestId) {
  const QString p = entryPath(QStringLiteral("/api/calls/outbound/"), requestId, QStringLiteral("/launch"));
  const QString callMethod = QStringLiteral("POST");
  const std::optional<OrderedJson> noBody;
  const ApiResponse r = co_await request(p, callMethod, noBody);
  co_return OutboundRequest::fromJson(companyRecordOf(r));
}
