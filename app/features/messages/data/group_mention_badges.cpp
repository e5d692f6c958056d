/*
 * Holds a map of counts in a notifier and mirrors it to one preference as JSON text. load() fills
 * the map from that text, while bump() and clear() copy the current map, change the copy and pass
 * it to publish(), which sets the notifier before it writes. Call load() before the first bump():
 * publish() writes the whole map, so counts that are still only in the preference would be
 * overwritten.
 */
#include "features/messages/data/group_mention_badges.h"

#include "core/shared/services/storage/preferences.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <limits>
#include <optional>
#include <utility>

namespace {

// 3 and "3" both count; anything else, 0 and below included, does not.
int countOf(const QJsonValue& value) {
  bool ok = false;
  int n = 0;
  if (value.isString()) {
    n = value.toString().trimmed().toInt(&ok);
  } else if (value.isDouble()) {
    const double d = value.toDouble();
    // The range tests come first because casting an out-of-range double is undefined. The round
    // trip then drops fractions: 2.5 becomes 2 and differs, 3.0 stays 3.
    ok = d >= 1 && d <= double(std::numeric_limits<int>::max()) && d == double(qint64(d));
    if (ok) n = int(d);
  }
  return ok && n > 0 ? n : 0;
}

}  // namespace

GroupMentionBadges::GroupMentionBadges(AppRoot::Key) {}

GroupMentionBadges& GroupMentionBadges::instance() { return AppRoot::current().get<GroupMentionBadges>(); }

void GroupMentionBadges::load() {
  if (m_loadStarted) return;
  // Set before the read, so a missing or unreadable preference is not tried again.
  m_loadStarted = true;
  const std::optional<QString> text = Preferences::instance().getString(kPreferenceKey);
  if (!text || text->trimmed().isEmpty()) return;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    qDebug().noquote() << "[GroupMentionBadges] unreadable counts";
    return;
  }
  Counts loaded;
  const QJsonObject all = doc.object();
  for (auto it = all.begin(); it != all.end(); ++it)
    if (const int n = countOf(it.value()); n > 0) loaded.insert(it.key(), n);
  m_counts.setValue(std::move(loaded));
}

void GroupMentionBadges::bump(const QString& groupId) {
  if (groupId.isEmpty()) return;
  Counts next = m_counts.value();
  // A group not yet in the map starts from 0, so its first bump gives 1.
  next[groupId] += 1;
  publish(std::move(next));
}

void GroupMentionBadges::clear(const QString& groupId) {
  // A group without a count changes nothing, so neither a notification nor a write follows.
  if (groupId.isEmpty() || !m_counts.value().contains(groupId)) return;
  Counts next = m_counts.value();
  next.remove(groupId);
  publish(std::move(next));
}

void GroupMentionBadges::publish(Counts next) {
  m_counts.setValue(next);
  bool ok = false;
  if (next.isEmpty()) {
    ok = Preferences::instance().remove(kPreferenceKey);
  } else {
    QJsonObject all;
    for (auto it = next.cbegin(); it != next.cend(); ++it) all.insert(it.key(), it.value());
    ok = Preferences::instance().setString(kPreferenceKey,
                                           QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
  }
  if (!ok) qDebug().noquote() << "[GroupMentionBadges] could not write the counts";
}
