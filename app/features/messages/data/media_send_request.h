#pragma once

// What the send preview is given (the picked files) and what it hands back
// (the files in their final order, the caption and the image quality).

#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/chat_image_processing.h"

#include <QList>
#include <QString>

struct MediaSendItem {
  QString path;         // the picked file on this computer
  QString displayName;  // its file name, never a path
  ChatAttachmentKind kind = ChatAttachmentKind::file;

  // Named by the file's own name: no folder of the sender goes with it.
  static MediaSendItem fromPath(const QString& path, ChatAttachmentKind kind);
};

struct MediaSendRequest {
  QList<MediaSendItem> items;
  QString caption;  // trimmed
  ImageSendQuality quality = ImageSendQuality::standard;
};
