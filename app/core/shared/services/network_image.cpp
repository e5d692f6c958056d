#include "core/shared/services/network_image.h"

#include "core/config/app_paths.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/peer_destination_policy.h"
#include "core/shared/services/peer_fetch.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSaveFile>
#include <QUrl>

namespace {

// A few dozen pictures at most; emptied when it fills.
constexpr int kKept = 32;

QHash<QString, QImage>& kept() { return AccountSession::current().get<NetworkImageMemory>().images; }

QImage decode(const QByteArray& bytes) { return NetworkImage::decodeWithin(bytes, QSize()); }

QString diskPath(const QString& key) {
  const QByteArray name = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("network_images"))).filePath(QString::fromLatin1(name));
}

QImage fromDisk(const QString& key) {
  QFile f(diskPath(key));
  if (!f.open(QIODevice::ReadOnly) || f.size() > NetworkImage::maxBytes) return {};
  return decode(f.readAll());
}

void toDisk(const QString& key, const QByteArray& bytes) {
  const QString path = diskPath(key);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return;
  QSaveFile f(path);
  if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) f.commit();
}

// https only for the backend's own pictures; a peer's may be plain http.
bool isFetchable(const QUrl& address, NetworkImage::Source source) {
  const QString scheme = address.scheme().toLower();
  const bool web = scheme == u"https" || (source == NetworkImage::Source::peer && scheme == u"http");
  return address.isValid() && web && !address.host().isEmpty();
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

void keep(const QString& key, const QImage& image) {
  if (kept().size() >= kKept) kept().clear();
  kept().insert(key, image);
}

}  // namespace

bool NetworkImage::atBackendOrigin(const QUrl& address) {
  const QUrl base = ApiClient::buildUrl(QStringLiteral("/"), ApiQuery());
  return address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         address.host().compare(base.host(), Qt::CaseInsensitive) == 0 && address.port(443) == base.port(443);
}

qint64 NetworkImage::memoryBytes() {
  qint64 total = 0;
  for (const QImage& image : kept()) total += image.sizeInBytes();
  return total;
}

void NetworkImage::clearMemory() { kept().clear(); }

QImage NetworkImage::decodeWithin(const QByteArray& bytes, QSize bound) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!bound.isEmpty() && size.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
    reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  return reader.read();  // null when it is not a picture or is over the allocation limit
}

QCoro::Task<QImage> NetworkImage::loadReplyPicture(QString url, QSize bound) {
  const QString key = QStringLiteral("reply:%1x%2:").arg(bound.width()).arg(bound.height()) + url;
  if (const auto it = kept().constFind(key); it != kept().constEnd()) co_return *it;
  const QUrl address(url, QUrl::StrictMode);
  if (!address.isValid() || address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      address.host().isEmpty())
    co_return QImage();
  // A literal address is judged here; a name, by every address it resolves
  // to, inside the fetch, before it connects.
  if (const QHostAddress literal(address.host());
      !literal.isNull() && PeerDestinationPolicy::isInternalAddress(literal) && !PeerDestinationPolicy::isTrustedAuthority(address))
    co_return QImage();
  PeerAnswer answer;
  try {
    PeerFetchOptions options;
    options.headLimit = Millis(15000);
    options.idleLimit = Millis(15000);
    options.maxBodyBytes = maxBytes;
    answer = co_await PeerFetch::get(address, std::move(options));
  } catch (const HttpTransportError&) {
    // Refused, unreachable, too slow or too large: the caller shows its placeholder.
    co_return QImage();
  }
  if (answer.status != 200) co_return QImage();
  QImage image = decodeWithin(answer.body, bound);
  if (!image.isNull()) keep(key, image);
  co_return image;
}

QCoro::Task<QImage> NetworkImage::load(QString url) { return load(url, url, Source::backend); }

