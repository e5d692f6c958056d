#pragma once

// What the messages screens ask of the backend: the inbox's pages and
// groups, a person's or a group's record, the removal of a conversation or
// a message, and the scheduled messages ("/messages/schedule"). Failures
// reach the caller.

#include "core/shared/services/api/api_client.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace DirectMessagesApi {

// A person's record ("/user/get"); `report` off keeps a failure out of the error reports.
QCoro::Task<std::optional<QJsonObject>> person(QString userId, bool report = true);
QCoro::Task<std::optional<QJsonObject>> group(QString groupId);
// The inbox's entries `from` to `to`, and its groups; neither failure is reported.
QCoro::Task<std::optional<QJsonObject>> conversations(QString userId, int from, int to);
QCoro::Task<std::optional<QJsonObject>> groups();
// The conversation with `peer`, for `userId` or for every side.
QCoro::Task<> deleteConversation(QString userId, QString peer, bool forEveryone);
// The conversation with `peer` as the organiser removes it.
QCoro::Task<> deleteConversationWith(QString peer);
QCoro::Task<> deleteMessage(QString userId, QString messageId, bool forEveryone);

// The user's scheduled messages; the answer as it came.
QCoro::Task<ApiResponse> schedules();
QCoro::Task<ApiResponse> schedule(QJsonObject body);
QCoro::Task<> updateSchedule(QJsonObject body);
QCoro::Task<> deleteSchedule(QString id);

}  // namespace DirectMessagesApi
