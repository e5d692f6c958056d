#include "features/messages/data/group_message.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/checked_integer.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonDocument>

namespace {

// ISO-8601 text or epoch milliseconds.
std::optional<QDateTime> groupMessageTime(const QJsonValue& v) {
  if (v.isDouble()) {
    const auto ms = CheckedInteger::truncated(v);
    if (!ms) return std::nullopt;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
  }
  return UtcTime::parse(v);
}

}  // namespace

GroupMessage GroupMessage::fromMap(const QJsonObject& m) {
  GroupMessage g;
  g.id = JsonRead::string(m, u"id", JsonRead::string(m, u"_id"));
  g.groupId = JsonRead::string(m, u"groupId");
  g.senderUserId = JsonRead::string(m, u"senderUserId");
  g.fromName = JsonRead::string(m, u"fromName");
  g.text = JsonRead::string(m, u"text");
  QJsonValue attachment = JsonRead::field(m, u"attachment");
  if (attachment.isString()) attachment = QJsonDocument::fromJson(attachment.toString().toUtf8()).object();
  // A local path named by the sender is a file on the sender's computer.
  if (attachment.isObject()) g.attachment = ChatAttachment::fromWire(attachment.toObject());
  const QJsonValue replyTo = JsonRead::field(m, u"replyTo");
  if (!replyTo.isUndefined()) g.replyTo = replyTo;
  g.reactions = JsonRead::field(m, u"reactions").toArray();
  g.isDeleted = JsonRead::boolean(m, u"isDeleted");
  g.isEdited = JsonRead::boolean(m, u"isEdited");
  g.isPinned = JsonRead::boolean(m, u"isPinned");
  g.pinnedAt = groupMessageTime(JsonRead::field(m, u"pinnedAt"));
  g.pinnedByUserId = JsonRead::optString(m, u"pinnedByUserId");
  g.timestamp = groupMessageTime(JsonRead::field(m, u"timestamp")).value_or(Clock::instance().nowUtc());
  return g;
}
