/*
 * Simulates a power cut beneath SQLite and AtomicFiles. A VFS wrapped around the system's one
 * passes calls on to the real files and keeps a model beside them: the bytes that were synced, and
 * the changes made since. Writes, truncations, syncs, deletes and whole-file replacements are
 * counted, and at the armed one the model is frozen while the process carries on unaware.
 * restart() then rewrites the files into a state such a cut could leave, chosen by a seed. The
 * model is one DiskState behind a mutex, and install() has to come before the databases are
 * opened, as files opened earlier are not followed.
 */
#include "cut_disk.h"

#include "core/runtime/atomic_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The unit in which a torn write is cut: whole sectors from its start survive.
constexpr qint64 kSector = 512;

// One change made since the last sync. Until then a cut may lose it.
struct Op {
  bool truncate = false;
  qint64 offset = 0;  // the new size for a truncation
  QByteArray bytes;
};

// What the disk knows of one file.
struct Shadow {
  bool nameLasting = false;  // the file is there after a cut
  QByteArray platter;        // the bytes as of the last sync
  std::vector<Op> pending;   // since then
  bool journal = false;      // its first sync makes the names of its folder lasting
  // The entry stays after a delete, so that restart() knows to remove the file.
  bool deleted = false;
  QString folder;
};

// `length` may be shorter than the recorded bytes, which is how a torn write is applied, but never
// longer. A write beyond the end fills the gap with zeros: 512 bytes at offset 512 into a 100-byte
// file give 1024 bytes, with 100 to 511 zero. A truncation ignores `length`.
void apply(QByteArray& bytes, const Op& op, qint64 length) {
  if (op.truncate) {
    bytes.resize(op.offset);
    return;
  }
  const qint64 end = op.offset + length;
  if (end > bytes.size()) bytes.resize(end, '\0');
  std::memcpy(bytes.data() + op.offset, op.bytes.constData(), static_cast<size_t>(length));
}

// The methods here don't take the lock themselves; the mutex is not recursive, so callers hold it
// already.
struct DiskState {
  std::mutex lock;
  sqlite3_vfs* real = nullptr;
  sqlite3_vfs vfs{};
  sqlite3_io_methods methods{};
  std::int64_t ops = 0;
  // Compared with `ops`, which goes on counting through restarts; zero means that no cut is
  // planned.
  std::int64_t cutAt = 0;
  bool off = false;
  std::map<QString, Shadow> files;
  std::map<QString, Shadow> atCut;
  // Folders whose other files the dying process must not change for good.
  std::set<QString> watched;
  std::map<QString, QByteArray> othersAtCut;
  // A multiset, as several connections can hold the same path open, and each close takes away one
  // entry.
  std::multiset<QString> open;
  // Files replaced whole (AtomicFiles::write): what lasts of each.
  struct Plain {
    bool exists = false;
    QByteArray bytes;
  };
  std::map<QString, Plain> plain;
  std::map<QString, Plain> plainAtCut;

  // Counts one change; true when it is the one the power goes at (it is lost).
  bool count() {
    // With ops at 10 and cutAt at 13, the 11th and 12th changes pass and the 13th cuts. The
    // callers record a change after this returns false, so the one that cuts is missing from the
    // frozen copy.
    ++ops;
    if (off || cutAt == 0 || ops < cutAt) return false;
    cut();
    return true;
  }

  void cut() {
    // These copies come first because isOther() below consults them to tell modelled files from
    // the rest.
    atCut = files;
    plainAtCut = plain;
    othersAtCut.clear();
    for (const QString& folder : watched) {
      QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        if (isOther(path)) {
          QFile file(path);
          if (file.open(QIODevice::ReadOnly)) othersAtCut[path] = file.readAll();
        }
      }
    }
    off = true;
  }

  // Neither a file of the model above nor SQLite's index of a log, which
  // the next open builds anew.
  bool isOther(const QString& path) const {
    return !atCut.count(path) && !plainAtCut.count(path) && !path.endsWith(QLatin1String("-shm"));
  }

  // Keeps the operation count, the watched folders and the list of open files, which do not belong
  // to a single cut.
  void clear() {
    files.clear();
    atCut.clear();
    plain.clear();
    plainAtCut.clear();
    othersAtCut.clear();
    off = false;
    cutAt = 0;
  }
};

// The replacements of whole files: each lasts once it returns, as the
// system's writer syncs the file and its folder before it does.
class PlainFiles : public AtomicFiles::Disk {
public:
  bool replace(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) override;
};

// The SQLite callbacks are plain functions without an object of their own, so they reach the
// shared state through here.
DiskState& disk() {
  static DiskState d;
  return d;
}

