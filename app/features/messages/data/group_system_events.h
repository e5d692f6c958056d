#pragma once

// The short lines a group's timeline shows between its messages: a member
// joined, left or was removed, or the group got a new name. The server does
// not send them; they are found by comparing a group-updated event with the
// group as the screen knows it, or read from a member-removed event. A
// departure and a removal of the same member share one id, so the timeline
// shows only the first.

#include "features/messages/data/group_message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

enum class GroupSystemEventKind { joined, left, removed, renamed };

struct GroupSystemEvent {
  QString id;
  GroupSystemEventKind kind = GroupSystemEventKind::joined;
  QString name;  // the member's label, or the group's new name
  QDateTime at;
  bool operator==(const GroupSystemEvent&) const = default;
};

// Members of `updated` not in `current`, in the updated roster's order; at
// their joining time when known.
QList<GroupSystemEvent> diffGroupJoins(const GroupChat& updated, const QDateTime& now, const GroupChat& current);
// Members of `current` gone from `updated`, in the current roster's order.
QList<GroupSystemEvent> diffGroupDepartures(const GroupChat& updated, const QDateTime& now, const GroupChat& current);
// A new name that is not blank and not the current one, spaces aside.
std::optional<GroupSystemEvent> groupRenameEvent(const GroupChat& updated, const QDateTime& now, const GroupChat& current);
// `left` when the member removed themselves, else `removed`.
GroupSystemEvent groupMemberRemovedEvent(const QDateTime& at, const QString& byUserId, const QString& groupId,
                                         const QString& name, const QString& userId);

class AppLocalizations;
// The line the timeline shows for the event.
QString groupSystemEventText(const AppLocalizations& t, const GroupSystemEvent& event);
