/*
 * Turns address-book calls into REST requests under "/contacts" and reads the JSON answers back
 * into Contact values. The functions keep no state between calls: the user's id travels as the
 * "userId" query parameter and a contact's fields as a JSON body. Adding and updating share one
 * helper that sends and parses, the listing checks its answer itself, and the deletes drop theirs.
 * A failed request leaves as the exception the client throws.
 */
#include "features/connections/services/contacts_service.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/checked_integer.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonValue>

#include <limits>
#include <stdexcept>

namespace {

std::optional<QString> exactText(const QJsonObject& o, const char* key) {
  return JsonRead::optString(o.value(QLatin1String(key)));
}

// Starts the query with the user's id, and callers may append to it, as deleteAllContacts does.
ApiRequestOptions withUser(const QString& method, const QString& userId) {
  ApiRequestOptions options;
  options.method = method;
  options.query = {{QStringLiteral("userId"), userId}};
  return options;
}

QJsonObject contactBody(const ContactFields& f) { return {{"name", f.name}, {"email", f.email}, {"phone", f.phone}}; }

QString contactPath(const QString& contactId) { return QStringLiteral("/contacts/") + ApiPath::idSegment(contactId); }

// Takes its arguments by value because a coroutine's frame keeps them across the wait, where
// references could dangle. An answer without data is read as an empty object rather than treated
// as a failure.
QCoro::Task<Contact> sendContact(QString path, ApiRequestOptions options) {
  const ApiResponse response = co_await ApiClient::request(std::move(path), std::move(options));
  co_return Contact::fromJson(response.data.value_or(QJsonObject()));
}

}  // namespace

Contact Contact::fromJson(const QJsonObject& j) {
  Contact c;
  c.id = exactText(j, "id");
  c.userId = exactText(j, "userId");
  // The name is the one field that is not optional, so an absent name becomes an empty string.
  c.name = exactText(j, "name").value_or(QString());
  c.email = exactText(j, "email");
  c.phone = exactText(j, "phone");
  c.resourceName = exactText(j, "resourceName");
  c.label = exactText(j, "label");
  c.createdDate = exactText(j, "createdDate");
  return c;
}

QCoro::Task<std::pair<int, QList<Contact>>> ContactsService::getContacts(QString userId) {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/contacts"), withUser("GET", userId));
  const QJsonObject data = response.data.value_or(QJsonObject());
  int total = 0;
  const QJsonValue t = data.value(QLatin1String("total"));
  // A missing or null total stays 0, even when the answer does carry items.
  if (!t.isUndefined() && !t.isNull()) {
    const auto n = CheckedInteger::exact(t);
    // The range is checked before the cast, which would otherwise change the value: 2147483648 is
    // a whole number but one more than a 32-bit int holds, so it throws.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
      throw std::invalid_argument("total is not an integer");
    total = static_cast<int>(*n);
  }
  QList<Contact> contacts;
  const QJsonValue items = data.value(QLatin1String("items"));
  if (!items.isUndefined() && !items.isNull()) {
    if (!items.isArray()) throw std::invalid_argument("items is not a list");
    for (const QJsonValue& e : items.toArray()) {
      // One bad element fails the whole listing; no shortened list is returned that would disagree
      // with the total.
      if (!e.isObject()) throw std::invalid_argument("a contact is not an object");
      contacts.append(Contact::fromJson(e.toObject()));
    }
  }
  co_return std::pair<int, QList<Contact>>(total, contacts);
}

QCoro::Task<Contact> ContactsService::addContact(QString userId, ContactFields fields) {
  ApiRequestOptions options = withUser("POST", userId);
  options.body = ApiBody(contactBody(fields));
  Contact added = co_await sendContact(QStringLiteral("/contacts"), std::move(options));
  co_return added;
}

QCoro::Task<Contact> ContactsService::updateContact(QString userId, QString contactId, ContactFields fields) {
  ApiRequestOptions options = withUser("PUT", userId);
  options.body = ApiBody(contactBody(fields));
  const QString path = contactPath(contactId);
  Contact updated = co_await sendContact(path, std::move(options));
  co_return updated;
}

QCoro::Task<> ContactsService::deleteContact(QString userId, QString contactId) {
  const QString path = contactPath(contactId);
  (void)co_await ApiClient::request(path, withUser("DELETE", userId));
}

QCoro::Task<> ContactsService::deleteAllContacts(QString userId) {
  ApiRequestOptions options = withUser("DELETE", userId);
  // The label narrows the delete to the contacts typed in by the user. Imported ones have their
  // own path in deleteAllGoogleContacts.
  options.query.append({QStringLiteral("label"), QStringLiteral("api")});
  (void)co_await ApiClient::request(QStringLiteral("/contacts"), std::move(options));
}

QCoro::Task<> ContactsService::deleteAllGoogleContacts(QString userId) {
  (void)co_await ApiClient::request(QStringLiteral("/contacts/google"), withUser("DELETE", userId));
}

QString ContactsService::googleImportUrl(const QString& userId) {
  // Full encoding keeps the text valid as an address outside Qt, for example a space as %20.
  return ApiClient::buildUrl(QStringLiteral("/contacts/login"), {{QStringLiteral("userId"), userId}})
      .toString(QUrl::FullyEncoded);
}
