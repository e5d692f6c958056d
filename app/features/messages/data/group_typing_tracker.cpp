/*
 * Holds the latest typing signal per trimmed user id. Old entries are dropped only when
 * activeNames runs, so isEmpty can stay false until that call.
 */
#include "features/messages/data/group_typing_tracker.h"

#include "core/shared/utils/util.h"

#include <QList>

#include <algorithm>
#include <utility>

void GroupTypingTracker::apply(bool typing, const QString& label, const QDateTime& at, const QString& userId) {
  const QString id = Util::trimUnicode(userId);
  if (id.isEmpty()) return;
  if (typing) m_typists.insert(id, {label, at});
  else m_typists.remove(id);
}

QStringList GroupTypingTracker::activeNames(const QDateTime& now) {
  QList<std::pair<QString, Typist>> live;
  for (auto it = m_typists.begin(); it != m_typists.end();) {
    // A signal exactly 5000 ms old is dropped; one 4999 ms old stays.
    if (it->at.msecsTo(now) >= expiry.count()) {
      it = m_typists.erase(it);
      continue;
    }
    live.append({it.key(), it.value()});
    ++it;
  }
  // Hash order is arbitrary, so equal times fall back to the user id for a steady list.
  std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) {
    if (a.second.at != b.second.at) return a.second.at < b.second.at;
    return a.first < b.first;
  });
  QStringList names;
  for (const auto& [id, typist] : live) {
    const QString name = Util::trimUnicode(typist.name);
    names << (name.isEmpty() ? id : name);
  }
  return names;
}
