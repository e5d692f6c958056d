#include "features/messages/data/media_send_request.h"

#include <QFileInfo>

MediaSendItem MediaSendItem::fromPath(const QString& path, ChatAttachmentKind kind) {
  // Either separator: a Windows path picked up elsewhere names no folders either.
  QString name = QFileInfo(path).fileName();
  const qsizetype slash = name.lastIndexOf(QLatin1Char('\\'));
  if (slash >= 0) name = name.mid(slash + 1);
  return {path, name, kind};
}
