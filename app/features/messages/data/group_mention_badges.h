#pragma once

// Unread mentions of the signed-in user per group, for the groups list's
// tiles. One store for the process (the app root owns it) and one
// preference, "group_mention_badges_v1", shared by every account of this
// computer: a JSON object of group id to a count above 0, absent when no
// group has one. Every change publishes a new map at once and then writes
// it whole; a preference that cannot be read or written only costs a debug
// line and the counts go on in memory.

#include "core/runtime/service_owner.h"
#include "core/runtime/value_notifier.h"

#include <QMap>
#include <QString>

class GroupMentionBadges {
public:
  using Counts = QMap<QString, int>;
  static inline const QString kPreferenceKey = QStringLiteral("group_mention_badges_v1");

  explicit GroupMentionBadges(AppRoot::Key);
  static GroupMentionBadges& instance();

  // Reads the preference the first time it is asked in the process.
  void load();
  void bump(const QString& groupId);
  void clear(const QString& groupId);

  const ValueNotifier<Counts>& counts() const { return m_counts; }

private:
  void publish(Counts next);

  ValueNotifier<Counts> m_counts;
  bool m_loadStarted = false;
};
