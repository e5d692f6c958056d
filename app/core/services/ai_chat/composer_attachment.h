#pragma once

// A file attached in the AI chat composer, and the rules the composer and
// the server hold it to.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct ComposerAttachment {
  QString name;
  std::optional<QString> mimeType;
  std::optional<QByteArray> bytes;
  qint64 sizeBytes = 0;
  bool isImage = false;

  // Empty for 0 bytes; else bytes, KB or MB with one decimal.
  QString sizeLabel() const;
};

enum class AttachmentIssue { tooMany, imageTypeUnknown, imageTypeUnsupported, noData, tooLarge, totalTooLarge };

struct AttachmentRejection {
  AttachmentIssue issue = AttachmentIssue::noData;
  QString fileName;
  std::optional<QString> mimeType;
  qint64 sizeBytes = 0;
};

class ComposerAttachmentPolicy {
public:
  static constexpr int maxFiles = 10;
  static constexpr qint64 maxFileBytes = 5 * 1024 * 1024;
  static constexpr qint64 maxTotalBytes = 15 * 1024 * 1024;

  // The first rule the list breaks, or none.
  static std::optional<AttachmentRejection> validate(const QList<ComposerAttachment>& attachments);
  // The rule a server's refusal names, or none.
  static std::optional<AttachmentRejection> fromServerMessage(const QString& message);
  // "5 MB", "2.5 MB".
  static QString megabytes(qint64 bytes);
};
