/*
 * Keeps each logo as a cache file named by a hash of its URL, with a ".failed" file beside it for
 * the failure count and time. fetch downloads and decodes, then stores the picture or raises the
 * count; mayFetch reads the count and time to see whether the wait is over. fetch does not ask
 * mayFetch, so the caller has to do so first. The state lives on disk and thus outlasts a restart.
 */
#include "features/auth/data/social_logo_store.h"

#include "core/config/app_paths.h"
#include "core/shared/services/api/pinned_http_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace {
struct LogoFailures {
  int count = 0;
  qint64 lastMs = 0;
};

QString logoPath(const QUrl& url) {
  // The hash gives 64 hex digits, a valid file name whatever characters the URL holds.
  const QByteArray name = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
  return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("social_logos/") + QString::fromLatin1(name));
}

QString failuresPath(const QUrl& url) { return logoPath(url) + QStringLiteral(".failed"); }

bool logoWrite(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // QSaveFile replaces the target only on commit, so a write that breaks off leaves the earlier
  // file whole.
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// "<failures> <ms since the epoch of the last one>"; none when absent or unreadable.
std::optional<LogoFailures> readFailures(const QUrl& url) {
  QFile file(failuresPath(url));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QList<QByteArray> parts = file.read(64).trimmed().split(' ');
  if (parts.size() != 2) return std::nullopt;
  bool countOk = false;
  bool lastOk = false;
  LogoFailures out{parts[0].toInt(&countOk), parts[1].toLongLong(&lastOk)};
  // A damaged record counts as none: a fetch may run at once, and the next failure is written as
  // the first.
  if (!countOk || !lastOk || out.count < 1) return std::nullopt;
  return out;
}

void noteFailure(const QUrl& url) {
  const int count = readFailures(url).value_or(LogoFailures{}).count + 1;
  (void)logoWrite(failuresPath(url), QByteArray::number(count) + ' ' + QByteArray::number(Clock::instance().nowMsSinceEpoch()));
}
}  // namespace

QImage SocialLogoStore::cached(const QUrl& url) {
  // A missing file is not handed to the image reader, which would load
  // every image plugin to find out what it is.
  const QString path = logoPath(url);
  QImage image;
  if (!QFileInfo::exists(path) || !image.load(path)) return {};
  return image;
}

bool SocialLogoStore::mayFetch(const QUrl& url) {
  const std::optional<LogoFailures> failures = readFailures(url);
  if (!failures) return true;
  const qint64 now = Clock::instance().nowMsSinceEpoch();
  // A clock set back behind the last failure does not stretch the wait.
  return now < failures->lastMs || now - failures->lastMs >= retryWait(failures->count).count();
}

Millis SocialLogoStore::retryWait(int failures) {
  constexpr Millis first = std::chrono::minutes(15);
  constexpr Millis longest = std::chrono::hours(24);
  // Clamped before the shift, so a large count cannot overflow it. One failure waits 15 minutes,
  // four wait 120, seven wait 16 hours; eight would give 32 hours and are cut to 24.
  const int doublings = std::clamp(failures - 1, 0, 7);
  return std::min(first * (1 << doublings), longest);
}

QCoro::Task<QImage> SocialLogoStore::fetch(QUrl url) {
  HttpOutgoing out;
  out.url = url;
  out.timeout = Millis(10000);
  HttpAnswer answer;
  try {
    answer = co_await PinnedHttpClient().send(out);
  } catch (...) {
    noteFailure(url);
    co_return QImage();
  }
  QImage image;
  // Decoding is part of the check: a 200 that brings a web page counts as a failure.
  if (answer.status != 200 || !image.loadFromData(answer.body)) {
    noteFailure(url);
    co_return QImage();
  }
  // The failure record goes only once the logo is stored. If the write fails, the picture is still
  // returned for this run.
  if (logoWrite(logoPath(url), answer.body)) QFile::remove(failuresPath(url));
  co_return image;
}