bool PlainFiles::replace(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
  DiskState& d = disk();
  std::lock_guard guard(d.lock);
  bool lasts = false;
  if (!d.off) {
    // The first replacement of a path notes what was there before. This must precede count(),
    // which may copy `plain` at that very moment; the cut then brings the old content back.
    if (!d.plain.count(path)) {
      DiskState::Plain before;
      QFile old(path);
      before.exists = old.open(QIODevice::ReadOnly);
      if (before.exists) before.bytes = old.readAll();
      d.plain[path] = before;
    }
    lasts = !d.count();
  }
  // The real file is replaced even when the power is already off, so the process sees its own
  // change. The model takes the new bytes only after a successful commit.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) || file.write(bytes) != bytes.size() ||
      !file.commit())
    return false;
  if (lasts) d.plain[path] = DiskState::Plain{true, bytes};
  return true;
}

// SQLite allocates this as raw memory and passes it around as sqlite3_file*, so `base` has to be
// the first member. The real VFS's file object follows directly behind it in the same block.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
  QString path;  // empty: not followed (temporary files)
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int xClose(sqlite3_file* f) {
  File* file = reinterpret_cast<File*>(f);
  const int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
  if (!file->path.isEmpty()) {
    DiskState& d = disk();
    std::lock_guard guard(d.lock);
    // Erasing through the iterator removes one entry; erasing by path would drop those of other
    // connections too.
    const auto it = d.open.find(file->path);
    if (it != d.open.end()) d.open.erase(it);
  }
  // Built with placement new in vOpen, so it has to be destroyed by hand; SQLite merely frees the
  // memory.
  file->path.~QString();
  return rc;
}

int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  File* file = reinterpret_cast<File*>(f);
  DiskState& d = disk();
  {
    std::lock_guard guard(d.lock);
    // The bytes are copied, as the buffer belongs to SQLite. After the cut nothing more is
    // recorded, but the real write below still happens, so the process reads back what it wrote.
    if (!file->path.isEmpty() && !d.off && !d.count()) {
      d.files[file->path].pending.push_back(
          Op{false, offset, QByteArray(static_cast<const char*>(buffer), amount)});
    }
  }
  return file->real->pMethods->xWrite(file->real, buffer, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  File* file = reinterpret_cast<File*>(f);
  DiskState& d = disk();
  {
    std::lock_guard guard(d.lock);
    if (!file->path.isEmpty() && !d.off && !d.count()) d.files[file->path].pending.push_back(Op{true, size, {}});
  }
  return file->real->pMethods->xTruncate(file->real, size);
}

int xSync(sqlite3_file* f, int flags) {
  File* file = reinterpret_cast<File*>(f);
  DiskState& d = disk();
  {
    std::lock_guard guard(d.lock);
    if (!file->path.isEmpty() && !d.off && !d.count()) {
      Shadow& shadow = d.files[file->path];
      // Replays the pending changes in the order they were made, because later ones may overlap
      // earlier ones. If this sync is the one that cuts, count() has frozen the model beforehand
      // and the changes stay pending there.
      for (const Op& op : shadow.pending) apply(shadow.platter, op, op.bytes.size());
      shadow.pending.clear();
      shadow.nameLasting = true;
      // Syncing a journal or log also makes the other names in its folder last, such as that of a
      // database created just before.
      if (shadow.journal) {
        for (auto& [path, other] : d.files)
          if (other.folder == shadow.folder && !other.deleted) other.nameLasting = true;
      }
    }
  }
  // The platter above is what counts; the real file need not reach the disk.
  (void)flags;
  return SQLITE_OK;
}

// From here to xUnfetch the calls go straight to the real file, with the inner handle in place of
// the wrapper. None of them changes what a cut would leave, so none is counted.
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int xLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int xUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p); }

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  DiskState& d = disk();
  File* file = reinterpret_cast<File*>(f);
  // SQLite calls xClose just for files whose pMethods is set. It stays null until the open has
  // succeeded, so the failure path below must destroy the path itself.
  file->base.pMethods = nullptr;
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  new (&file->path) QString();
  constexpr int followed = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
  const QString path = name ? QString::fromUtf8(name) : QString();
  const bool follow = !path.isEmpty() && (flags & followed) != 0;
  // Asked before the real open, which may create the file.
  const bool existed = follow && QFileInfo::exists(path);
  const int rc = d.real->xOpen(d.real, name, file->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    file->path.~QString();
    return rc;
  }
  if (follow) {
    file->path = path;
    std::lock_guard guard(d.lock);
    d.open.insert(path);
    if (!d.off) {
      auto it = d.files.find(path);
      // A reopened file keeps its shadow with the changes not yet synced. A file seen for the
      // first time, or again after a delete, starts anew; what it held before this open counts as
      // synced.
      if (it == d.files.end() || it->second.deleted) {
        Shadow shadow;
        shadow.nameLasting = existed;
        if (existed) {
          QFile bytes(path);
          if (bytes.open(QIODevice::ReadOnly)) shadow.platter = bytes.readAll();
        }
        shadow.journal = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL)) != 0;
        shadow.folder = QFileInfo(path).absolutePath();
        d.files[path] = std::move(shadow);
      }
    }
  }
  file->base.pMethods = &d.methods;
  return SQLITE_OK;
}

