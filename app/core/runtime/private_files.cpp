#include "core/runtime/private_files.h"

#include <QByteArray>
#include <QFile>

#include <atomic>

#ifndef _WIN32
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The user's own mask, before the first restriction; -1 until then.
std::atomic<int> privateFilesUserMask{-1};

#ifndef _WIN32
constexpr mode_t kPrivateFile = S_IRUSR | S_IWUSR;
constexpr mode_t kPrivateFolder = S_IRWXU;

// Tightens one entry of the open folder `parent` (or the path itself when
// `parent` is -1); folders are walked with descriptors, so a link swapped in
// meanwhile is never followed.
void privateFilesWalk(int parent, const char* name, int depth) {
  struct stat info {};
  const int at = parent >= 0 ? parent : AT_FDCWD;
  if (fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISLNK(info.st_mode)) return;
  if (S_ISREG(info.st_mode)) {
    if ((info.st_mode & 07777) & ~kPrivateFile) (void)fchmodat(at, name, info.st_mode & kPrivateFile, 0);
    return;
  }
  if (!S_ISDIR(info.st_mode)) return;
  const int folder = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  if ((info.st_mode & 07777) != kPrivateFolder) (void)fchmod(folder, kPrivateFolder);
  // Deep enough for any layout the client writes; a loop cannot happen
  // without links, but the bound keeps a strange tree from costing much.
  if (depth < 32) {
    const int listing = dup(folder);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (entries) {
      while (const dirent* entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        privateFilesWalk(folder, entry->d_name, depth + 1);
      }
      closedir(entries);
    } else if (listing >= 0) {
      close(listing);
    }
  }
  close(folder);
}
#endif

}  // namespace

namespace PrivateFiles {

void restrictNewFiles() {
#ifndef _WIN32
  const mode_t previous = umask(077);
  int unset = -1;
  (void)privateFilesUserMask.compare_exchange_strong(unset, static_cast<int>(previous));
#endif
}

void tighten(const QString& folder) {
#ifndef _WIN32
  if (folder.isEmpty()) return;
  privateFilesWalk(-1, QFile::encodeName(folder).constData(), 0);
#else
  (void)folder;
#endif
}

void tightenFolder(const QString& folder) {
#ifndef _WIN32
  if (folder.isEmpty()) return;
  const QByteArray path = QFile::encodeName(folder);
  struct stat info {};
  if (lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 07777) != kPrivateFolder)
    (void)chmod(path.constData(), kPrivateFolder);
#else
  (void)folder;
#endif
}

void shareLikeTheUser(const QString& file) {
#ifndef _WIN32
  const int mask = privateFilesUserMask.load();
  if (mask < 0) return;
  const QByteArray path = QFile::encodeName(file);
  struct stat info {};
  if (lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  (void)chmod(path.constData(), static_cast<mode_t>(0666 & ~mask));
#else
  (void)file;
#endif
}

}  // namespace PrivateFiles
