#pragma once

// The check every model, voice and engine download runs on its finished
// file: it came over HTTPS, it exists, and it is not shorter than the least
// size such a file can have (a cut download or an error page is). It leaves
// the file where it is; the caller deletes it on failure.

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <string>

class DownloadIntegrityException : public std::exception {
public:
  explicit DownloadIntegrityException(QString message);
  const QString& message() const { return m_message; }
  // "DownloadIntegrityException: " and the message.
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  std::string m_what;
};

class DownloadIntegrity {
public:
  // The text parses as an address whose scheme is "https" in any case.
  static bool isHttps(const QString& url);
  // Throws DownloadIntegrityException: a source that is not HTTPS first, then
  // a missing file, then one shorter than `minBytes`.
  static QCoro::Task<> verify(QString filePath, qint64 minBytes, QString sourceUrl);
};
