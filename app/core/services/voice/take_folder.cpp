/*
 * Keeps recorded takes in a folder that is checked before it is used. createTake runs prepare,
 * then the sweep, then creates the file; the sweep runs prepare itself because it can also be
 * called alone. The record of swept folders belongs to the process, so separate TakeFolder objects
 * for one path share it.
 */
#include "core/services/voice/take_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QSet<QString>& sweptFolders() {
  static QSet<QString> swept;
  return swept;
}

}  // namespace

TakeFolder::TakeFolder(QString folder, QStringList prefixes) : m_path(std::move(folder)), m_prefixes(std::move(prefixes)) {}

bool TakeFolder::prepare() const {
  const QFileInfo existing(m_path);
  if (existing.isSymLink()) return false;
  if (!existing.exists() && !QDir().mkpath(m_path)) return false;
  // Looked up afresh, because the first answer predates mkpath.
  const QFileInfo folder(m_path);
  if (!folder.isDir() || folder.isSymLink()) return false;
#ifdef Q_OS_UNIX
  if (folder.ownerId() != ::getuid()) return false;
#endif
  if ((folder.permissions() & others) && !QFile::setPermissions(m_path, ownerOnly)) return false;
  // Rights are read back from disk, so success rests on what the folder has now, not on the call's
  // result.
  return !(QFileInfo(m_path).permissions() & others);
}

std::optional<QString> TakeFolder::createTake(const QString& prefix, const QString& suffix) const {
  if (!prepare()) return std::nullopt;
  sweepLeftovers();
  QTemporaryFile file(QDir(m_path).filePath(prefix + QStringLiteral("XXXXXX") + suffix));
  if (!file.open()) return std::nullopt;
  // Without this the file would be deleted when `file` goes out of scope.
  file.setAutoRemove(false);
  return file.fileName();
}

void TakeFolder::sweepLeftovers() const {
  const QString key = QDir::cleanPath(m_path);
  if (sweptFolders().contains(key)) return;
  if (!prepare()) return;
  // Marked only after prepare succeeds, so a refused folder is tried again next time.
  sweptFolders().insert(key);
  QStringList patterns;
  for (const QString& prefix : m_prefixes) patterns << prefix + QLatin1Char('*');
  QDir folder(m_path);
  for (const QString& name : folder.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System)) folder.remove(name);
}
