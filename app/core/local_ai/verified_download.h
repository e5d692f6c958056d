#pragma once

// Fetches one file over HTTPS straight to disk and keeps it only when it is
// whole and proven: the body goes to "<name>.part" beside the target (created
// exclusively, readable by the user only) as it arrives, never gathered in
// memory; the SHA-256 is worked out on the way. Once the body is in, its
// length must match Content-Length, its digest the pinned one (when the
// setting gives one), and DownloadIntegrity::verify must pass; then the .part
// is renamed over the target in one step. Any failure deletes the .part and
// leaves the target as it was. One run per target at a time: a second call
// for the same target while one runs waits for that run's outcome.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

class HttpAbortHandle;

struct VerifiedDownloadRequest {
  QString url;         // https only, no user name or password in it
  QString targetPath;  // its folder must exist
  qint64 minBytes = 0;
  // Lower-case or upper-case hex; unset: the size check stands alone.
  std::optional<QString> sha256;
  // Bytes received ÷ Content-Length, only when the answer states one above 0.
  std::function<void(double fraction)> onProgress;
  Millis idleLimit{std::chrono::seconds(30)};
  Millis totalLimit{std::chrono::minutes(30)};
  // The words for an answer other than 200 (status, address); the generic
  // "Download failed" text when unset.
  std::function<QString(int status, QString url)> httpFailure;
  // Sent only to the address's own origin (scheme, host and port): a
  // redirect elsewhere goes on without them. Setting any turns on redirect
  // following, hop by hop (at most five, https only).
  QList<std::pair<QByteArray, QByteArray>> headers;
  // The address is someone else's choice (a record's, not a setting's): it
  // and every redirect go through the peer check, and the connection goes
  // only to an address that passed it. `totalLimit` does not apply then.
  bool peerChosen = false;
  // Stops the run from outside: the reply is aborted, the .part deleted and
  // the fetch ends in DownloadCancelledError; an abort that comes once the
  // body is in still keeps the file from taking its place.
  std::shared_ptr<HttpAbortHandle> abortHandle;
};

struct VerifiedDownloadResult {
  QString path;
  QString sha256;  // lower-case hex of what was written
  qint64 bytes = 0;
};

// A download that did not yield a kept file; the text is for the user.
class VerifiedDownloadError : public std::runtime_error {
public:
  explicit VerifiedDownloadError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

// The body arrived whole but is not the file its digest names: it was
// deleted. Installers pass this on rather than folding it into a plain
// "failed", so the user learns the file was refused, not lost.
class DownloadDigestError : public VerifiedDownloadError {
public:
  using VerifiedDownloadError::VerifiedDownloadError;
};

// The run was stopped through its abort handle; nothing of it is on disk.
class DownloadCancelledError : public VerifiedDownloadError {
public:
  using VerifiedDownloadError::VerifiedDownloadError;
};

class VerifiedDownload {
public:
  // Throws VerifiedDownloadError or DownloadIntegrityException.
  static QCoro::Task<VerifiedDownloadResult> fetch(VerifiedDownloadRequest request);
  // Whether a run for this target is under way.
  static bool isRunning(const QString& targetPath);
  // The lower-case hex SHA-256 of a file read in pieces; empty when unreadable.
  static QString sha256Of(const QString& path);
  static QString partPathFor(const QString& targetPath) { return targetPath + QStringLiteral(".part"); }
};
