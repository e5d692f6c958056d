/*
 * Turns the three reminder operations into requests through ApiClient, each carrying the user id
 * in the query. Reading unwraps the answer and parses it entry by entry, while the writes wait for
 * the answer and drop its content. Nothing is caught here, so a failed request throws out of the
 * caller's await.
 */
#include "features/reminders/data/reminders_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <utility>

namespace {

ApiQuery userQuery(const QString& userId) { return {{QStringLiteral("userId"), userId}}; }

QString reminderPath(const QString& id) { return QStringLiteral("/Reminder/") + ApiPath::idSegment(id); }

}  // namespace

namespace RemindersApi {

QCoro::Task<QList<Reminder>> list(QString userId) {
  ApiRequestOptions options;
  options.query = userQuery(userId);
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Reminder/list"), std::move(options));
  const QJsonObject data = answer.data.value_or(QJsonObject());
  QJsonValue entries;
  // The first key holding anything but null wins, even when its value is no array: {"value": null,
  // "data": [...]} reads data, while {"value": {}, "data": [...]} gives an empty list.
  for (const char* key : {"value", "data", "Data"}) {
    const QJsonValue v = data.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) {
      entries = v;
      break;
    }
  }
  QList<Reminder> out;
  for (const QJsonValue& entry : entries.toArray()) {
    if (!entry.isObject()) continue;
    Reminder r = Reminder::fromMap(entry.toObject());
    if (!r.id.isEmpty()) out.append(std::move(r));
  }
  co_return out;
}

QCoro::Task<> save(QString userId, std::optional<QString> editedId, OrderedJson body) {
  ApiRequestOptions options;
  // An edit is a PUT to the reminder's own path and a new one a POST to the bare path.
  options.method = editedId ? QStringLiteral("PUT") : QStringLiteral("POST");
  options.query = userQuery(userId);
  options.body = ApiBody(body);
  const QString path = editedId ? reminderPath(*editedId) : QStringLiteral("/Reminder");
  (void)co_await ApiClient::request(path, std::move(options));
}

QCoro::Task<> remove(QString userId, QString id) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = userQuery(userId);
  (void)co_await ApiClient::request(reminderPath(id), std::move(options));
}

}  // namespace RemindersApi
