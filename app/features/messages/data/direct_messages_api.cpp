/*
 * Builds the requests for people, groups, conversations, messages and scheduled messages, and
 * passes them to ApiClient. Each function is a coroutine that makes one request and keeps no
 * state. The lookups hand back just the answer's data, schedules and schedule return the whole
 * response, and the remaining changes drop the answer. Arguments are taken by value because a
 * coroutine may outlive its caller's variables while it waits.
 */
#include "features/messages/data/direct_messages_api.h"

#include <utility>

namespace {

// One path serves listing, creating, changing and deleting schedules; the request method tells
// them apart. The static string outlives the suspended calls that refer to it.
const QString& schedulesPath() {
  static const QString path = QStringLiteral("/messages/schedule");
  return path;
}

// Query values are text, so a bool has to be spelled out.
QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

namespace DirectMessagesApi {

// The caller chooses whether a failure is reported. The result can be empty, so it must be checked
// before use.
QCoro::Task<std::optional<QJsonObject>> person(QString userId, bool report) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  options.reportFailures = report;
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/user/get"), std::move(options));
  co_return answer.data;
}

QCoro::Task<std::optional<QJsonObject>> group(QString groupId) {
  // The id becomes part of the path here, not a query value, so it is encoded to keep a character
  // such as a slash from splitting the segment.
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/GroupChat/") + ApiClient::encodePathSegment(groupId));
  co_return answer.data;
}

// The bounds are sent as given, with no check that from comes before to. Failure reporting is off,
// so an empty result is the caller's sign that no data came.
QCoro::Task<std::optional<QJsonObject>> conversations(QString userId, int from, int to) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId},
                   {QStringLiteral("from"), QString::number(from)},
                   {QStringLiteral("to"), QString::number(to)}};
  options.reportFailures = false;
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/DirectMessage/conversations"), std::move(options));
  co_return answer.data;
}

QCoro::Task<std::optional<QJsonObject>> groups() {
  ApiRequestOptions options;
  options.reportFailures = false;
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/GroupChat"), std::move(options));
  co_return answer.data;
}

// Nothing from the answer reaches the caller, so completion alone does not show what the server
// replied.
QCoro::Task<> deleteConversation(QString userId, QString peer, bool forEveryone) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = {{QStringLiteral("userId"), userId},
                   {QStringLiteral("otherUserId"), peer},
                   {QStringLiteral("deleteForEveryone"), flag(forEveryone)}};
  (void)co_await ApiClient::request(QStringLiteral("/DirectMessage/conversation"), std::move(options));
}

// Same endpoint as deleteConversation, but it names only the peer and leaves both the user and the
// choice of deleting for everyone out of the query.
QCoro::Task<> deleteConversationWith(QString peer) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = {{QStringLiteral("otherUserId"), peer}};
  (void)co_await ApiClient::request(QStringLiteral("/DirectMessage/conversation"), std::move(options));
}

QCoro::Task<> deleteMessage(QString userId, QString messageId, bool forEveryone) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = {{QStringLiteral("userId"), userId},
                   {QStringLiteral("messageId"), messageId},
                   {QStringLiteral("deleteForEveryone"), flag(forEveryone)}};
  (void)co_await ApiClient::request(QStringLiteral("/DirectMessage/message"), std::move(options));
}

QCoro::Task<ApiResponse> schedules() { co_return co_await ApiClient::request(schedulesPath()); }

// Returns the full response, so the caller can look at more than its data.
QCoro::Task<ApiResponse> schedule(QJsonObject body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = body;
  co_return co_await ApiClient::request(schedulesPath(), std::move(options));
}

// Unlike deleteSchedule there is no separate id argument, so whatever identifies the schedule has
// to be in the body.
QCoro::Task<> updateSchedule(QJsonObject body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.body = body;
  (void)co_await ApiClient::request(schedulesPath(), std::move(options));
}

// The id travels in the query and no body is sent.
QCoro::Task<> deleteSchedule(QString id) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = {{QStringLiteral("id"), id}};
  (void)co_await ApiClient::request(schedulesPath(), std::move(options));
}

}  // namespace DirectMessagesApi
