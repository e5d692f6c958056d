#include "core/services/ai_chat/composer_attachment.h"

#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace {

bool startsWithBytes(const QByteArray& bytes, qsizetype at, const char* signature, qsizetype length) {
  return bytes.size() >= at + length && QByteArrayView(bytes).sliced(at, length) == QByteArrayView(signature, length);
}

}  // namespace

QString ComposerAttachment::sizeLabel() const {
  if (sizeBytes < 1) return {};
  if (sizeBytes < 1024) return QStringLiteral("%1 B").arg(sizeBytes);
  if (sizeBytes < 1024 * 1024)
    return QStringLiteral("%1 KB").arg(static_cast<qint64>(std::floor(sizeBytes / 1024.0 + 0.5)));
  return QStringLiteral("%1 MB").arg(sizeBytes / (1024.0 * 1024.0), 0, 'f', 1);
}

std::optional<QString> ComposerAttachment::sniffImageMime(const std::optional<QByteArray>& maybe) {
  if (!maybe || maybe->size() < 12) return std::nullopt;
  const QByteArray& b = *maybe;
  if (startsWithBytes(b, 0, "\x89PNG", 4)) return QStringLiteral("image/png");
  if (startsWithBytes(b, 0, "\xFF\xD8\xFF", 3)) return QStringLiteral("image/jpeg");
  if (startsWithBytes(b, 0, "GIF8", 4)) return QStringLiteral("image/gif");
  if (startsWithBytes(b, 0, "RIFF", 4) && startsWithBytes(b, 8, "WEBP", 4)) return QStringLiteral("image/webp");
  if (startsWithBytes(b, 4, "ftyp", 4)) {
    const QString brand = QString::fromLatin1(b.mid(8, 4)).toLower();
    if (brand.startsWith(u"hei") || brand == u"hevc" || brand == u"hevx") return QStringLiteral("image/heic");
    if (brand == u"mif1" || brand == u"msf1" || brand == u"heif") return QStringLiteral("image/heif");
  }
  return std::nullopt;
}

std::optional<QString> ComposerAttachment::mimeFromExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || dot == name.size() - 1) return std::nullopt;
  const QString ext = name.mid(dot + 1).toLower();
  if (ext == u"png") return QStringLiteral("image/png");
  if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe") return QStringLiteral("image/jpeg");
  if (ext == u"gif") return QStringLiteral("image/gif");
  if (ext == u"webp") return QStringLiteral("image/webp");
  if (ext == u"heic") return QStringLiteral("image/heic");
  if (ext == u"heif") return QStringLiteral("image/heif");
  return std::nullopt;
}

std::optional<QString> ComposerAttachment::inferImageMime(const std::optional<QByteArray>& bytes, const QString& name) {
  if (std::optional<QString> sniffed = sniffImageMime(bytes)) return sniffed;
  return mimeFromExtension(name);
}

QString toString(AttachmentIssue issue) {
  switch (issue) {
    case AttachmentIssue::tooMany: return QStringLiteral("tooMany");
    case AttachmentIssue::imageTypeUnknown: return QStringLiteral("imageTypeUnknown");
    case AttachmentIssue::imageTypeUnsupported: return QStringLiteral("imageTypeUnsupported");
    case AttachmentIssue::noData: return QStringLiteral("noData");
    case AttachmentIssue::tooLarge: return QStringLiteral("tooLarge");
    case AttachmentIssue::totalTooLarge: return QStringLiteral("totalTooLarge");
  }
  return {};
}

QString AttachmentRejection::toString() const {
  return QStringLiteral("AttachmentRejection(%1, name: %2, mime: %3, size: %4)")
      .arg(::toString(issue), name, mime.value_or(QStringLiteral("null")))
      .arg(size);
}

const QStringList& ComposerAttachmentPolicy::allowedImageMimes() {
  static const QStringList mimes = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/jpg"), QStringLiteral("image/gif"),
                                    QStringLiteral("image/webp")};
  return mimes;
}

std::optional<AttachmentRejection> ComposerAttachmentPolicy::validate(const QList<ComposerAttachment>& attachments) {
  if (attachments.isEmpty()) return std::nullopt;
  if (attachments.size() > maxFiles) return AttachmentRejection{AttachmentIssue::tooMany, {}, std::nullopt, attachments.size()};
  qint64 total = 0;
  for (const ComposerAttachment& a : attachments) {
    const QString name = a.name.trimmed().isEmpty() ? QStringLiteral("attachment") : a.name;
    QString mime = a.mimeType.value_or(QString()).trimmed();
    const bool hasData = a.bytes && !a.bytes->isEmpty();
    if (a.isImage) {
      if (!mime.startsWith(u"image/")) mime = ComposerAttachment::inferImageMime(a.bytes, a.name).value_or(QString());
      if (mime.isEmpty()) return AttachmentRejection{AttachmentIssue::imageTypeUnknown, name, std::nullopt, 0};
      if (!allowedImageMimes().contains(mime.toLower()))
        return AttachmentRejection{AttachmentIssue::imageTypeUnsupported, name, mime, 0};
    }
    if (!hasData) return AttachmentRejection{AttachmentIssue::noData, name, std::nullopt, 0};
    const qint64 length = a.bytes->size();
    if (length > maxFileBytes) return AttachmentRejection{AttachmentIssue::tooLarge, name, std::nullopt, length};
    total += length;
  }
  if (total > maxTotalBytes) return AttachmentRejection{AttachmentIssue::totalTooLarge, {}, std::nullopt, total};
  return std::nullopt;
}

std::optional<AttachmentRejection> ComposerAttachmentPolicy::fromServerMessage(const QString& message) {
  const QString text = message.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const auto quoted = [&text](int which = 0) {
    static const QRegularExpression between(QStringLiteral("'([^']*)'"));
    int n = 0;
    for (QRegularExpressionMatchIterator it = between.globalMatch(text); it.hasNext(); ++n) {
      const QRegularExpressionMatch m = it.next();
      if (n == which) return m.captured(1);
    }
    return QString();
  };
  const QString lower = text.toLower();
  const auto has = [&lower](const char* phrase) { return lower.contains(QLatin1String(phrase)); };
  using I = AttachmentIssue;
  if (has("too many attachments")) return AttachmentRejection{I::tooMany, {}, std::nullopt, 0};
  if (has("could not determine the image type")) return AttachmentRejection{I::imageTypeUnknown, quoted(0), std::nullopt, 0};
  if (has("unsupported image type")) return AttachmentRejection{I::imageTypeUnsupported, quoted(1), quoted(0), 0};
  if (has("has no data")) return AttachmentRejection{I::noData, quoted(0), std::nullopt, 0};
  if (has("exceed the total size limit")) return AttachmentRejection{I::totalTooLarge, {}, std::nullopt, 0};
  if (has("is too large")) return AttachmentRejection{I::tooLarge, quoted(0), std::nullopt, 0};
  return std::nullopt;
}

QString ComposerAttachmentPolicy::megabytes(qint64 bytes) {
  constexpr qint64 mib = 1024 * 1024;
  if (bytes % mib == 0) return QStringLiteral("%1 MB").arg(bytes / mib);
  return QStringLiteral("%1 MB").arg(bytes / static_cast<double>(mib), 0, 'f', 1);
}