int vDelete(sqlite3_vfs*, const char* name, int syncDir) {
  DiskState& d = disk();
  {
    std::lock_guard guard(d.lock);
    const QString path = QString::fromUtf8(name);
    // A counted delete lasts at once, without a folder sync. One that comes at or after the cut
    // still removes the real file, and restart() writes it back from the frozen model.
    if (!d.off && !d.count()) {
      Shadow& shadow = d.files[path];
      shadow = Shadow{};
      shadow.deleted = true;
      shadow.folder = QFileInfo(path).absolutePath();
    }
  }
  return d.real->xDelete(d.real, name, syncDir);
}

// These pass on the real VFS, not the wrapper, as the first argument, because its functions may
// use fields of their own structure.
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return disk().real->xAccess(disk().real, name, flags, out); }
int vFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return disk().real->xFullPathname(disk().real, name, size, out);
}
void* vDlOpen(sqlite3_vfs*, const char* name) { return disk().real->xDlOpen(disk().real, name); }
void vDlError(sqlite3_vfs*, int size, char* out) { disk().real->xDlError(disk().real, size, out); }
void (*vDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return disk().real->xDlSym(disk().real, handle, symbol);
}
void vDlClose(sqlite3_vfs*, void* handle) { disk().real->xDlClose(disk().real, handle); }
int vRandomness(sqlite3_vfs*, int size, char* out) { return disk().real->xRandomness(disk().real, size, out); }
int vSleep(sqlite3_vfs*, int micros) { return disk().real->xSleep(disk().real, micros); }
int vCurrentTime(sqlite3_vfs*, double* out) { return disk().real->xCurrentTime(disk().real, out); }
int vGetLastError(sqlite3_vfs*, int size, char* out) { return disk().real->xGetLastError(disk().real, size, out); }
int vCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return disk().real->xCurrentTimeInt64(disk().real, out); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

}  // namespace

CutDisk& CutDisk::install() {
  static CutDisk instance;
  static std::once_flag once;
  std::call_once(once, [] {
    DiskState& d = disk();
    // Looked up before the registration below. Afterwards the default would be this wrapper, and
    // its calls would go round in a circle.
    d.real = sqlite3_vfs_find(nullptr);
    d.methods.iVersion = std::min(d.real->iVersion, 3);
    d.methods.xClose = xClose;
    d.methods.xRead = xRead;
    d.methods.xWrite = xWrite;
    d.methods.xTruncate = xTruncate;
    d.methods.xSync = xSync;
    d.methods.xFileSize = xFileSize;
    d.methods.xLock = xLock;
    d.methods.xUnlock = xUnlock;
    d.methods.xCheckReservedLock = xCheckReservedLock;
    d.methods.xFileControl = xFileControl;
    d.methods.xSectorSize = xSectorSize;
    d.methods.xDeviceCharacteristics = xDeviceCharacteristics;
    d.methods.xShmMap = xShmMap;
    d.methods.xShmLock = xShmLock;
    d.methods.xShmBarrier = xShmBarrier;
    d.methods.xShmUnmap = xShmUnmap;
    d.methods.xFetch = xFetch;
    d.methods.xUnfetch = xUnfetch;
    sqlite3_vfs& v = d.vfs;
    // Version 2 includes xCurrentTimeInt64 but not the system-call hooks of version 3, which are
    // not filled in here.
    v.iVersion = 2;
    // Room for the wrapper and the real file object behind it, matching the layout that vOpen sets
    // up.
    v.szOsFile = static_cast<int>(sizeof(File)) + d.real->szOsFile;
    v.mxPathname = d.real->mxPathname;
    v.zName = "halvix-cut-disk";
    v.xOpen = vOpen;
    v.xDelete = vDelete;
    v.xAccess = vAccess;
    v.xFullPathname = vFullPathname;
    v.xDlOpen = vDlOpen;
    v.xDlError = vDlError;
    v.xDlSym = vDlSym;
    v.xDlClose = vDlClose;
    v.xRandomness = vRandomness;
    v.xSleep = vSleep;
    v.xCurrentTime = vCurrentTime;
    v.xGetLastError = vGetLastError;
    v.xCurrentTimeInt64 = vCurrentTimeInt64;
    // The 1 makes this the default VFS, so connections that name none go through it.
    sqlite3_vfs_register(&v, 1);
    // Static, so that the pointer handed over stays valid until the process ends.
    static PlainFiles plainFiles;
    AtomicFiles::setDisk(&plainFiles);
  });
  return instance;
}

