/*
 * Checks a picture's address, loads it in the background and hands the image over only if its
 * owner still exists.
 */
#include "features/calls/presentation/stage/call_picture.h"

#include "core/runtime/async.h"
#include "core/shared/services/network_image.h"
#include "core/shared/utils/name_initial.h"

#include <QPointer>

#include <utility>

namespace CallPicture {

std::optional<QUrl> httpsUrl(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
    return std::nullopt;
  return url;
}

QString monogram(const QString& name) { return nameInitial(name); }

void load(const QString& address, QObject* context, std::function<void(const QImage&)> done) {
  const std::optional<QUrl> url = httpsUrl(address);
  if (!url || !context || !done) return;
  // The lambda takes its values as parameters, not captures: parameters are kept in the
  // coroutine's frame, while the temporary lambda is gone once the load suspends. The owner is
  // looked at after the wait, since it may have died meanwhile.
  fireAndForget(
      [](QString wanted, QPointer<QObject> owner, std::function<void(const QImage&)> deliver) -> QCoro::Task<> {
        const QImage image = co_await NetworkImage::load(wanted);
        if (owner && !image.isNull()) deliver(image);
      }(url->toString(), QPointer<QObject>(context), std::move(done)),
      QStringLiteral("call.picture"));
}

}  // namespace CallPicture
