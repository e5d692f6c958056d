/*
 * Derives the application's folders from one root, the platform's app data location unless an
 * override is set. Paths are worked out on each call, so setRoot affects later calls only.
 */
#include "core/config/app_paths.h"

#include "core/config/config_process_state.h"
#include <QDir>
#include <QStandardPaths>

namespace {
QString& pathsRootOverride() { return ConfigProcessState::instance().pathsRootOverride; }
}  // namespace

namespace AppPaths {
QString dataRoot() {
  if (!pathsRootOverride().isEmpty()) return pathsRootOverride();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
QString documentsDir() { return QDir(dataRoot()).filePath("documents"); }
QString supportDir() { return QDir(dataRoot()).filePath("support"); }
QString databasesDir() { return QDir(dataRoot()).filePath("databases"); }
QString cacheDir() {
  // With the root /tmp/t this gives /tmp/t/cache; without an override the cache follows the
  // platform's cache location, not dataRoot().
  if (!pathsRootOverride().isEmpty()) return QDir(pathsRootOverride()).filePath("cache");
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}
void setRoot(const QString& root) { pathsRootOverride() = root; }
}  // namespace AppPaths
