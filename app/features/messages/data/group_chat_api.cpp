/*
 * Wraps the group chat endpoints as coroutines that each build a path and options, await one
 * ApiClient request and convert the reply. Calls that return a group or message give nothing when
 * the reply has no id; list calls skip unusable entries. The calls that return a bool do not look
 * at the reply, so true means that the await ended without an exception. There is no state between
 * calls.
 */
#include "features/messages/data/group_chat_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/services/api/api_response.h"

#include <QJsonArray>
#include <QJsonValue>

#include <utility>

namespace {

const QString kGroups = QStringLiteral("/GroupChat");

// Paths below a group start here, and ids pass through ApiPath::idSegment before they are joined,
// so new endpoints should build on these helpers and not on raw ids.
QString groupPath(const QString& groupId) { return kGroups + u'/' + ApiPath::idSegment(groupId); }
QString messagePath(const QString& groupId, const QString& messageId) {
  return groupPath(groupId) + QStringLiteral("/messages/") + ApiPath::idSegment(messageId);
}

// For requests with a JSON body; their parameters do not go into the query.
ApiRequestOptions withBody(const char* method, const QJsonObject& body) {
  ApiRequestOptions o;
  o.method = QString::fromLatin1(method);
  o.body = ApiBody(body);
  return o;
}

// For requests without a body. What they need besides the path goes into the query, which is empty
// by default.
ApiRequestOptions withMethod(const char* method, ApiQuery query = {}) {
  ApiRequestOptions o;
  o.method = QString::fromLatin1(method);
  o.query = std::move(query);
  return o;
}

QJsonArray listOf(const ApiResponse& r) {
  if (!r.data) return {};
  for (const char* key : {"value", "items"}) {
    const QJsonValue v = r.data->value(QLatin1String(key));
    // The first key that is neither missing nor null decides. A null "value" falls through to
    // "items", but a "value" that is some other type gives an empty list without trying "items".
    if (!v.isUndefined() && !v.isNull()) return v.isArray() ? v.toArray() : QJsonArray();
  }
  return {};
}

// Asks only whether an id is there, not what it holds: an empty text still counts. A true result
// also guarantees that `r.data` is set, which the two converters below rely on.
bool hasId(const ApiResponse& r) {
  if (!r.data) return false;
  for (const char* key : {"id", "Id"}) {
    const QJsonValue v = r.data->value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) return true;
  }
  return false;
}

std::optional<GroupChat> groupOf(const ApiResponse& r) {
  // Must come before the dereference of `r.data`, which may be empty.
  if (!hasId(r)) return std::nullopt;
  return GroupChat::fromMap(*r.data);
}

std::optional<GroupMessage> messageOf(const ApiResponse& r) {
  if (!hasId(r)) return std::nullopt;
  return GroupMessage::fromMap(*r.data);
}

}  // namespace

// An empty result can mean no groups or a reply without a usable list; the caller cannot tell them
// apart.
QCoro::Task<QList<GroupChat>> GroupChatApi::listMine() {
  const ApiResponse r = co_await ApiClient::request(kGroups);
  QList<GroupChat> out;
  for (const QJsonValue& v : listOf(r)) {
    if (!v.isObject()) continue;
    GroupChat g = GroupChat::fromMap(v.toObject());
    // A group without an id could not be addressed by the other calls, so it is left out.
    if (!g.id.isEmpty()) out.append(std::move(g));
  }
  co_return out;
}

// Parameters are taken by value here and in the other calls. A coroutine keeps its own copies
// while suspended, whereas a reference could outlive the caller's string.
QCoro::Task<std::optional<GroupChat>> GroupChatApi::get(QString groupId) {
  const QString path = groupPath(groupId);
  const ApiResponse r = co_await ApiClient::request(path);
  co_return groupOf(r);
}

QCoro::Task<std::optional<GroupChat>> GroupChatApi::create(QStringList memberUserIds, QString name) {
  // The name is sent even when empty, and the member ids go as a plain array in the order given.
  const QJsonObject body{{"name", name}, {"memberUserIds", QJsonArray::fromStringList(memberUserIds)}};
  const ApiRequestOptions request = withBody("POST", body);
  const ApiResponse r = co_await ApiClient::request(kGroups, request);
  co_return groupOf(r);
}

QCoro::Task<std::optional<GroupChat>> GroupChatApi::rename(QString groupId, QString name) {
  const QString path = groupPath(groupId);
  // The body holds only the name, so the request mentions no other property of the group.
  const ApiRequestOptions request = withBody("PATCH", QJsonObject{{"name", name}});
  const ApiResponse r = co_await ApiClient::request(path, request);
  co_return groupOf(r);
}

QCoro::Task<bool> GroupChatApi::deleteGroup(QString groupId) {
  const QString path = groupPath(groupId);
  const ApiRequestOptions request = withMethod("DELETE");
  (void)co_await ApiClient::request(path, request);
  // Reached when the await returns normally; an exception from the request would pass to the
  // caller instead.
  co_return true;
}

// Returns the group as the reply describes it, so a caller can replace its copy and need not edit
// the member list itself.
QCoro::Task<std::optional<GroupChat>> GroupChatApi::addMember(QString groupId, QString userId) {
  const QString path = groupPath(groupId) + QStringLiteral("/members");
  const ApiRequestOptions request = withBody("POST", QJsonObject{{"userId", userId}});
  const ApiResponse r = co_await ApiClient::request(path, request);
  co_return groupOf(r);
}

