#pragma once

// The check every model, voice and engine download runs on its finished
// file: it came over HTTPS, it exists, it is not shorter than the least size
// such a file can have (a cut download or an error page is) and, when a
// digest is known, it has that SHA-256. `verify` leaves the file where it is
// and the caller deletes it on failure; `place` checks a download written
// under a temporary name in the target's folder and renames it into place
// only when it passes, deleting it when it does not.

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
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
  // The same, then the file's SHA-256 (hex in any case) against `sha256`
  // when one is given.
  static QCoro::Task<> verify(QString filePath, qint64 minBytes, QString sourceUrl, std::optional<QString> sha256);
  // A fresh temporary name beside `targetPath` (same folder, so the rename
  // stays on one disk).
  static QString temporaryPathFor(const QString& targetPath);
  // Verifies `temporaryPath`; on success it replaces `targetPath`, on any
  // failure it is deleted and the failure thrown. The target is untouched
  // until the checks pass.
  static QCoro::Task<> place(QString temporaryPath, QString targetPath, qint64 minBytes, QString sourceUrl,
                             std::optional<QString> sha256);
};
