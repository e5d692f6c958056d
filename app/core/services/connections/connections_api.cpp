#include "core/services/connections/connections_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"

#include <QJsonArray>
#include <QJsonValue>

#include <stdexcept>

namespace {

// Camel first, then Pascal; a number or a flag is taken as its text. A list
// reads a few of these for each of its rows: the camel name is looked up as
// it stands, the Pascal one only when the camel one is missing or null.
template <qsizetype N>
std::optional<QString> textField(const QJsonObject& o, const char (&camelName)[N]) {
  const QLatin1StringView camel(camelName, N - 1);
  const auto found = o.constFind(camel);
  QJsonValue v = found != o.constEnd() ? found.value() : QJsonValue(QJsonValue::Undefined);
  if (v.isNull() || v.isUndefined()) {
    QString pascal = camel.toString();
    pascal[0] = pascal[0].toUpper();
    v = o.value(pascal);
  }
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return std::nullopt;
}

QString fullName(const std::optional<QString>& first, const std::optional<QString>& last) {
  return (first.value_or(QString()) + QLatin1Char(' ') + last.value_or(QString())).trimmed();
}

std::optional<QString> handleOf(const std::optional<QString>& accountName) {
  const QString name = accountName.value_or(QString()).trimmed();
  if (name.isEmpty()) return std::nullopt;
  return QStringLiteral("@") + name;
}

}  // namespace

ConnectionUser ConnectionUser::fromJson(const QJsonObject& j) {
  ConnectionUser u;
  u.userId = textField(j, "userId").value_or(QString());
  u.email = textField(j, "email");
  u.firstName = textField(j, "firstName");
  u.lastName = textField(j, "lastName");
  u.accountName = textField(j, "accountName");
  u.pictureUrl = textField(j, "pictureUrl");
  return u;
}

QString ConnectionUser::displayName() const {
  const QString name = fullName(firstName, lastName);
  if (!name.isEmpty()) return name;
  if (!email.value_or(QString()).isEmpty()) return *email;
  if (!userId.isEmpty()) return userId;
  return QStringLiteral("User");
}

std::optional<QString> ConnectionUser::atHandle() const { return handleOf(accountName); }

ConnectionListItem ConnectionListItem::fromJson(const QJsonObject& j) {
  ConnectionListItem item;
  item.connectionId = textField(j, "connectionId").value_or(QString());
  item.status = textField(j, "status").value_or(QString());
  const QJsonValue user = j.contains("user") && !j.value("user").isNull() ? j.value("user") : j.value("User");
  if (user.isObject())
    item.user = ConnectionUser::fromJson(user.toObject());
  else if (!user.isNull() && !user.isUndefined())
    throw std::invalid_argument("connection user is not an object");
  return item;
}

ConnectionSearchResult ConnectionSearchResult::fromJson(const QJsonObject& j) {
  ConnectionSearchResult r;
  r.email = textField(j, "email");
  r.phone = textField(j, "phone");
  r.firstName = textField(j, "firstName");
  r.lastName = textField(j, "lastName");
  r.accountName = textField(j, "accountName");
  r.status = textField(j, "status");
  r.connectionId = textField(j, "connectionId");
  r.pictureUrl = textField(j, "pictureUrl");
  return r;
}

QString ConnectionSearchResult::displayName() const {
  const QString name = fullName(firstName, lastName);
  if (!name.isEmpty()) return name;
  if (const auto handle = atHandle()) return *handle;
  if (!email.value_or(QString()).isEmpty()) return *email;
  if (!phone.value_or(QString()).isEmpty()) return *phone;
  return QStringLiteral("User");
}

std::optional<QString> ConnectionSearchResult::atHandle() const { return handleOf(accountName); }

QList<QJsonObject> ConnectionsApi::extractList(const std::optional<QJsonObject>& data) {
  QList<QJsonObject> out;
  if (!data) return out;
  QJsonValue v;
  if (data->contains("data"))
    v = data->value("data");
  else if (data->contains("Data"))
    v = data->value("Data");
  else if (data->contains("value"))
    v = data->value("value");  // the answer's data was the list itself
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray())
    if (e.isObject()) out.append(e.toObject());
  return out;
}

QCoro::Task<QList<ConnectionListItem>> ConnectionsApi::list(QString kind) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("type"), kind}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/connections/list"), options);
  QList<ConnectionListItem> items;
  for (const QJsonObject& o : extractList(response.data)) items.append(ConnectionListItem::fromJson(o));
  co_return items;
}

QCoro::Task<QList<ConnectionSearchResult>> ConnectionsApi::search(QString query) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("q"), query}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/connections/search"), options);
  QList<ConnectionSearchResult> results;
  for (const QJsonObject& o : extractList(response.data)) results.append(ConnectionSearchResult::fromJson(o));
  co_return results;
}

QCoro::Task<> ConnectionsApi::request(QString targetEmail) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(QJsonObject{{"targetEmail", targetEmail}});
  (void)co_await ApiClient::request(QStringLiteral("/connections/request"), options);
}

QCoro::Task<> ConnectionsApi::accept(QString connectionId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  const QString path = QStringLiteral("/connections/") + ApiPath::idSegment(connectionId) + QStringLiteral("/accept");
  (void)co_await ApiClient::request(path, options);
}

QCoro::Task<> ConnectionsApi::remove(QString connectionId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  const QString path = QStringLiteral("/connections/") + ApiPath::idSegment(connectionId);
  (void)co_await ApiClient::request(path, options);
}
