#include "features/ai_chat/presentation/widgets/ai_chat_attachment_picker.h"

#include "l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>

QCoro::Task<QList<ComposerAttachment>> AiChatAttachmentPicker::pick(QWidget* from) {
  QPointer<QWidget> context = from;
  QList<ComposerAttachment> out;
  if (!context) co_return out;
  // The user's pictures first, never the folder the program was started from.
  QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  const QStringList paths =
      QFileDialog::getOpenFileNames(context, AppLocalizations::of(context).msgAttachmentLabel(), start);
  const QMimeDatabase mimes;
  for (const QString& path : paths) {
    QFile file(path);
    ComposerAttachment a;
    a.name = QFileInfo(path).fileName();
    a.mimeType = mimes.mimeTypeForFile(path).name();
    a.isImage = a.mimeType->startsWith(QLatin1String("image/"));
    // Over the limit is refused when sending; no need to hold the bytes.
    if (file.open(QIODevice::ReadOnly) && file.size() <= ComposerAttachmentPolicy::maxTotalBytes) a.bytes = file.readAll();
    a.sizeBytes = QFileInfo(path).size();
    out.append(a);
  }
  co_return out;
}
