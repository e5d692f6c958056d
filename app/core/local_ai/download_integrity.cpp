#include "core/local_ai/download_integrity.h"

#include <QFileInfo>
#include <QUrl>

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
