#pragma once

// A message's reactions in every shape the server and the local database
// give them, the user's own reaction switched on and off, and the chips
// under a bubble.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A message carries at most this many different emojis.
inline constexpr int maxDistinctReactionEmojis = 20;

struct DmReactionGroup {
  QString emoji;
  int count = 0;
  bool mine = false;
  QDateTime reactedAt;  // the earliest entry's; the epoch when none is readable
};

// Entries {"userId", "emoji", "reactedAt"} from a list or its JSON text,
// camel or Pascal keys; anything else is an empty list.
QVariantList dmParseReactions(const QVariant& value);
bool dmHasOwnReaction(const QVariantList& reactions, const QString& userId, const QString& emoji);
// Removes the user's reaction, or adds it (stamped now, UTC) unless it
// would be the 21st different emoji.
QVariantList dmToggleOwnReaction(const QVariantList& reactions, const QString& userId, const QString& emoji);
// In the order each emoji was first used.
QList<DmReactionGroup> dmGroupReactions(const QVariantList& reactions, const QString& userId);