namespace {
QCoro::Task<QImage> fetchAndKeep(QString url, QString key, NetworkImage::Source source) {
  if (!isFetchable(QUrl(url, QUrl::StrictMode), source)) co_return QImage();
  if (QImage cached = fromDisk(key); !cached.isNull()) {
    keep(key, cached);
    co_return cached;
  }
  const std::optional<QByteArray> bytes = co_await NetworkImage::fetch(url, source);
  if (!bytes) co_return QImage();
  QImage image = decode(*bytes);
  if (image.isNull()) co_return image;
  keep(key, image);
  toDisk(key, *bytes);
  co_return image;
}

// Drops `load` from the account's loads on their way, if it is still there
// (the account may have changed meanwhile).
void loadDone(const QString& key, const Completer<QImage>& load) {
  QHash<QString, Completer<QImage>>& pending = AccountSession::current().get<NetworkImageMemory>().loading;
  if (const auto it = pending.constFind(key); it != pending.constEnd() && it->future().state == load.future().state)
    pending.erase(it);
}
}  // namespace

QCoro::Task<QImage> NetworkImage::load(QString url, QString cacheKey, Source source) {
  const QString key = cacheKey.isEmpty() ? url : cacheKey;
  if (const auto it = kept().constFind(key); it != kept().constEnd()) co_return *it;
  if (source == Source::reply) co_return co_await loadReplyPicture(url, QSize());
  QHash<QString, Completer<QImage>>& pending = AccountSession::current().get<NetworkImageMemory>().loading;
  if (const auto it = pending.constFind(key); it != pending.constEnd()) {
    const Completer<QImage> onItsWay = *it;
    co_return co_await onItsWay.future();
  }
  Completer<QImage> mine;
  pending.insert(key, mine);
  QImage image;
  try {
    image = co_await fetchAndKeep(url, key, source);
  } catch (...) {
    loadDone(key, mine);
    mine.fail(std::current_exception());
    throw;
  }
  loadDone(key, mine);
  mine.complete(image);
  co_return image;
}

QCoro::Task<std::optional<QByteArray>> NetworkImage::fetch(QString url, Source source) {
  const QUrl address(url, QUrl::StrictMode);
  if (source == Source::reply || !isFetchable(address, source)) co_return std::nullopt;
  HttpAnswer answer;
  try {
    QUrl at = address;
    // A redirect from the backend is followed here, by hand, so the token
    // stays with the backend's origin; where it leads elsewhere, the address
    // is judged as a peer's would be.
    for (int hop = 0;; ++hop) {
      if (atBackendOrigin(at)) {
        HttpOutgoing outgoing;
        outgoing.url = at;
        outgoing.followRedirects = false;
        outgoing.timeout = Millis(15000);
        outgoing.maxBodyBytes = maxBytes;
        const AuthSession session = co_await AuthStorage::readLive();
        if (session.token && !session.token->isEmpty())
          outgoing.headers.append({"Authorization", "Bearer " + session.token->toUtf8()});
        PinnedHttpClient client;
        answer = co_await client.send(std::move(outgoing));
        if (!isRedirect(answer.status) || hop >= 5) break;
        const QUrl next = at.resolved(QUrl(answer.header("location").value_or(QString())));
        if (!next.isValid() || next.host().isEmpty()) break;
        at = next;
        continue;
      }
      if (hop > 0 && !isFetchable(at, source)) co_return std::nullopt;
      // Off the backend's origin an address is someone else's, even when a
      // record from the backend names it (a caller's picture in an offer, a
      // product's on a shop's site): resolved once, judged, connected to as
      // judged, every redirect hop the same.
      PeerFetchOptions options;
      options.headLimit = Millis(15000);
      options.idleLimit = Millis(15000);
      options.maxBodyBytes = maxBytes;
      answer = co_await PeerFetch::get(at, std::move(options));
      break;
    }
  } catch (const HttpTransportError&) {
    // Refused, unreachable, too slow or too large: the caller shows its placeholder.
    co_return std::nullopt;
  }
  if (answer.status != 200) co_return std::nullopt;
  co_return answer.body;
}

void NetworkImage::evict(const QString& cacheKey) {
  kept().remove(cacheKey);
  QFile::remove(diskPath(cacheKey));
}
