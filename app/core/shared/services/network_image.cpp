#include "core/shared/services/network_image.h"

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/pinned_http_client.h"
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

// Process-wide: pictures by address, also kept on disk for this computer; the address is the key.
QHash<QString, QImage>& kept() { return AppRoot::current().value<struct KeptTag, QHash<QString, QImage>>(); }

QImage decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();  // null when it is not a picture or is over the allocation limit
}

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

void keep(const QString& key, const QImage& image) {
  if (kept().size() >= kKept) kept().clear();
  kept().insert(key, image);
}

}  // namespace

QCoro::Task<QImage> NetworkImage::load(QString url) { return load(url, url, Source::backend); }

QCoro::Task<QImage> NetworkImage::load(QString url, QString cacheKey, Source source) {
  const QString key = cacheKey.isEmpty() ? url : cacheKey;
  if (const auto it = kept().constFind(key); it != kept().constEnd()) co_return *it;
  const QUrl address(url, QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  const bool web = scheme == u"https" || (source == Source::peer && scheme == u"http");
  if (!address.isValid() || !web || address.host().isEmpty()) co_return QImage();
  if (QImage cached = fromDisk(key); !cached.isNull()) {
    keep(key, cached);
    co_return cached;
  }
  HttpAnswer answer;
  try {
    if (source == Source::peer) {
      // Someone else's address: resolved once, judged, connected to as judged.
      PeerFetchOptions options;
      options.headLimit = Millis(15000);
      options.idleLimit = Millis(15000);
      options.maxBodyBytes = maxBytes;
      answer = co_await PeerFetch::get(address, std::move(options));
    } else {
      HttpOutgoing outgoing;
      outgoing.url = address;
      outgoing.followRedirects = true;
      outgoing.timeout = Millis(15000);
      outgoing.maxBodyBytes = maxBytes;
      PinnedHttpClient client;
      answer = co_await client.send(std::move(outgoing));
    }
  } catch (const HttpTransportError&) {
    co_return QImage();
  }
  if (answer.status != 200) co_return QImage();
  QImage image = decode(answer.body);
  if (image.isNull()) co_return image;
  keep(key, image);
  toDisk(key, answer.body);
  co_return image;
}

void NetworkImage::evict(const QString& cacheKey) {
  kept().remove(cacheKey);
  QFile::remove(diskPath(cacheKey));
}
