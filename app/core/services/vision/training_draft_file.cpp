/*
 * Stores the draft picture under a fresh random name in one private folder and later reads or
 * deletes it by its stored path. Every such path first passes a check of folder, name and link, so
 * a changed setting cannot lead to another file. The name pattern and the names `write` makes must
 * stay in step.
 */
#include "core/services/vision/training_draft_file.h"

#include "core/config/app_paths.h"
#include "core/runtime/atomic_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace TrainingDraftFile {

namespace {
// Both the whole old name and the prefix of the new ones.
const QString kName = QStringLiteral("uploads_draft_image");

bool isOurName(const QString& name) {
  static const QRegularExpression ours(QStringLiteral("^uploads_draft_image(-[0-9a-f]{16})?$"));
  return ours.match(name).hasMatch();
}

bool namesOurFile(const QString& storedPath) {
  if (storedPath.isEmpty()) return false;
  const QFileInfo stored(storedPath);
  // A link planted in our place is not our file either.
  if (stored.isSymLink()) return false;
  // The folder must match exactly, so a file in a subfolder is refused.
  return stored.absolutePath() == QFileInfo(folder()).absoluteFilePath() && isOurName(stored.fileName());
}
}  // namespace

QString folder() { return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("training_draft")); }

QString path() { return QDir(folder()).filePath(kName); }

std::optional<QString> write(const QByteArray& bytes) {
  const QString dir = folder();
  if (!QDir().mkpath(dir)) return std::nullopt;
  // Set at every save, since `mkpath` also succeeds on an existing folder with wider rights.
  if (!QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) return std::nullopt;
  // Padded to the 16 digits the pattern demands: 255 becomes 00000000000000ff.
  const QString file = QDir(dir).filePath(kName + u'-' +
                                          QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0'));
  if (!AtomicFiles::write(file, bytes)) return std::nullopt;
  return file;
}

std::optional<QByteArray> readIfOurs(const QString& storedPath) {
  if (!namesOurFile(storedPath)) return std::nullopt;
  QFile file(storedPath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

void removeIfOurs(const QString& storedPath) {
  if (namesOurFile(storedPath)) QFile::remove(storedPath);
}

void removeAllBut(const QString& kept) {
  const QDir dir(folder());
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QString file = dir.filePath(name);
    // Compared as text, so `kept` must be spelled as `write` returned it.
    if (isOurName(name) && file != kept) QFile::remove(file);
  }
}

// The empty path equals no file, so nothing is kept.
void remove() { removeAllBut(QString()); }

}  // namespace TrainingDraftFile
