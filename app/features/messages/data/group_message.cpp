/*
 * Turns JSON objects into groups, members, replies and messages, and a group back into JSON. The
 * fromMap() methods share a few small readers: groupFirstOf() picks the value among alternative
 * keys, then groupText(), groupTimeOf() or groupFlag() converts it. Bad or missing fields do not
 * fail a reading; they become empty text, no time, false or the plain member role.
 * GroupChat::toMap() writes the keys that fromMap() tries first. keepKnownNames() and copyWith()
 * work on values already read and touch no JSON.
 */
#include "features/messages/data/group_message.h"

#include "features/messages/data/dm_reactions.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/checked_integer.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <initializer_list>

namespace {

// The first of `keys` present and not null.
QJsonValue groupFirstOf(const QJsonObject& m, std::initializer_list<QStringView> keys) {
  // The order of the keys is their priority. A null falls through to the next key, but an empty
  // string is a value and ends the search.
  for (QStringView key : keys) {
    const QJsonValue v = m.value(key);
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

QString groupTextOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Whole numbers are written as integers, so a large numeric id does not turn into exponent
    // form. 2.5 truncates to 2, differs and goes on to the next line, where 17 digits are enough
    // to keep a double exact.
    if (const auto whole = CheckedInteger::truncated(v); whole && double(*whole) == d) return QString::number(*whole);
    return QString::number(d, 'g', 17);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  // Null, missing, array and object values all give empty text, which callers treat as absent.
  return {};
}

QString groupText(const QJsonObject& m, std::initializer_list<QStringView> keys) { return groupTextOf(groupFirstOf(m, keys)); }

// ISO-8601 text or epoch milliseconds.
std::optional<QDateTime> groupTimeOf(const QJsonValue& v) {
  if (v.isDouble()) {
    const auto ms = CheckedInteger::truncated(v);
    // A number that is no usable integer gives no time rather than the epoch.
    if (!ms) return std::nullopt;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
  }
  return UtcTime::parse(v);
}

bool groupFlag(const QJsonObject& m, std::initializer_list<QStringView> keys) {
  // A flag that is missing or cannot be read as a boolean counts as false.
  return JsonRead::optBoolean(groupFirstOf(m, keys)).value_or(false);
}

}  // namespace

GroupRole groupRoleFromText(const QString& text) {
  const QString lower = text.trimmed().toLower();
  if (lower == u"owner") return GroupRole::owner;
  if (lower == u"admin") return GroupRole::admin;
  // Unknown or empty text gives the role with the fewest rights, so canManage() stays false for a
  // role this code does not know.
  return GroupRole::member;
}

// The inverse of groupRoleFromText(): each text returned here reads back as the same role, which
// GroupChat::toMap() relies on.
QString groupRoleText(GroupRole role) {
  switch (role) {
    case GroupRole::owner: return QStringLiteral("owner");
    case GroupRole::admin: return QStringLiteral("admin");
    case GroupRole::member: break;
  }
  return QStringLiteral("member");
}

QString GroupChatMember::label() const {
  const QString trimmed = name.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  // Cut at a code point, so no half of a pair is left.
  const QList<uint> points = userId.toUcs4();
  // Counts code points, not UTF-16 units. An id of exactly 8 is shown whole; "0123456789" becomes
  // "01234567…".
  if (points.size() <= 8) return userId;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 8) + QChar(0x2026);
}

GroupChatMember GroupChatMember::fromMap(const QJsonObject& m) {
  GroupChatMember member;
  member.userId = groupText(m, {u"userId", u"UserId"});
  member.role = groupRoleFromText(groupText(m, {u"role", u"Role"}));
  member.name = groupText(m, {u"name", u"Name"});
  member.pictureUrl = groupText(m, {u"pictureUrl", u"PictureUrl"});
  member.joinedDate = groupTimeOf(groupFirstOf(m, {u"joinedDate", u"JoinedDate"}));
  return member;
}

// Keeps the roster's order and skips members whose id could not be read.
QStringList GroupChat::memberUserIds() const {
  QStringList out;
  for (const GroupChatMember& m : members)
    if (!m.userId.isEmpty()) out << m.userId;
  return out;
}

void GroupChat::keepKnownNames(const GroupChat& known, const QHash<QString, QString>& names) {
  for (GroupChatMember& member : members) {
    // A name that came with the member wins over both fallbacks; one made only of spaces counts as
    // missing.
    if (!member.name.trimmed().isEmpty()) continue;
    // An id that `names` does not hold yields an empty string, which leads on to the search in
    // `known`. If that has no name either, the member stays nameless and label() falls back to the
    // id.
    const QString offered = names.value(member.userId).trimmed();
    if (!offered.isEmpty()) {
      member.name = offered;
      continue;
    }
    for (const GroupChatMember& before : known.members)
      if (before.userId == member.userId && !before.name.trimmed().isEmpty()) {
        member.name = before.name;
        break;
      }
  }
}

GroupChat GroupChat::fromMap(const QJsonObject& m) {
  GroupChat g;
  g.id = groupText(m, {u"id", u"Id", u"_id"});
  g.name = groupText(m, {u"name", u"Name"});
  g.ownerUserId = groupText(m, {u"ownerUserId", u"OwnerUserId"});
  g.pictureUrl = groupText(m, {u"pictureUrl", u"PictureUrl"});
  g.myRole = groupRoleFromText(groupText(m, {u"myRole", u"MyRole"}));
  g.createdDate = groupTimeOf(groupFirstOf(m, {u"createdDate", u"CreatedDate"}));
  g.updatedDate = groupTimeOf(groupFirstOf(m, {u"updatedDate", u"UpdatedDate"}));
  const QJsonValue members = groupFirstOf(m, {u"members", u"Members"});
  // Entries that are not objects are skipped, and a missing or non-array roster leaves the list
  // empty.
  if (members.isArray())
    for (const QJsonValue& v : members.toArray())
      if (v.isObject()) g.members.append(GroupChatMember::fromMap(v.toObject()));
  return g;
}

