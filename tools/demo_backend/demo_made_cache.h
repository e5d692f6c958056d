#pragma once

// What the demo makes with other programs at its start (the vision fixtures,
// its videos, its spoken replies) takes seconds, and a test run starts the
// demo many times. When HALVIX_DEMO_CACHE names a folder, each set of files
// is made once and copied from there afterwards; a set is found by a digest
// of everything that made it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace DemoMadeCache {

// The parts of a recipe that name a program: its path, size and time, so
// that another build of it makes the set again.
QByteArray programStamp(const QString& program);

// Fills `folder` with the files `names` (every file `make` wrote there when
// empty), copied from the cache when it holds them for `recipe`, made by
// `make` otherwise. False when `make` failed; nothing is kept then.
bool filled(const QByteArray& recipe, const QString& folder, const QStringList& names,
            const std::function<bool()>& make);

}  // namespace DemoMadeCache
