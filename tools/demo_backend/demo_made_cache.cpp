/*
 * Looks for a finished set of files under a folder named by the recipe's digest and copies it out,
 * or runs the maker and stores its files for the next run. The list file marks a set as complete,
 * so copiedFrom() starts by reading it and keep() writes it after all the others.
 */
#include "demo_made_cache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

// The list of a set's files is written last: a set without it is being made.
const QString kListName = QStringLiteral("files");

bool copiedFrom(const QDir& kept, const QString& folder) {
  QFile list(kept.filePath(kListName));
  if (!list.open(QIODevice::ReadOnly)) return false;
  const QStringList names = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
  for (const QString& name : names) {
    const QString target = QDir(folder).filePath(name);
    // QFile::copy() does not overwrite, so an older file of that name would make the copy fail.
    QFile::remove(target);
    if (!QFile::copy(kept.filePath(name), target)) return false;
  }
  return !names.isEmpty();
}

// Each file lands under a name of this process first and is renamed into
// place, so that two demos storing the same set never see half a file.
bool stored(const QString& from, const QString& to) {
  const QString part = to + QStringLiteral(".part%1").arg(QCoreApplication::applicationPid());
  // Clears a part left by an earlier process that had the same id.
  QFile::remove(part);
  if (!QFile::copy(from, part)) return false;
  return std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) == 0;
}

void keep(const QDir& kept, const QString& folder, QStringList names) {
  if (names.isEmpty()) names = QDir(folder).entryList(QDir::Files);
  if (names.isEmpty() || !QDir().mkpath(kept.path())) return;
  // Stopping here leaves the set without its list, so a later run takes it as missing and makes it
  // again.
  for (const QString& name : names)
    if (!stored(QDir(folder).filePath(name), kept.filePath(name))) return;
  QSaveFile list(kept.filePath(kListName));
  if (!list.open(QIODevice::WriteOnly)) return;
  list.write(names.join(u'\n').toUtf8());
  list.commit();
}

}  // namespace

QByteArray DemoMadeCache::programStamp(const QString& program) {
  const QFileInfo info(program);
  return QFile::encodeName(info.absoluteFilePath()) + ' ' + QByteArray::number(info.size()) + ' ' +
         QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
}

bool DemoMadeCache::filled(const QByteArray& recipe, const QString& folder, const QStringList& names,
                           const std::function<bool()>& make) {
  const QString root = qEnvironmentVariable("HALVIX_DEMO_CACHE");
  if (root.isEmpty()) return make();
  // 32 hex digits keep 128 bits of the digest.
  const QDir kept(QDir(root).filePath(QString::fromLatin1(
      QCryptographicHash::hash(recipe, QCryptographicHash::Sha256).toHex().left(32))));
  if (!QDir().mkpath(folder)) return false;
  if (copiedFrom(kept, folder)) return true;
  if (!make()) return false;
  // A failure to store is not reported: the folder is already filled, and just the next run loses
  // time.
  keep(kept, folder, names);
  return true;
}