QJsonObject GroupChat::toMap() const {
  const auto time = [](const std::optional<QDateTime>& at) {
    // UTC with milliseconds, so the instant does not depend on the local time zone and keeps its
    // fraction of a second when read back.
    return at ? QJsonValue(at->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
  };
  QJsonArray roster;
  for (const GroupChatMember& member : members) {
    QJsonObject m{{"userId", member.userId}, {"role", groupRoleText(member.role)}, {"name", member.name},
                  {"pictureUrl", member.pictureUrl}};
    if (member.joinedDate) m.insert("joinedDate", time(member.joinedDate));
    roster.append(m);
  }
  QJsonObject out{{"id", id}, {"name", name}, {"ownerUserId", ownerUserId}, {"pictureUrl", pictureUrl},
                  {"myRole", groupRoleText(myRole)}, {"members", roster}};
  // An unset time is left out altogether, so it reads back as unset.
  if (createdDate) out.insert("createdDate", time(createdDate));
  if (updatedDate) out.insert("updatedDate", time(updatedDate));
  return out;
}

GroupReply GroupReply::fromMap(const QJsonObject& m) {
  return {groupText(m, {u"id", u"Id"}), groupText(m, {u"senderUserId", u"SenderUserId"}), groupText(m, {u"text", u"Text"}),
          messageKindFromName(groupText(m, {u"kind", u"Kind"}))};
}

// Works on a copy and replaces only the fields whose change is set; the original message stays as
// it was.
GroupMessage GroupMessage::copyWith(const Changes& c) const {
  GroupMessage out = *this;
  if (c.text) out.text = *c.text;
  if (c.isEdited) out.isEdited = *c.isEdited;
  if (c.reactions) out.reactions = *c.reactions;
  if (c.isPinned) out.isPinned = *c.isPinned;
  // Two optionals are nested here: an unset outer one keeps the time, while an outer one holding
  // an empty inner one clears it, as unpinning needs.
  if (c.pinnedAt) out.pinnedAt = *c.pinnedAt;
  if (c.pinnedByUserId) out.pinnedByUserId = *c.pinnedByUserId;
  return out;
}

GroupMessage GroupMessage::fromMap(const QJsonObject& m) {
  GroupMessage g;
  // Read before the other fields because the kind falls back on whether an attachment is there.
  QJsonValue attachment = groupFirstOf(m, {u"attachment", u"Attachment"});
  // The hub sends the attachment as JSON text.
  if (attachment.isString()) attachment = QJsonDocument::fromJson(attachment.toString().toUtf8()).object();
  // A local path named by the sender is a file on the sender's computer.
  if (attachment.isObject()) g.attachment = ChatAttachment::fromWire(attachment.toObject());
  g.id = groupText(m, {u"id", u"Id", u"_id"});
  g.groupId = groupText(m, {u"groupId", u"GroupId"});
  g.from = groupText(m, {u"from", u"From", u"senderUserId", u"SenderUserId"});
  g.fromName = groupText(m, {u"fromName", u"FromName"});
  g.text = groupText(m, {u"text", u"Text"});
  // A message that names no kind is what it carries.
  const QString kind = groupText(m, {u"kind", u"Kind"});
  // A kind that is named decides even if it disagrees with the attachment; blank text counts as
  // not named.
  if (!kind.trimmed().isEmpty()) g.kind = messageKindFromName(kind);
  else g.kind = attachment.isObject() ? MessageKind::attachment : MessageKind::text;
  // An empty album id stays unset, so having a value means the message belongs to an album.
  if (const QString album = groupText(m, {u"albumId", u"AlbumId"}); !album.isEmpty()) g.albumId = album;
  const QJsonValue reply = groupFirstOf(m, {u"reply", u"Reply", u"replyTo", u"ReplyTo"});
  // The reply comes either as an object or as the bare id of the message answered. With the bare
  // id, sender and text stay empty and the kind is the enum's zero value. Without either, the text
  // form is empty and no reply is set.
  if (reply.isObject())
    g.reply = GroupReply::fromMap(reply.toObject());
  else if (const QString replyId = groupTextOf(reply); !replyId.isEmpty())
    g.reply = GroupReply{replyId, {}, {}, {}};
  // The first key present decides: an unreadable "createdDate" is not made up for by a good
  // "timestamp" and leads straight to the current time.
  g.createdDate = groupTimeOf(groupFirstOf(m, {u"createdDate", u"CreatedDate", u"timestamp", u"Timestamp"}))
                      .value_or(Clock::instance().nowUtc());
  g.isEdited = groupFlag(m, {u"isEdited", u"IsEdited"});
  g.isDeleted = groupFlag(m, {u"isDeleted", u"IsDeleted"});
  g.reactions = dmParseReactions(groupFirstOf(m, {u"reactions", u"Reactions"}).toVariant());
  g.isPinned = groupFlag(m, {u"isPinned", u"IsPinned"});
  // Unlike the creation time this has no fallback, so a pin without a readable time stays without
  // one.
  g.pinnedAt = groupTimeOf(groupFirstOf(m, {u"pinnedAt", u"PinnedAt"}));
  g.pinnedByUserId = groupText(m, {u"pinnedByUserId", u"PinnedByUserId"});
  return g;
}
