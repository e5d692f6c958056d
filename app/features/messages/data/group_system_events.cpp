/*
 * Derives the notices of a group conversation, such as joins, departures and renames, and words
 * them for display. The diff functions and groupRenameEvent() compare the group as it was
 * (`current`) with the group as it is now (`updated`), while groupMemberRemovedEvent() starts from
 * a single reported removal. Event ids are built from what happened and not from a counter or the
 * time, so the same change found twice gets the same id. groupSystemEventText() turns an event
 * into localized text.
 */
#include "features/messages/data/group_system_events.h"

#include "l10n/keys/group.h"

#include <QSet>

namespace {

QSet<QString> userIdsOf(const GroupChat& group) {
  QSet<QString> ids;
  for (const GroupChatMember& m : group.members)
    if (!m.userId.isEmpty()) ids.insert(m.userId);
  return ids;
}

// Shared by the roster diff and the reported removal, so both give one departure the same id even
// when one calls it left and the other removed: "sys-part-g1-u2" for user u2 of group g1.
QString departureId(const QString& groupId, const QString& userId) {
  return QStringLiteral("sys-part-") + groupId + u'-' + userId;
}

}  // namespace

QList<GroupSystemEvent> diffGroupJoins(const GroupChat& updated, const QDateTime& now, const GroupChat& current) {
  const QSet<QString> known = userIdsOf(current);
  QList<GroupSystemEvent> events;
  for (const GroupChatMember& m : updated.members) {
    if (m.userId.isEmpty() || known.contains(m.userId)) continue;
    // The member's own join date is preferred, so a join noticed late still carries the time it
    // happened.
    events.append({QStringLiteral("sys-join-") + updated.id + u'-' + m.userId, GroupSystemEventKind::joined, m.label(),
                   m.joinedDate.value_or(now)});
  }
  return events;
}

QList<GroupSystemEvent> diffGroupDepartures(const GroupChat& updated, const QDateTime& now, const GroupChat& current) {
  const QSet<QString> staying = userIdsOf(updated);
  QList<GroupSystemEvent> events;
  // Walks the old roster, since someone who has gone is no longer in `updated` and their label can
  // only come from here. A roster comparison cannot tell leaving from being removed, so the kind
  // is `left`.
  for (const GroupChatMember& m : current.members) {
    if (m.userId.isEmpty() || staying.contains(m.userId)) continue;
    events.append({departureId(updated.id, m.userId), GroupSystemEventKind::left, m.label(), now});
  }
  return events;
}

std::optional<GroupSystemEvent> groupRenameEvent(const GroupChat& updated, const QDateTime& now, const GroupChat& current) {
  const QString name = updated.name.trimmed();
  // An update without a name is not a rename, and neither is a change of outer spaces only.
  if (name.isEmpty() || name == current.name.trimmed()) return std::nullopt;
  // The new name is part of the id, so renaming to "A" and then to "B" gives two distinct events.
  return GroupSystemEvent{QStringLiteral("sys-rename-") + updated.id + u'-' + name, GroupSystemEventKind::renamed, name,
                          now};
}

GroupSystemEvent groupMemberRemovedEvent(const QDateTime& at, const QString& byUserId, const QString& groupId,
                                         const QString& name, const QString& userId) {
  // Ids are compared without regard to case. The test for empty keeps two missing ids from
  // matching and passing as someone who left on their own.
  const bool self = !userId.isEmpty() && userId.compare(byUserId, Qt::CaseInsensitive) == 0;
  return {departureId(groupId, userId), self ? GroupSystemEventKind::left : GroupSystemEventKind::removed, name, at};
}

QString groupSystemEventText(const AppLocalizations& t, const GroupSystemEvent& event) {
  switch (event.kind) {
    case GroupSystemEventKind::joined: return t.text(tx::groupChatSystemJoined, event.name);
    case GroupSystemEventKind::left: return t.text(tx::groupChatSystemLeft, event.name);
    case GroupSystemEventKind::removed: return t.text(tx::groupChatSystemRemoved, event.name);
    case GroupSystemEventKind::renamed: return t.text(tx::groupChatSystemRenamed, event.name);
  }
  return {};
}
