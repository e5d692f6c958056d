/*
 * Gathers what the Hub callers share: choosing the base address, turning ids and paths into
 * request paths, sending the GET and reading a file's digest. Paths are checked and encoded before
 * get() joins them to the base, because get() encodes nothing itself.
 */
#include "features/local_ai/data/hf_hub.h"

#include "core/config/build_settings.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

namespace localai::HfHub {

namespace {
// Scheme and host of a web address without its trailing slashes; none for anything else.
std::optional<QString> hubWebBase(QString base) {
  base = base.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QUrl url(base);
  if (base.isEmpty() || !url.isValid() || url.host().isEmpty() ||
      (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
    return std::nullopt;
  return base;
}
}  // namespace

// The stored setting comes first, then the build's value, then the public Hub. A value that is not
// a usable web address is passed over like a missing one.
QString baseUrl() {
  if (auto own = hubWebBase(Preferences::instance().getString(QString::fromLatin1(baseUrlKey)).value_or(QString())))
    return *own;
  if (auto built = hubWebBase(BuildSettings::instance().string(QStringLiteral("hfHubBaseUrl"))))
    return *built;
  return QString::fromLatin1(defaultBaseUrl);
}

QString hostOf(const QString& base) { return QUrl(base).host(); }

// Any target other than Windows and macOS reports "linux".
QString runningPlatform() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#else
  return QStringLiteral("linux");
#endif
}

bool isValidRepoId(const QString& repoId) {
  static const QRegularExpression kPart(QStringLiteral("^[A-Za-z0-9._-]+$"));
  const QStringList parts = repoId.split(QLatin1Char('/'));
  if (parts.size() != 2) return false;
  // The pattern admits dots, so "." and ".." would match it and have to be refused by name.
  for (const QString& part : parts)
    if (!kPart.match(part).hasMatch() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  return true;
}

// Splits first, because encoding the whole path would turn its slashes into %2F. "a b/c" gives
// "a%20b/c"; "a//b" gives none.
std::optional<QString> encodePath(const QString& path) {
  QStringList out;
  for (const QString& segment : path.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return std::nullopt;
    out.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
  }
  return out.join(QLatin1Char('/'));
}

// `suffix` is appended as it is, so it must already be encoded.
std::optional<QString> repoPath(const QString& repoId, const QString& suffix) {
  if (!isValidRepoId(repoId)) return std::nullopt;
  const std::optional<QString> encoded = encodePath(repoId);
  if (!encoded) return std::nullopt;
  return QStringLiteral("/api/models/") + *encoded + suffix;
}

// `pathAndQuery` must begin with "/", as the base ends without one. The status is not judged here;
// callers check it.
QCoro::Task<HttpAnswer> get(QString base, QString pathAndQuery, Millis timeout) {
  HttpOutgoing outgoing;
  outgoing.url = QUrl(base + pathAndQuery, QUrl::StrictMode);
  outgoing.timeout = timeout;
  outgoing.withoutCookies = true;
  outgoing.maxBodyBytes = 16 * 1024 * 1024;
  const std::unique_ptr<PinnedHttpClient> client = CertPinning::createPinnedClient();
  HttpAnswer answer = co_await client->send(std::move(outgoing));
  client->close();
  co_return answer;
}

std::optional<QString> treeFileSha256(const QJsonObject& file) {
  const QJsonValue lfs = file.value(QLatin1String("lfs"));
  if (!lfs.isObject()) return std::nullopt;
  const QJsonValue oid = lfs.toObject().value(QLatin1String("oid"));
  // Files not stored through LFS have no such object and so no digest.
  if (!oid.isString()) return std::nullopt;
  static const QRegularExpression kHex64(QStringLiteral("^[0-9A-Fa-f]{64}$"));
  const QString digest = oid.toString();
  if (!kHex64.match(digest).hasMatch()) return std::nullopt;
  return digest.toLower();
}

}  // namespace localai::HfHub
