#pragma once

// A disk that can lose its power, for SQLite: a VFS in front of the
// system's own that remembers, for every file it opens, what the platter
// holds (the bytes as of the file's last sync) and the writes since. When
// the power goes, at a chosen write or sync, everything after that is lost;
// `restart()` then puts each file back as a disk may leave it: what was
// synced, plus any of the unsynced writes, each whole, cut short at a sector
// or not at all, in no particular order. A new file whose name no sync made
// lasting (its own, or its folder's through a journal's first sync, as
// SQLite asks of the system) may be gone.
//
// The process goes on after the cut as a dying one would: its writes still
// reach the files, so it reads back what it wrote and closes in peace, but
// none of that is kept: in the watched folders, whatever else it wrote,
// made or deleted after the cut is undone at the restart.
//
// Files replaced whole through AtomicFiles::write() are on the same disk:
// such a replacement lasts once it returned (the system's writer syncs the
// file and its folder first), and one the power cut short leaves the old
// file.
//
// Installed as the default VFS of the process; every connection opened after
// install() goes through it. Connections must be closed before restart().

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class CutDisk {
public:
  // Registers the disk as the default VFS (once per process).
  static CutDisk& install();

  // The power goes at the `opsFromNow`-th write, sync, truncation or
  // deletion from now (1: the next one is lost); 0 keeps it on.
  void arm(std::int64_t opsFromNow);
  bool poweredOff() const;
  // Writes, syncs, truncations and deletions seen since install().
  std::int64_t ops() const;

  // The files a connection holds open now.
  QStringList openFiles() const;

  struct Restart {
    int files = 0;          // files put back
    int tornWrites = 0;     // writes kept in part
    int droppedWrites = 0;  // writes lost whole
    int vanishedFiles = 0;  // new files whose name was never made lasting
  };
  // Cuts the power now if it is still on, puts every file back as above,
  // with `seed` choosing what reached the platter, and powers on again with
  // nothing remembered.
  Restart restart(std::uint32_t seed);

  // Files of this folder (and below) that the disk does not model are put
  // back at the restart as they were at the cut.
  void watch(const QString& folder);

  // The disk stays on and remembers nothing (the files stay as they are).
  void forget();

private:
  CutDisk() = default;
};