QCoro::Task<bool> GroupChatApi::removeMember(QString groupId, QString userId) {
  // The user is named in the path, so the request needs no body.
  const QString path = groupPath(groupId) + QStringLiteral("/members/") + ApiPath::idSegment(userId);
  const ApiRequestOptions request = withMethod("DELETE");
  (void)co_await ApiClient::request(path, request);
  co_return true;
}

QCoro::Task<std::optional<GroupChat>> GroupChatApi::setRole(QString groupId, QString userId, QString role) {
  const QString path =
      groupPath(groupId) + QStringLiteral("/members/") + ApiPath::idSegment(userId) + QStringLiteral("/role");
  // The role text goes out as given; no list of allowed roles is checked here.
  const ApiRequestOptions request = withBody("PATCH", QJsonObject{{"role", role}});
  const ApiResponse r = co_await ApiClient::request(path, request);
  co_return groupOf(r);
}

QCoro::Task<QList<GroupMessage>> GroupChatApi::history(QString groupId) {
  const QString path = groupPath(groupId) + QStringLiteral("/messages");
  // One request with a fixed `take` of 50 and no paging. The messages keep the order of the reply.
  const ApiRequestOptions request = withMethod("GET", {{QStringLiteral("take"), QStringLiteral("50")}});
  const ApiResponse r = co_await ApiClient::request(path, request);
  QList<GroupMessage> out;
  for (const QJsonValue& v : listOf(r)) {
    if (!v.isObject()) continue;
    GroupMessage m = GroupMessage::fromMap(v.toObject());
    if (!m.id.isEmpty()) out.append(std::move(m));
  }
  co_return out;
}

QCoro::Task<std::optional<GroupMessage>> GroupChatApi::sendMessage(QString groupId, GroupSendOptions options) {
  const QString path = groupPath(groupId) + QStringLiteral("/messages");
  QJsonObject body;
  // Only the options that are set become keys, so an unset one is absent rather than null. A text
  // with a reply id sends "text" and "replyToMessageId" and no "attachment".
  if (options.text) body.insert(QStringLiteral("text"), *options.text);
  if (options.attachment) body.insert(QStringLiteral("attachment"), *options.attachment);
  if (options.replyToMessageId) body.insert(QStringLiteral("replyToMessageId"), *options.replyToMessageId);
  const ApiRequestOptions request = withBody("POST", body);
  const ApiResponse r = co_await ApiClient::request(path, request);
  co_return messageOf(r);
}

QCoro::Task<std::optional<GroupMessage>> GroupChatApi::editMessage(QString groupId, QString messageId, QString text) {
  const QString path = messagePath(groupId, messageId);
  // An edit carries the text alone; attachment and reply reference are not part of it.
  const ApiRequestOptions request = withBody("PATCH", QJsonObject{{"text", text}});
  const ApiResponse r = co_await ApiClient::request(path, request);
  co_return messageOf(r);
}

QCoro::Task<bool> GroupChatApi::deleteMessage(QString groupId, QString messageId, bool forEveryone) {
  const QString path = messagePath(groupId, messageId);
  // Query values are texts, so the flag is spelled out. It is sent in both cases, never left to a
  // default of the server.
  const QString flag = forEveryone ? QStringLiteral("true") : QStringLiteral("false");
  const ApiRequestOptions request = withMethod("DELETE", {{QStringLiteral("deleteForEveryone"), flag}});
  (void)co_await ApiClient::request(path, request);
  co_return true;
}

QCoro::Task<bool> GroupChatApi::setPinned(QString groupId, QString messageId, bool pinned) {
  // With an empty id the path would not name a message, so the call ends with false before any
  // request is made.
  if (messageId.isEmpty()) co_return false;
  const QString path = messagePath(groupId, messageId) + QStringLiteral("/pin");
  // One endpoint both pins and unpins; the bool in the body tells which.
  const ApiRequestOptions request = withBody("POST", QJsonObject{{"pinned", pinned}});
  (void)co_await ApiClient::request(path, request);
  co_return true;
}

QCoro::Task<bool> GroupChatApi::addReaction(QString groupId, QString messageId, QString emoji) {
  // Stops before the request when either part is missing. False here means nothing was sent.
  if (messageId.isEmpty() || emoji.isEmpty()) co_return false;
  const QString path = messagePath(groupId, messageId) + QStringLiteral("/reactions");
  const ApiRequestOptions request = withBody("POST", QJsonObject{{"emoji", emoji}});
  (void)co_await ApiClient::request(path, request);
  co_return true;
}

QCoro::Task<bool> GroupChatApi::removeReaction(QString groupId, QString messageId, QString emoji) {
  if (messageId.isEmpty() || emoji.isEmpty()) co_return false;
  const QString path = messagePath(groupId, messageId) + QStringLiteral("/reactions");
  // Same path as adding, but the emoji travels in the query, because a request from withMethod has
  // no body.
  const ApiRequestOptions request = withMethod("DELETE", {{QStringLiteral("emoji"), emoji}});
  (void)co_await ApiClient::request(path, request);
  co_return true;
}
