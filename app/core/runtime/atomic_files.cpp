#include "core/runtime/atomic_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <atomic>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace AtomicFiles {

namespace {
std::atomic<Disk*> g_disk{nullptr};

// A rename lasts once the folder holding the name is synced.
bool syncFolder(const QString& folder) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
#else
  // Windows makes a replacement lasting with the file's own flush.
  Q_UNUSED(folder);
  return true;
#endif
}
}  // namespace

bool write(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
  if (Disk* disk = g_disk.load()) return disk->replace(path, bytes, permissions);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!file.setPermissions(permissions)) return false;
  if (file.write(bytes) != bytes.size()) return false;
  // The commit syncs the file before its rename.
  if (!file.commit()) return false;
  return syncFolder(QFileInfo(path).absolutePath());
}

void setDisk(Disk* disk) { g_disk.store(disk); }

void removeStaleTemporaries(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  // QSaveFile's temporaries are the name, a dot and six letters or digits.
  // Matched by hand: a pattern would compile the regular expression engine's
  // code into memory at every start, for a folder of a few files.
  const auto temporary = [&name](const QString& entry) {
    if (entry.size() != name.size() + 7 || !entry.startsWith(name) || entry.at(name.size()) != u'.') return false;
    for (qsizetype i = name.size() + 1; i < entry.size(); ++i) {
      const char16_t c = entry.at(i).unicode();
      if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return false;
    }
    return true;
  };
  const QDir dir = info.dir();
  for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden)) {
    if (temporary(entry)) QFile::remove(dir.filePath(entry));
  }
}

}  // namespace AtomicFiles
