/*
 * Reads reaction entries into one uniform list, switches a user's own entry on or off, and counts
 * entries per emoji for display. Parsing settles key spelling and drops incomplete entries, so the
 * other functions look only for the camel-case keys. None of them changes the list passed in; a
 * toggle returns a new list or the same one.
 */
#include "features/messages/data/dm_reactions.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace {

// An entry without a readable time counts as the epoch, so it sorts ahead of later ones instead of
// being dropped.
QDateTime entryTime(const QVariantMap& entry) {
  const auto time = DmRow::parseIso(DmRow::text(entry.value(QStringLiteral("reactedAt"))));
  return time ? *time : DmRow::epoch();
}

QString entryText(const QVariantMap& entry, const char* key) { return DmRow::text(entry.value(QLatin1String(key))); }

}  // namespace

QVariantList dmParseReactions(const QVariant& value) {
  QVariant list = value;
  if (value.typeId() == QMetaType::QString) {
    const QString text = Util::trimUnicode(value.toString());
    if (text.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray()) return {};
    list = doc.array().toVariantList();
  }
  // A string list passes this check, but its items are not maps, so the loop skips them and the
  // result is still empty.
  if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList) return {};
  QVariantList entries;
  for (const QVariant& item : list.toList()) {
    if (item.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap m = item.toMap();
    const QString userId = Util::trimUnicode(DmRow::text(DmRow::firstPresent(m, {"userId", "UserId"})));
    const QString emoji = Util::trimUnicode(DmRow::text(DmRow::firstPresent(m, {"emoji", "Emoji"})));
    // Both fields are needed: matching and grouping work by user and emoji. A missing time is
    // tolerated and kept as empty text.
    if (userId.isEmpty() || emoji.isEmpty()) continue;
    entries.append(QVariantMap{{"userId", userId},
                               {"emoji", emoji},
                               {"reactedAt", DmRow::text(DmRow::firstPresent(m, {"reactedAt", "ReactedAt"}))}});
  }
  return entries;
}

bool dmHasOwnReaction(const QVariantList& reactions, const QString& userId, const QString& emoji) {
  // Without this, an entry with no user would match a caller with no id.
  if (userId.isEmpty()) return false;
  return std::any_of(reactions.begin(), reactions.end(), [&](const QVariant& r) {
    const QVariantMap m = r.toMap();
    return entryText(m, "userId") == userId && entryText(m, "emoji") == emoji;
  });
}

QVariantList dmToggleOwnReaction(const QVariantList& reactions, const QString& userId, const QString& emoji) {
  if (userId.isEmpty() || emoji.isEmpty()) return reactions;
  if (dmHasOwnReaction(reactions, userId, emoji)) {
    QVariantList kept;
    for (const QVariant& r : reactions) {
      const QVariantMap m = r.toMap();
      // Drops every matching entry, so duplicates of the same user and emoji go in one toggle.
      if (entryText(m, "userId") == userId && entryText(m, "emoji") == emoji) continue;
      kept.append(r);
    }
    return kept;
  }
  QSet<QString> emojis;
  for (const QVariant& r : reactions) emojis.insert(entryText(r.toMap(), "emoji"));
  // The limit counts different emojis, not entries. With 20 in use, a new emoji leaves the list as
  // it was, while joining one of the 20 still works.
  if (!emojis.contains(emoji) && emojis.size() >= maxDistinctReactionEmojis) return reactions;
  QVariantList added = reactions;
  added.append(QVariantMap{{"userId", userId},
                           {"emoji", emoji},
                           {"reactedAt", Clock::instance().nowUtc().toString(Qt::ISODateWithMs)}});
  return added;
}

QList<DmReactionGroup> dmGroupReactions(const QVariantList& reactions, const QString& userId) {
  QList<DmReactionGroup> groups;
  // Maps an emoji to its index in `groups`. An index stays right when the list grows and moves its
  // items; a pointer would not.
  QHash<QString, qsizetype> at;
  for (const QVariant& r : reactions) {
    const QVariantMap m = r.toMap();
    const QString emoji = entryText(m, "emoji");
    if (emoji.isEmpty()) continue;
    const QDateTime time = entryTime(m);
    auto found = at.constFind(emoji);
    if (found == at.constEnd()) {
      found = at.insert(emoji, groups.size());
      // Starts at zero because the shared code below also counts this first entry.
      groups.append({emoji, 0, false, time});
    }
    DmReactionGroup& group = groups[*found];
    ++group.count;
    group.mine = group.mine || (!userId.isEmpty() && entryText(m, "userId") == userId);
    if (time < group.reactedAt) group.reactedAt = time;
  }
  std::stable_sort(groups.begin(), groups.end(), [](const DmReactionGroup& a, const DmReactionGroup& b) {
    // Groups of the same time are ordered by emoji text, so the chips do not depend on the order
    // of the entries.
    if (a.reactedAt != b.reactedAt) return a.reactedAt < b.reactedAt;
    return a.emoji < b.emoji;
  });
  return groups;
}
