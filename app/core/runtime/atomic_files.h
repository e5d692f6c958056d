#pragma once

// Files that are replaced as one step (QSaveFile): a crash or a power loss
// leaves either the old contents or the new. A process killed in the middle
// of such a write leaves its temporary "<name>.XXXXXX" behind.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace AtomicFiles {

// Replaces `path` with `bytes`, the new file with `permissions`: written
// beside it, synced, renamed over it, and the folder synced so that the new
// name outlasts a power loss. True once all of that is done; false leaves
// the old file as it was. Safe on any thread.
bool write(const QString& path, const QByteArray& bytes,
           QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

// Removes the temporaries that an interrupted atomic write of `path` left
// beside it. Other files of the folder ("<name>.bad-…") stay.
void removeStaleTemporaries(const QString& path);

// Where write() lands: the system's files unless a disk is set (tests put a
// disk that can lose its power here). Set before the writes begin.
class Disk {
public:
  virtual ~Disk() = default;
  virtual bool replace(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) = 0;
};
void setDisk(Disk* disk);

}  // namespace AtomicFiles
