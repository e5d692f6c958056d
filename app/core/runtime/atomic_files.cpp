#include "core/runtime/atomic_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace AtomicFiles {

void removeStaleTemporaries(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const QRegularExpression temporary(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
  const QDir dir = info.dir();
  for (const QString& entry : dir.entryList({name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
    if (temporary.match(entry).hasMatch()) QFile::remove(dir.filePath(entry));
  }
}

}  // namespace AtomicFiles
