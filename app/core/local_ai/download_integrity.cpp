/*
 * Checks finished downloads and moves them into place. A caller gets a name from
 * temporaryPathFor(), writes the download there and passes it to place(), which runs verify()
 * before it touches the target. Every rejection raised here is a DownloadIntegrityException.
 */
#include "core/local_ai/download_integrity.h"

#include "core/local_ai/verified_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

// The UTF-8 copy is kept as a member because what() returns a pointer into it, which must live as
// long as the exception.
DownloadIntegrityException::DownloadIntegrityException(QString message)
    : m_message(std::move(message)), m_what(m_message.toStdString()) {}

QString DownloadIntegrityException::toString() const {
  return QStringLiteral("DownloadIntegrityException: ") + m_message;
}

bool DownloadIntegrity::isHttps(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  return parsed.isValid() && parsed.scheme().toLower() == QLatin1String("https");
}

QCoro::Task<> DownloadIntegrity::verify(QString filePath, qint64 minBytes, QString sourceUrl) {
  if (!isHttps(sourceUrl))
    throw DownloadIntegrityException(QStringLiteral("refusing a non-HTTPS download source: ") + sourceUrl);
  const QFileInfo file(filePath);
  if (!file.exists() || !file.isFile()) throw DownloadIntegrityException(QStringLiteral("download produced no file on disk"));
  if (file.size() < minBytes)
    throw DownloadIntegrityException(QStringLiteral("downloaded file is too small (%1 B < %2 B) — truncated or an error page")
                                         .arg(file.size())
                                         .arg(minBytes));
  co_return;
}

QCoro::Task<> DownloadIntegrity::verify(QString filePath, qint64 minBytes, QString sourceUrl, std::optional<QString> sha256) {
  // The cheap checks come first, so a missing or short file is rejected before any hashing.
  co_await verify(filePath, minBytes, sourceUrl);
  // A blank digest counts as none given, and the file then passes on source and size alone.
  if (!sha256 || sha256->trimmed().isEmpty()) co_return;
  if (VerifiedDownload::sha256Of(filePath).compare(sha256->trimmed(), Qt::CaseInsensitive) != 0)
    throw DownloadIntegrityException(QStringLiteral("downloaded file does not match its SHA-256 digest"));
}

// For "model.bin" the name looks like ".model.bin.3f2a9c01b7de.part". Id128 writes the UUID as
// bare hex digits, of which twelve are kept, so two downloads of one target get different names.
QString DownloadIntegrity::temporaryPathFor(const QString& targetPath) {
  const QFileInfo target(targetPath);
  return target.dir().filePath(QStringLiteral(".") + target.fileName() + u'.' +
                               QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part"));
}

QCoro::Task<> DownloadIntegrity::place(QString temporaryPath, QString targetPath, qint64 minBytes, QString sourceUrl,
                                       std::optional<QString> sha256) {
  try {
    co_await verify(temporaryPath, minBytes, sourceUrl, sha256);
  } catch (const DownloadIntegrityException&) {
    QFile::remove(temporaryPath);
    throw;
  }
  // QFile::rename does not overwrite an existing file, so the old target has to go first.
  if (QFileInfo::exists(targetPath) && !QFile::remove(targetPath)) {
    QFile::remove(temporaryPath);
    throw DownloadIntegrityException(QStringLiteral("the previous file could not be replaced: ") + targetPath);
  }
  if (!QFile::rename(temporaryPath, targetPath)) {
    QFile::remove(temporaryPath);
    throw DownloadIntegrityException(QStringLiteral("the download could not be moved into place: ") + targetPath);
  }
}
