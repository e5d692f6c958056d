#include "features/messages/data/note_takes.h"

#include "core/config/app_paths.h"

#include <QDir>

TakeFolder noteTakeFolder() {
  return TakeFolder(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("notes")),
                    {QStringLiteral("voice_"), QStringLiteral("voice_note_"), QStringLiteral("video_note_")});
}
