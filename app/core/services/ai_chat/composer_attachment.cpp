#include "core/services/ai_chat/composer_attachment.h"

#include <QStringList>

#include <utility>

QString ComposerAttachment::sizeLabel() const {
  if (sizeBytes <= 0) return {};
  if (sizeBytes < 1024) return QStringLiteral("%1 B").arg(sizeBytes);
  if (sizeBytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(sizeBytes / 1024.0, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(sizeBytes / (1024.0 * 1024.0), 0, 'f', 1);
}

std::optional<AttachmentRejection> ComposerAttachmentPolicy::validate(const QList<ComposerAttachment>& attachments) {
  const auto reject = [](AttachmentIssue issue, const ComposerAttachment* a) {
    AttachmentRejection r;
    r.issue = issue;
    if (a) {
      r.fileName = a->name;
      r.mimeType = a->mimeType;
      r.sizeBytes = a->sizeBytes;
    }
    return r;
  };
  if (attachments.size() > maxFiles) return reject(AttachmentIssue::tooMany, nullptr);
  static const QStringList pictureTypes = {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
                                           QStringLiteral("gif"), QStringLiteral("webp")};
  qint64 total = 0;
  for (const ComposerAttachment& a : attachments) {
    if (!a.bytes || a.bytes->isEmpty()) return reject(AttachmentIssue::noData, &a);
    if (a.sizeBytes > maxFileBytes) return reject(AttachmentIssue::tooLarge, &a);
    if (a.isImage) {
      const QString mime = a.mimeType.value_or(QString()).trimmed().toLower();
      if (mime.isEmpty()) return reject(AttachmentIssue::imageTypeUnknown, &a);
      const QString subtype = mime.startsWith(u"image/") ? mime.mid(6) : QString();
      if (!pictureTypes.contains(subtype)) return reject(AttachmentIssue::imageTypeUnsupported, &a);
    }
    total += a.sizeBytes;
  }
  if (total > maxTotalBytes) return reject(AttachmentIssue::totalTooLarge, nullptr);
  return std::nullopt;
}

std::optional<AttachmentRejection> ComposerAttachmentPolicy::fromServerMessage(const QString& message) {
  const QString m = message.toLower();
  const std::pair<const char*, AttachmentIssue> phrases[] = {
      {"too many attachments", AttachmentIssue::tooMany},
      {"could not determine the image type", AttachmentIssue::imageTypeUnknown},
      {"unsupported image type", AttachmentIssue::imageTypeUnsupported},
      {"has no data", AttachmentIssue::noData},
      {"exceed the total size limit", AttachmentIssue::totalTooLarge},
      {"is too large", AttachmentIssue::tooLarge},
  };
  for (const auto& [phrase, issue] : phrases) {
    if (!m.contains(QLatin1String(phrase))) continue;
    AttachmentRejection r;
    r.issue = issue;
    return r;
  }
  return std::nullopt;
}

QString ComposerAttachmentPolicy::megabytes(qint64 bytes) {
  const double mb = bytes / (1024.0 * 1024.0);
  if (bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
  return QStringLiteral("%1 MB").arg(mb, 0, 'f', 1);
}
