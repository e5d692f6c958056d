#pragma once

// The attachment of a direct or group message. Its map form is what the
// direct-message hub's attachment sends carry as JSON text.

#include <QJsonObject>
#include <QString>

#include <optional>

struct ChatAttachment {
  QString url;
  QString fileName;
  QString mimeType;
  qint64 sizeBytes = 0;
  QString kind = QStringLiteral("file");  // image, video, audio or file
  std::optional<QString> type;            // a sub-type such as a video note
  std::optional<int> width, height;
  std::optional<qint64> durationMs;
  std::optional<QString> localPath, thumbnailUrl, albumId;

  // Keys camel or Pascal; also fileUrl, name, contentType and size.
  static ChatAttachment fromMap(const QJsonObject& map);
  // Every key; absent values are null.
  QJsonObject toMap() const;
};
