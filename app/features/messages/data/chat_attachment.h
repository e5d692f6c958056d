#pragma once

// The attachment of a direct or group message: an image, a video (a round
// video note among them), an audio recording or any other file. Its map form
// is the "attachment" of message rows and group messages, the JSON text of
// the hub's attachment sends and the attachment column of the local message
// database.
//
// `localPath` is state of this computer only: what arrives from the server,
// the hub or a peer is read with `fromWire`, which drops it, so every local
// path the app opens is one this computer recorded (a picked file or a
// finished download). `toWireMap` is the form that leaves the computer.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class ChatAttachmentKind { image, video, audio, file };

QString chatAttachmentKindName(ChatAttachmentKind kind);
// "image"; "video" and "videonote"; "audio" and "voice" (any case, not
// trimmed); anything else is a file.
ChatAttachmentKind chatAttachmentKindFromString(const QString& text);
// From the MIME type's family, else from the file name's extension.
ChatAttachmentKind inferChatAttachmentKind(const QString& fileName, const std::optional<QString>& mimeType = {});

struct ChatAttachment {
  QString url;  // empty while a sent file is still uploading
  QString fileName;
  QString mimeType;
  qint64 sizeBytes = 0;
  ChatAttachmentKind kind = ChatAttachmentKind::file;
  std::optional<int> width, height;
  std::optional<qint64> durationMs;
  std::optional<QString> localPath;       // never blank
  std::optional<QString> thumbnailUrl;    // never blank; a remote address or a JPEG data URI
  std::optional<QString> albumId;         // never blank
  std::optional<QString> attachmentType;  // "type" on the wire; never empty; "videoNote" marks a round video note

  // Keys camel, then Pascal, then the other producers' names; the first
  // present value wins. Nothing without a url or a local path.
  static std::optional<ChatAttachment> fromMap(const QVariantMap& map);
  static std::optional<ChatAttachment> fromMap(const QJsonObject& map);
  // A map from the server, the hub or a peer: any local path in it is dropped first.
  static std::optional<ChatAttachment> fromWire(const QVariantMap& map);
  static std::optional<ChatAttachment> fromWire(const QJsonObject& map);

  // Absent values are left out.
  QVariantMap toMap() const;
  QVariantMap toWireMap() const;
  // The wire form as JSON text, keys in their fixed order.
  QString toWireJson() const;

  // Only the local path changes; `clearLocalPath` wins over a given path.
  ChatAttachment copyWith(std::optional<QString> newLocalPath = std::nullopt, bool clearLocalPath = false) const;
  bool hasRemote() const;
  bool isVideoNote() const;
  // "512 B", "1.5 KB", "100 KB"...; empty below 1 byte.
  QString readableSize() const;
};

// A remote media address a view may load: http(s) with a host, or an inline
// image, without control characters.
bool isSafeMediaUrl(const std::optional<QString>& url);
std::optional<QString> safeMediaUrlOrNull(const std::optional<QString>& url);
// One key for one media file whatever its query string or fragment (signed
// addresses change them), the host's case and a default port.
QString stableMediaKey(const QString& url);
