/*
 * Reads the member's consent page and objections, and sets or withdraws an objection. Every
 * request goes through call(), which keeps answers out of the offline cache and turns the client's
 * errors into TenantConsentFailure. objectOf() and listOf() then unwrap the answer, whose payload
 * may sit under one of several keys, before the model types parse it.
 */
#include "features/support_consent/data/tenant_consent_gateway.h"

#include <QJsonArray>
#include <QJsonValue>

// m_what is built from the members, not from the moved-out parameters, so message, status and code
// must be declared before it.
TenantConsentFailure::TenantConsentFailure(QString message_, std::optional<int> status_, std::optional<QString> code_)
    : message(std::move(message_)), status(status_), code(std::move(code_)), m_what(toString().toStdString()) {}

QString TenantConsentFailure::toString() const {
  // Status 409 with code "busy" gives "TenantConsentFailure(409/busy): " and the message; with
  // neither, the brackets hold "null".
  QString out = QStringLiteral("TenantConsentFailure(") + (status ? QString::number(*status) : QStringLiteral("null"));
  if (code) out += QLatin1Char('/') + *code;
  return out + QStringLiteral("): ") + message;
}

const HttpTenantConsentGateway& HttpTenantConsentGateway::instance() {
  static const HttpTenantConsentGateway gateway;
  return gateway;
}

QCoro::Task<ApiResponse> HttpTenantConsentGateway::call(QString path, QString method, ApiQuery query) const {
  ApiRequestOptions options;
  options.method = method;
  options.query = std::move(query);
  options.cacheOffline = false;
  try {
    // Awaited inside the try, so failures that come while the request runs are caught here too.
    co_return co_await ApiClient::request(path, options);
  } catch (const ApiException& e) {
    // Keeps status and code, which the general handler below cannot supply.
    throw TenantConsentFailure(e.message(), e.status(), e.code());
  } catch (const std::exception& e) {
    throw TenantConsentFailure(QString::fromUtf8(e.what()));
  }
}

// The first key present decides. {"data": {"a": 1}} gives {"a": 1}, but a "value" that is null or
// no object ends the search, and the whole answer is used.
QJsonObject HttpTenantConsentGateway::objectOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  for (const char* key : {"value", "data"}) {
    const QJsonValue v = data->value(QLatin1String(key));
    if (v.isUndefined()) continue;
    if (v.isObject()) return v.toObject();
    break;
  }
  return *data;
}

// Here too the first key present decides: null means empty, and anything else but a list throws.
// Entries that are not objects are dropped, so {"items": [1, {}]} gives one object.
QList<QJsonObject> HttpTenantConsentGateway::listOf(const std::optional<QJsonObject>& data) {
  if (!data) return {};
  for (const char* key : {"value", "data", "items", "Items"}) {
    const QJsonValue v = data->value(QLatin1String(key));
    if (v.isUndefined()) continue;
    if (v.isNull()) return {};
    if (!v.isArray()) throw TenantConsentFailure(QStringLiteral("The answer holds no list"));
    QList<QJsonObject> out;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) out.append(e.toObject());
    return out;
  }
  return {};
}

QCoro::Task<TenantSupportConsentPage> HttpTenantConsentGateway::myConsents() const {
  const QString path = QStringLiteral("/support/transparency/my-account");
  const ApiResponse response = co_await call(path);
  const QJsonObject page = objectOf(response.data);
  // A grant list of another type is unreadable, never an empty page.
  for (const char* key : {"tenantGrants", "TenantGrants"}) {
    const QJsonValue v = page.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) continue;
    // Checked before fromJson(), so an unreadable list fails loudly instead of looking like no
    // grants. Null or absent moves on to the other spelling.
    if (!v.isArray()) throw TenantConsentFailure(QStringLiteral("The consent list could not be read"));
    break;
  }
  co_return TenantSupportConsentPage::fromJson(page);
}

QCoro::Task<QList<TenantSupportObjection>> HttpTenantConsentGateway::myObjections() const {
  const QString path = QStringLiteral("/support/consent/objections");
  const ApiResponse response = co_await call(path);
  QList<TenantSupportObjection> out;
  for (const QJsonObject& o : listOf(response.data)) {
    TenantSupportObjection objection = TenantSupportObjection::fromJson(o);
    // An objection without a tenantRootId cannot be matched to a tenant and is left out.
    if (!objection.tenantRootId.isEmpty()) out.append(std::move(objection));
  }
  co_return out;
}

// Both directions use the same path and the same spaceId in the query; only the method differs,
// POST to object and DELETE to withdraw.
QCoro::Task<> HttpTenantConsentGateway::setObjection(bool object, QString spaceId) const {
  ApiQuery query{{QStringLiteral("spaceId"), spaceId}};
  const QString method = object ? QStringLiteral("POST") : QStringLiteral("DELETE");
  const QString path = QStringLiteral("/support/consent/objections");
  (void)co_await call(path, method, query);
}