void CutDisk::arm(std::int64_t opsFromNow) {
  DiskState& d = disk();
  std::lock_guard guard(d.lock);
  // arm(1) cuts at the very next change; zero or a negative number calls off a planned cut.
  d.cutAt = opsFromNow > 0 ? d.ops + opsFromNow : 0;
}

bool CutDisk::poweredOff() const {
  DiskState& d = disk();
  std::lock_guard guard(d.lock);
  return d.off;
}

std::int64_t CutDisk::ops() const {
  DiskState& d = disk();
  std::lock_guard guard(d.lock);
  return d.ops;
}

// A path is listed once for every handle open on it.
QStringList CutDisk::openFiles() const {
  DiskState& d = disk();
  std::lock_guard guard(d.lock);
  QStringList paths;
  for (const QString& path : d.open) paths << path;
  return paths;
}

// The same seed gives the same result for the same model, because the maps are walked in path
// order. Followed files should be closed first: the model is emptied at the end, and a write
// through an old handle would start a shadow that knows none of the earlier bytes.
CutDisk::Restart CutDisk::restart(std::uint32_t seed) {
  DiskState& d = disk();
  std::lock_guard guard(d.lock);
  // Without a cut so far, the power goes now.
  if (!d.off) d.cut();
  std::mt19937 random(seed);
  Restart out;
  for (const auto& [path, shadow] : d.atCut) {
    if (shadow.deleted) {
      QFile::remove(path);
      continue;
    }
    // A name that was never made lasting disappears half of the time, along with whatever content
    // the file had.
    if (!shadow.nameLasting && random() % 2 == 0) {
      QFile::remove(path);
      ++out.vanishedFiles;
      continue;
    }
    QByteArray bytes = shadow.platter;
    // The fate of each unsynced change is drawn separately, so a later write can survive while an
    // earlier one is lost.
    for (const Op& op : shadow.pending) {
      if (op.truncate) {
        if (random() % 2 == 0) apply(bytes, op, 0);
        continue;
      }
      // Rounded up: 1000 bytes count as 2 sectors.
      const qint64 sectors = (op.bytes.size() + kSector - 1) / kSector;
      switch (random() % 3) {
        case 0:
          ++out.droppedWrites;
          break;
        case 1:
          apply(bytes, op, op.bytes.size());
          break;
        default: {
          // Keeps fewer sectors than the write has: of 1000 bytes either 0 or 512 remain, of 4096
          // at most 3584. The inner max avoids a division by zero for an empty write.
          const qint64 kept = std::min<qint64>(qint64(random() % std::max<qint64>(sectors, 1)) * kSector, op.bytes.size());
          if (kept > 0) apply(bytes, op, kept);
          ++out.tornWrites;
        }
      }
    }
    writeFile(path, bytes);
    ++out.files;
  }
  // Nothing is drawn for these: a replacement either lasted whole or the earlier content returns,
  // and a file that did not exist before is removed.
  for (const auto& [path, file] : d.plainAtCut) {
    if (file.exists)
      writeFile(path, file.bytes);
    else
      QFile::remove(path);
    ++out.files;
  }
  // What the dying process did to other files is undone.
  for (const QString& folder : d.watched) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // Removes files that appeared after the cut. The loop below then restores those that were
      // changed or deleted, and leaves unchanged ones alone.
      if (d.isOther(path) && !d.othersAtCut.count(path)) QFile::remove(path);
    }
  }
  for (const auto& [path, bytes] : d.othersAtCut) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes) writeFile(path, bytes);
  }
  // Comes last, since isOther() above still needs the frozen copies. It also turns the power back
  // on.
  d.clear();
  return out;
}

void CutDisk::watch(const QString& folder) {
  DiskState& d = disk();
  std::lock_guard guard(d.lock);
  // Stored as an absolute path, so that the files found beneath it can be compared with the paths
  // in the model. The folder stays watched after a restart.
  d.watched.insert(QFileInfo(folder).absoluteFilePath());
}

// Drops the model and any planned cut without touching the files on disk.
void CutDisk::forget() {
  DiskState& d = disk();
  std::lock_guard guard(d.lock);
  d.clear();
}
