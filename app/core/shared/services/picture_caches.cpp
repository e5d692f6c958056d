/*
 * Keeps a pair of callbacks for each owner in one process-wide map, which measuring and emptying
 * walk through.
 */
#include "core/shared/services/picture_caches.h"

#include <QMap>

namespace {
struct Cache {
  std::function<qint64()> bytes;
  std::function<void()> clear;
};

// Built on first use, so add() also works while other static objects are still being constructed.
QMap<QString, Cache>& caches() {
  static QMap<QString, Cache> all;
  return all;
}
}  // namespace

namespace PictureCaches {

void add(const QString& owner, std::function<qint64()> bytes, std::function<void()> clear) {
  caches().insert(owner, Cache{std::move(bytes), std::move(clear)});
}

qint64 bytes() {
  qint64 total = 0;
  for (const Cache& cache : caches())
    if (cache.bytes) total += cache.bytes();
  return total;
}

void clear() {
  for (const Cache& cache : caches())
    if (cache.clear) cache.clear();
}

}  // namespace PictureCaches
