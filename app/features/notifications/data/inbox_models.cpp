/*
 * Turns the inbox's JSON answers into value records and derives from them what callers need: a
 * resolver map, a changed copy, a failure text. Reading goes through InboxRead, which tries a
 * camelCase and then a PascalCase key and yields a default instead of an exception, so a damaged
 * answer still gives a usable record. A page builds its rows with the notification's own reader,
 * and page and settings share one rule for the categories. copyWith and toggled return new values
 * and leave the original as it was.
 */
#include "features/notifications/data/inbox_models.h"

#include "features/notifications/data/inbox_read.h"

#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>

namespace InboxCategories {
const QStringList& defaults() {
  static const QStringList list{QStringLiteral("devices"), QStringLiteral("calls"),   QStringLiteral("messages"),
                                QStringLiteral("people"),  QStringLiteral("tasks"),   QStringLiteral("billing"),
                                QStringLiteral("security"), QStringLiteral("system")};
  return list;
}
}  // namespace InboxCategories

namespace {
std::optional<QString> inboxNonEmpty(QString text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Defaults stand in only for a missing or non-list value. An empty list from the server is a valid
// answer and stays empty.
QStringList inboxCategoriesOf(const QJsonObject& json) {
  return InboxRead::texts(InboxRead::pick(json, {"categories", "Categories"})).value_or(InboxCategories::defaults());
}
}  // namespace

QDateTime InboxNotification::epoch() { return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime); }

InboxNotification InboxNotification::fromJson(const QJsonObject& json) {
  using namespace InboxRead;
  InboxNotification n;
  n.id = text(json, {"id", "Id"});
  n.title = text(json, {"title", "Title"});
  n.message = text(json, {"message", "Message"});
  n.type = text(json, {"type", "Type"});
  n.category = text(json, {"category", "Category"});
  n.at = date(json, {"at", "At", "notificationDate", "NotificationDate"}).value_or(epoch());
  n.route = inboxNonEmpty(text(json, {"route", "Route"}));
  // Null entries are left out, so a key in the map always has a sent value behind it. Nested lists
  // and objects are kept as compact JSON text.
  if (const auto data = pick(json, {"data", "Data"}); data && data->isObject()) {
    const QJsonObject map = data->toObject();
    for (auto it = map.begin(); it != map.end(); ++it)
      if (!it.value().isNull() && !it.value().isUndefined()) n.data.insert(it.key(), textOf(it.value()));
  }
  n.products = texts(pick(json, {"products", "Products"})).value_or(QStringList());
  n.tenantRootId = inboxNonEmpty(text(json, {"tenantRootId", "TenantRootId"}));
  n.spaceId = inboxNonEmpty(text(json, {"spaceId", "SpaceId"}));
  // A missing or unreadable count reads as 0 and is raised to 1; the upper bound keeps the cast to
  // int in range.
  n.count = static_cast<int>(std::clamp<qint64>(integer(pick(json, {"count", "Count"})), 1, maxCount));
  n.isRead = flag(pick(json, {"isRead", "IsRead"}));
  n.readAt = date(json, {"readAt", "ReadAt"});
  return n;
}

InboxNotification InboxNotification::copyWith(bool read) const {
  InboxNotification copy = *this;
  copy.isRead = read;
  return copy;
}

QVariantMap InboxNotification::resolverData() const {
  QVariantMap out;
  for (auto it = data.begin(); it != data.end(); ++it) out.insert(it.key(), it.value());
  // Inserted after the data, so the notification's own type and route replace entries of the same
  // name: data {type: a} with type b gives b.
  if (!type.isEmpty()) out.insert(QStringLiteral("type"), type);
  if (route && !route->isEmpty()) out.insert(QStringLiteral("route"), *route);
  return out;
}

InboxPage InboxPage::fromJson(const QJsonObject& json) {
  using namespace InboxRead;
  InboxPage page;
  if (const auto items = pick(json, {"items", "Items"}); items && items->isArray()) {
    for (const QJsonValue& v : items->toArray())
      if (v.isObject()) page.items.append(InboxNotification::fromJson(v.toObject()));
  }
  page.unreadCount = static_cast<int>(std::clamp<qint64>(integer(pick(json, {"unreadCount", "UnreadCount"})), 0, INT_MAX));
  page.hasMore = flag(pick(json, {"hasMore", "HasMore"}));
  page.nextBefore = date(json, {"nextBefore", "NextBefore"});
  page.categories = inboxCategoriesOf(json);
  return page;
}

InboxSettings InboxSettings::fromJson(const QJsonObject& json) {
  InboxSettings s;
  const QStringList muted = InboxRead::texts(InboxRead::pick(json, {"muted", "Muted"})).value_or(QStringList());
  s.muted = QSet<QString>(muted.begin(), muted.end());
  s.categories = inboxCategoriesOf(json);
  return s;
}

InboxSettings InboxSettings::toggled(const QString& category, bool receive) const {
  InboxSettings next = *this;
  if (receive)
    next.muted.remove(category);
  else
    next.muted.insert(category);
  return next;
}

// m_what is built last, from the finished other members, because toString() reads them. It is
// stored because what() hands out a pointer that must stay valid as long as the exception.
InboxFailure::InboxFailure(QString message, std::optional<int> status, std::optional<QString> code)
    : m_message(std::move(message)), m_status(status), m_code(std::move(code)), m_what(toString().toUtf8()) {}

QString InboxFailure::toString() const {
  // One arg() call with all three texts fills the places in a single pass, so a "%1" inside the
  // message is not replaced.
  return QStringLiteral("InboxFailure(%1, %2): %3")
      .arg(m_status ? QString::number(*m_status) : QStringLiteral("null"), m_code.value_or(QStringLiteral("null")),
           m_message);
}
