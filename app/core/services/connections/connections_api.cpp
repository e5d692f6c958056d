/*
 * Calls the server's connection endpoints and turns the answers into plain structs. list() and
 * search() send a query, pass the answer through extractList() to get its row objects, and build
 * one item per row with fromJson(), which reads members through fieldsOf() and textOf().
 * request(), accept() and remove() only send and drop the answer. Nothing is caught here, so a
 * failed call or a malformed row reaches whoever awaits the task.
 */
#include "core/services/connections/connections_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"

#include <QJsonArray>
#include <QJsonValue>

#include <array>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A row's fields, read in one pass over its members: the camel-case name
// wins, the Pascal-case one counts when the camel one is missing or null. A
// list reads a few of these for each of its rows, so a row's members are
// looked at once each rather than looked up by two names per field.
template <size_t N>
std::array<QJsonValue, N> fieldsOf(const QJsonObject& o, const std::array<QLatin1StringView, N>& names) {
  // Default-made QJsonValues are null, so a name that never turns up stays null in both arrays.
  std::array<QJsonValue, N> camel, pascal;
  for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
    const QString key = it.key();
    if (key.isEmpty()) continue;
    const QStringView rest = QStringView(key).sliced(1);
    const QChar first = key.front();
    for (size_t i = 0; i < N; ++i) {
      const QLatin1StringView name = names[i];
      // Size and everything after the first letter must match exactly, which leaves only the first
      // letter to tell the two spellings apart. For "userId", both "userId" and "UserId" pass
      // here, while "userID" does not.
      if (key.size() != name.size() || rest != name.sliced(1)) continue;
      if (first == QLatin1Char(name.front())) {
        camel[i] = it.value();
        break;
      }
      if (first == QChar(QLatin1Char(name.front())).toUpper()) {
        pascal[i] = it.value();
        break;
      }
    }
  }
  // Runs after the whole pass because the two spellings may come in either order. With "status"
  // null and "Status" set to "pending", the result is "pending"; with both set, the camel-case
  // value stays.
  for (size_t i = 0; i < N; ++i)
    if (camel[i].isNull()) camel[i] = pascal[i];
  return camel;
}

// A number or a flag is taken as its text.
std::optional<QString> textOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // 17 significant digits are enough to restore any double exactly. A whole number such as 42
  // comes out as "42", without a decimal point.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  // Null, arrays and objects have no text form here and count as absent.
  return std::nullopt;
}

// The trim removes the joining space when a part is missing: no first name and the last name "Lee"
// gives "Lee", and neither gives an empty text.
QString fullName(const std::optional<QString>& first, const std::optional<QString>& last) {
  return (first.value_or(QString()) + QLatin1Char(' ') + last.value_or(QString())).trimmed();
}

// A blank account name gives no handle, so a bare "@" is never returned.
std::optional<QString> handleOf(const std::optional<QString>& accountName) {
  const QString name = accountName.value_or(QString()).trimmed();
  if (name.isEmpty()) return std::nullopt;
  return QStringLiteral("@") + name;
}

}  // namespace

ConnectionUser ConnectionUser::fromJson(const QJsonObject& j) {
  // The indexes into f below follow this order, so a name added in the middle means renumbering
  // the reads after it.
  static constexpr std::array<QLatin1StringView, 6> names{"userId"_L1, "email"_L1, "firstName"_L1,
                                                          "lastName"_L1, "accountName"_L1, "pictureUrl"_L1};
  const std::array<QJsonValue, 6> f = fieldsOf(j, names);
  ConnectionUser u;
  u.userId = textOf(f[0]).value_or(QString());
  u.email = textOf(f[1]);
  u.firstName = textOf(f[2]);
  u.lastName = textOf(f[3]);
  u.accountName = textOf(f[4]);
  u.pictureUrl = textOf(f[5]);
  return u;
}

// Falls back from full name to email to user id, and to a fixed word at the end, so the result is
// never empty.
QString ConnectionUser::displayName() const {
  const QString name = fullName(firstName, lastName);
  if (!name.isEmpty()) return name;
  if (!email.value_or(QString()).isEmpty()) return *email;
  if (!userId.isEmpty()) return userId;
  return QStringLiteral("User");
}

std::optional<QString> ConnectionUser::atHandle() const { return handleOf(accountName); }

ConnectionListItem ConnectionListItem::fromJson(const QJsonObject& j) {
  static constexpr std::array<QLatin1StringView, 3> names{"connectionId"_L1, "status"_L1, "user"_L1};
  const std::array<QJsonValue, 3> f = fieldsOf(j, names);
  ConnectionListItem item;
  item.connectionId = textOf(f[0]).value_or(QString());
  item.status = textOf(f[1]).value_or(QString());
  const QJsonValue& user = f[2];
  // A missing or null user leaves the default ConnectionUser, whose displayName() is "User". Any
  // other non-object value throws, and since list() does not catch it, one such row fails the
  // whole list.
  if (user.isObject())
    item.user = ConnectionUser::fromJson(user.toObject());
  else if (!user.isNull() && !user.isUndefined())
    throw std::invalid_argument("connection user is not an object");
  return item;
}

ConnectionSearchResult ConnectionSearchResult::fromJson(const QJsonObject& j) {
  static constexpr std::array<QLatin1StringView, 8> names{"email"_L1,  "phone"_L1,  "firstName"_L1,    "lastName"_L1,
                                                          "accountName"_L1, "status"_L1, "connectionId"_L1, "pictureUrl"_L1};
  const std::array<QJsonValue, 8> f = fieldsOf(j, names);
  ConnectionSearchResult r;
  r.email = textOf(f[0]);
  r.phone = textOf(f[1]);
  r.firstName = textOf(f[2]);
  r.lastName = textOf(f[3]);
  r.accountName = textOf(f[4]);
  r.status = textOf(f[5]);
  r.connectionId = textOf(f[6]);
  r.pictureUrl = textOf(f[7]);
  return r;
}

// Unlike ConnectionUser, this prefers the handle to the email, and then tries the phone, as a
// search result carries no user id.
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
  // The first key present decides, whatever it holds: if "data" is there but null, "Data" and
  // "value" are not tried and the list is empty.
  if (data->contains("data"))
    v = data->value("data");
  else if (data->contains("Data"))
    v = data->value("Data");
  else if (data->contains("value"))
    v = data->value("value");  // the answer's data was the list itself
  if (!v.isArray()) return out;
  // Elements that are not objects are dropped, so the result can be shorter than the server's
  // array.
  for (const QJsonValue& e : v.toArray())
    if (e.isObject()) out.append(e.toObject());
  return out;
}

// kind is taken by value, so the coroutine has its own copy while it is suspended.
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
  // The person is named by email here; accept() and remove() work on the connection's id instead.
  options.body = ApiBody(QJsonObject{{"targetEmail", targetEmail}});
  (void)co_await ApiClient::request(QStringLiteral("/connections/request"), options);
}

QCoro::Task<> ConnectionsApi::accept(QString connectionId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  const QString path = QStringLiteral("/connections/") + ApiPath::idSegment(connectionId) + QStringLiteral("/accept");
  (void)co_await ApiClient::request(path, options);
}

// Shares its path with accept() up to the id; the DELETE method, with no further segment, is what
// makes it a removal.
QCoro::Task<> ConnectionsApi::remove(QString connectionId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  const QString path = QStringLiteral("/connections/") + ApiPath::idSegment(connectionId);
  (void)co_await ApiClient::request(path, options);
}
