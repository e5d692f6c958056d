#include "core/config/app_paths.h"

#include "core/runtime/service_owner.h"
#include <QDir>
#include <QStandardPaths>

namespace {
// Process-wide: the folders of this program's run.
QString& pathsRootOverride() { return AppRoot::current().value<struct PathsRootOverrideTag, QString>(); }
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
  if (!pathsRootOverride().isEmpty()) return QDir(pathsRootOverride()).filePath("cache");
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}
void setRoot(const QString& root) { pathsRootOverride() = root; }
}  // namespace AppPaths
