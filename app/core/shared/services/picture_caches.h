#pragma once

// The pictures that features keep in memory of their own, beside the
// network images (the cameras' face pictures...): the cache settings measure
// and empty them all without naming whose they are. A feature adds its
// caches once, in its module.

#include <QString>
#include <QtGlobal>

#include <functional>

namespace PictureCaches {
// Adding under an owner again replaces what it added before.
void add(const QString& owner, std::function<qint64()> bytes, std::function<void()> clear);
// What every added cache holds now.
qint64 bytes();
void clear();
}  // namespace PictureCaches
