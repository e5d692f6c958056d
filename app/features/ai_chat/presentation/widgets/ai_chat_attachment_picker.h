#pragma once

// Asks where an AI chat attachment comes from (the user's pictures, the
// camera or any file) and reads it into memory within the service's limits:
// a file is read no further than one byte past the per-file limit, so an
// oversized one is refused by the policy without being held whole, and a
// picture wider than 1600 px is scaled down and written back in its own
// format before it is attached.

#include "core/services/ai_chat/composer_attachment.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

class AiChatAttachmentPicker {
public:
  static constexpr int maxImageWidth = 1600;
  // A picture file above this is not decoded; it is read as a file and so
  // refused for its size.
  static constexpr qint64 maxDecodedSourceBytes = 48 * 1024 * 1024;

  // The source sheet, then the chosen source: zero or one attachment. Never
  // throws; a failed pick shows an alert snack bar when `from` still exists.
  static QCoro::Task<QList<ComposerAttachment>> pick(QWidget* from);
  // The same from a known source: "gallery", "camera" or "file" (anything else: nothing).
  static QCoro::Task<QList<ComposerAttachment>> pickFrom(QWidget* from, QString source);

  // The file at `path` as the file row attaches it.
  static ComposerAttachment readFile(const QString& path);
  // The picture at `path` as the picture rows attach it; throws when it cannot be read.
  static ComposerAttachment readImage(const QString& path);
  static bool looksLikeImage(const QString& name);
};
