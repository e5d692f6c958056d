#include "core/shared/services/network_image.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/api/pinned_http_client.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QUrl>

namespace {

// A few avatars at most; emptied when it fills.
constexpr int kKept = 32;

QHash<QString, QImage>& kept() { return AppRoot::current().value<struct KeptTag, QHash<QString, QImage>>(); }

QImage decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();  // null when it is not a picture or is over the allocation limit
}

}  // namespace

QCoro::Task<QImage> NetworkImage::load(QString url) {
  if (const auto it = kept().constFind(url); it != kept().constEnd()) co_return *it;
  const QUrl address(url, QUrl::StrictMode);
  if (!address.isValid() || address.scheme().toLower() != u"https" || address.host().isEmpty()) co_return QImage();
  HttpOutgoing outgoing;
  outgoing.url = address;
  outgoing.followRedirects = true;
  outgoing.timeout = Millis(15000);
  outgoing.maxBodyBytes = maxBytes;
  HttpAnswer answer;
  try {
    PinnedHttpClient client;
    answer = co_await client.send(std::move(outgoing));
  } catch (const HttpTransportError&) {
    co_return QImage();
  }
  if (answer.status != 200) co_return QImage();
  QImage image = decode(answer.body);
  if (image.isNull()) co_return image;
  if (kept().size() >= kKept) kept().clear();
  kept().insert(url, image);
  co_return image;
}
