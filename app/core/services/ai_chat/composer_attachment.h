#pragma once

// A picture or file attached in the AI chat composer, held in memory until
// the turn is sent, and the service's limits for the attachments of a turn:
// checked before sending, or read back from the service's own refusal.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ComposerAttachment {
  QString name;
  std::optional<QString> mimeType;
  std::optional<QByteArray> bytes;
  qint64 sizeBytes = 0;
  bool isImage = false;

  // Empty below 1 byte; "512 B", "2 KB" (rounded) or "1.5 MB" (one decimal).
  QString sizeLabel() const;
  // The type the bytes' signature names, else the name's extension, else none.
  static std::optional<QString> inferImageMime(const std::optional<QByteArray>& bytes, const QString& name);
  // The picture type of the first bytes (PNG, JPEG, GIF, WEBP, HEIC/HEIF); none below 12 bytes.
  static std::optional<QString> sniffImageMime(const std::optional<QByteArray>& bytes);
  static std::optional<QString> mimeFromExtension(const QString& name);
};

enum class AttachmentIssue { tooMany, imageTypeUnknown, imageTypeUnsupported, noData, tooLarge, totalTooLarge };

QString toString(AttachmentIssue issue);

struct AttachmentRejection {
  AttachmentIssue issue = AttachmentIssue::noData;
  QString name;  // empty for the set as a whole
  std::optional<QString> mime;  // only for imageTypeUnsupported
  qint64 size = 0;

  bool operator==(const AttachmentRejection&) const = default;
  // "AttachmentRejection(tooLarge, name: a.png, mime: null, size: 6291456)"
  QString toString() const;
};

class ComposerAttachmentPolicy {
public:
  static constexpr int maxFiles = 10;
  static constexpr qint64 maxFileBytes = 5 * 1024 * 1024;
  static constexpr qint64 maxTotalBytes = 15 * 1024 * 1024;
  static const QStringList& allowedImageMimes();

  // The first problem of the set, or none when it may be sent.
  static std::optional<AttachmentRejection> validate(const QList<ComposerAttachment>& attachments);
  // The problem a refusal text of the service names, or none.
  static std::optional<AttachmentRejection> fromServerMessage(const QString& message);
  // "5 MB", "1.5 MB".
  static QString megabytes(qint64 bytes);
};
