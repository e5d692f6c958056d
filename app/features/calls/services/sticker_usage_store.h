#pragma once

// How often this computer sent each call reaction, for the sticker picker's
// "Recently used" row. Kept under "call_sticker_usage_v1" as one
// "<sticker>\t<count>" text per sticker; read once per process, rewritten
// whole by every use. Reading or writing never fails the caller.

#include "core/runtime/service_owner.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class StickerUsageStore {
public:
  explicit StickerUsageStore(AppRoot::Key) {}
  static constexpr const char* preferenceKey = "call_sticker_usage_v1";
  static constexpr int mostUsedLimit = 8;
  using Counts = QList<QPair<QString, int>>;  // in the order first used

  static StickerUsageStore& instance();

  // The sticker's new count; 0 for an empty sticker, which is not counted.
  QCoro::Task<int> record(QString sticker);
  QCoro::Task<Counts> counts();
  // At most 8 stickers, most used first; equal counts keep their order.
  static QStringList mostUsed(const Counts& counts);

private:
  void ensureLoaded();

  Counts m_counts;
  bool m_loaded = false;
};
