#include "features/messages/data/note_takes.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"

#include <QDir>

TakeFolder noteTakeFolder() {
  return TakeFolder(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("notes")),
                    {QStringLiteral("voice_"), QStringLiteral("voice_note_"), QStringLiteral("video_note_")});
}

NoteCaptureSources noteCaptureSources() {
  if (BuildSettings::instance().string(QStringLiteral("noteCapture")) != QLatin1String("test")) return {};
  return {QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3"),
          QStringLiteral("videotestsrc is-live=true pattern=ball")};
}
