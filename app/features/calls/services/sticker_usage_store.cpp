/*
 * Counts how often each sticker is used, in a list held in memory and mirrored in the preferences
 * as one "sticker, tab, count" string per sticker. The first record() or counts() loads the list,
 * and every record() writes it back whole. mostUsed() works on whatever counts it is handed.
 */
#include "features/calls/services/sticker_usage_store.h"

#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"

#include <algorithm>
#include <exception>

StickerUsageStore& StickerUsageStore::instance() { return AppRoot::current().get<StickerUsageStore>(); }

void StickerUsageStore::ensureLoaded() {
  if (m_loaded) return;
  // Set before reading, so a failed load is not repeated; counting then starts from an empty list.
  m_loaded = true;
  try {
    const QStringList entries = Preferences::instance().getStringList(QString::fromLatin1(preferenceKey)).value_or(QStringList());
    for (const QString& entry : entries) {
      const qsizetype tab = entry.indexOf(u'\t');
      // Drops entries with no tab (-1) and those with an empty sticker (0).
      if (tab <= 0) continue;
      bool ok = false;
      const int count = entry.mid(tab + 1).toInt(&ok);
      if (!ok || count <= 0) continue;
      const QString sticker = entry.left(tab);
      // When a sticker is stored twice, the later count wins and the earlier place in the list
      // stays.
      auto known = std::find_if(m_counts.begin(), m_counts.end(), [&](const auto& c) { return c.first == sticker; });
      if (known != m_counts.end())
        known->second = count;
      else
        m_counts.append({sticker, count});
    }
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("sticker_usage_store.ensure_loaded"));
    m_counts.clear();
  }
}

QCoro::Task<int> StickerUsageStore::record(QString sticker) {
  if (sticker.isEmpty()) co_return 0;
  ensureLoaded();
  auto known = std::find_if(m_counts.begin(), m_counts.end(), [&](const auto& c) { return c.first == sticker; });
  int count = 1;
  if (known != m_counts.end())
    count = ++known->second;
  else
    m_counts.append({sticker, 1});
  QStringList entries;
  for (const auto& [text, n] : m_counts) entries.append(text + u'\t' + QString::number(n));
  try {
    (void)Preferences::instance().setStringList(QString::fromLatin1(preferenceKey), entries);
  } catch (const std::exception&) {
    // The count in memory stays raised.
  }
  // Returned even when the write failed, since the count in memory was raised before it.
  co_return count;
}

QCoro::Task<StickerUsageStore::Counts> StickerUsageStore::counts() {
  ensureLoaded();
  Counts copy = m_counts;
  co_return copy;
}

QStringList StickerUsageStore::mostUsed(const Counts& counts) {
  Counts used;
  for (const auto& c : counts)
    if (c.second > 0) used.append(c);
  // The stable sort leaves equal counts in list order: a 2, b 5, c 2 gives b, a, c.
  std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  QStringList out;
  for (const auto& c : used) {
    if (out.size() == mostUsedLimit) break;
    out.append(c.first);
  }
  return out;
}
