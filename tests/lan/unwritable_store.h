#pragma once

// Preferences whose store cannot be written: a file sits where the store's
// folder would be, which stops root as well. Writes answer false and keep
// their values in memory for the run.

#include "core/shared/services/storage/preferences.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

namespace UnwritableStore {

// Installs such preferences under `folder`; false when the blocking file
// could not be made.
inline bool install(const QString& folder) {
  QFile blocker(QDir(folder).filePath(QStringLiteral("blocked")));
  if (!blocker.open(QIODevice::WriteOnly)) return false;
  blocker.close();
  Preferences::setInstance(std::make_unique<Preferences>(QDir(blocker.fileName()).filePath(QStringLiteral("prefs.json"))));
  return !Preferences::instance().isStoreOpen();
}

}  // namespace UnwritableStore
