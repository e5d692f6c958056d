#include "core/services/vision/training_draft_file.h"

#include "core/config/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace TrainingDraftFile {

QString folder() { return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("training_draft")); }

QString path() { return QDir(folder()).filePath(QStringLiteral("uploads_draft_image")); }

bool write(const QByteArray& bytes) {
  const QString dir = folder();
  if (!QDir().mkpath(dir)) return false;
  if (!QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) return false;
  QSaveFile file(path());
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
  if (file.write(bytes) != bytes.size()) return false;
  return file.commit();
}

namespace {
bool namesOurFile(const QString& storedPath) {
  if (storedPath.isEmpty()) return false;
  const QFileInfo stored(storedPath);
  // A link planted in our place is not our file either.
  if (stored.isSymLink()) return false;
  return stored.absoluteFilePath() == QFileInfo(path()).absoluteFilePath();
}
}  // namespace

std::optional<QByteArray> readIfOurs(const QString& storedPath) {
  if (!namesOurFile(storedPath)) return std::nullopt;
  QFile file(path());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

void removeIfOurs(const QString& storedPath) {
  if (namesOurFile(storedPath)) QFile::remove(path());
}

void remove() { QFile::remove(path()); }

}  // namespace TrainingDraftFile
