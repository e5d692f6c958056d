#include "features/messages/data/starred_messages_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_json_post.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace {

QJsonValue either(const QJsonObject& o, const char* camel, const char* pascal) {
  const QJsonValue v = o.value(QLatin1String(camel));
  return v.isUndefined() ? o.value(QLatin1String(pascal)) : v;
}

std::optional<QString> textOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return std::nullopt;
}

QString textField(const QJsonObject& o, const char* camel, const char* pascal) {
  return textOf(either(o, camel, pascal)).value_or(QString());
}

}  // namespace

StarredMessageContent StarredMessageContent::fromJson(const QJsonObject& o) {
  StarredMessageContent c;
  c.id = textField(o, "id", "Id");
  c.from = textField(o, "from", "From");
  c.to = textField(o, "to", "To");
  c.text = textOf(either(o, "text", "Text"));
  if (const auto kind = textOf(either(o, "kind", "Kind"))) c.kind = *kind;
  c.createdDate = textField(o, "createdDate", "CreatedDate");
  const QJsonValue deleted = either(o, "isDeleted", "IsDeleted");
  c.isDeleted = deleted.isBool() && deleted.toBool();
  c.attachmentUrl = textOf(either(o, "attachmentUrl", "AttachmentUrl"));
  c.attachmentType = textOf(either(o, "attachmentType", "AttachmentType"));
  c.attachmentFileName = textOf(either(o, "attachmentFileName", "AttachmentFileName"));
  return c;
}

QVariantMap StarredMessageContent::toSnapshot() const {
  QVariantMap row{{"id", id},
                  {"messageId", id},
                  {"from", from},
                  {"to", to},
                  {"body", text.value_or(QString())},
                  {"type", kind},
                  {"createdDate", createdDate},
                  {"isDeleted", isDeleted}};
  if (attachmentUrl && !attachmentUrl->isEmpty())
    row.insert(QStringLiteral("attachment"), QVariantMap{{"url", *attachmentUrl},
                                                         {"fileName", attachmentFileName.value_or(QString())},
                                                         {"type", attachmentType.value_or(QString())}});
  return row;
}

std::optional<StarredMessage> StarredMessage::fromJson(const QJsonObject& o) {
  StarredMessage m;
  m.messageId = textField(o, "messageId", "MessageId");
  if (m.messageId.isEmpty()) return std::nullopt;
  m.otherUserId = textField(o, "otherUserId", "OtherUserId");
  const QJsonValue content = either(o, "message", "Message");
  if (content.isObject()) m.message = StarredMessageContent::fromJson(content.toObject());
  return m;
}

QCoro::Task<bool> StarredMessagesApi::star(QString messageId) {
  const QString id = messageId.trimmed();
  if (id.isEmpty()) co_return false;
  OrderedJson body = OrderedJson::object();
  body["messageId"] = OrderedJsonIo::fromQString(id);
  (void)co_await apiPostJson(QStringLiteral("/message/star"), std::move(body));
  co_return true;
}

QCoro::Task<bool> StarredMessagesApi::unstar(QString messageId) {
  const QString id = messageId.trimmed();
  if (id.isEmpty()) co_return false;
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = {{QStringLiteral("messageId"), id}};
  (void)co_await ApiClient::request(QStringLiteral("/message/star"), std::move(options));
  co_return true;
}

QCoro::Task<std::optional<QList<StarredMessage>>> StarredMessagesApi::list() {
  ApiRequestOptions options;
  options.cacheOffline = false;
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/messages/starred"), std::move(options));
  if (!answer.success) co_return std::nullopt;
  QList<StarredMessage> out;
  if (!answer.data) co_return out;
  QJsonValue listed = answer.data->value(QLatin1String("value"));
  if (listed.isUndefined()) listed = answer.data->value(QLatin1String("data"));
  if (listed.isUndefined()) listed = answer.data->value(QLatin1String("items"));
  for (const QJsonValue& v : listed.toArray()) {
    if (!v.isObject()) continue;
    if (auto m = StarredMessage::fromJson(v.toObject())) out.append(*m);
  }
  co_return out;
}
