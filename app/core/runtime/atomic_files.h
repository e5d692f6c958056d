#pragma once

// Helpers for files that are replaced atomically (QSaveFile): a process killed
// in the middle of such a write leaves its temporary "<name>.XXXXXX" behind.

#include <QString>

namespace AtomicFiles {

// Removes the temporaries that an interrupted atomic write of `path` left
// beside it. Other files of the folder ("<name>.bad-…") stay.
void removeStaleTemporaries(const QString& path);

}  // namespace AtomicFiles
