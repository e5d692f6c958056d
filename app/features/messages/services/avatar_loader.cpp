/*
 * Serves pictures from memory and starts a download on the first ask; pictureReady then tells the
 * screen to ask again.
 */
#include "features/messages/services/avatar_loader.h"

#include "core/runtime/async.h"
#include "core/shared/services/network_image.h"

#include <QImage>
#include <QPointer>

AvatarLoader::AvatarLoader(QObject* parent) : QObject(parent) {}

QPixmap AvatarLoader::picture(const QString& url) {
  const auto found = m_pictures.constFind(url);
  if (found != m_pictures.constEnd()) return *found;
  if (!m_asked.contains(url)) {
    // Marked before the fetch starts, so repeated asks while it runs start no second one.
    m_asked.insert(url);
    fireAndForget(fetch(url), QStringLiteral("messages.avatar"));
  }
  return {};
}

QCoro::Task<> AvatarLoader::fetch(QString url) {
  const QPointer<AvatarLoader> self(this);
  // Another user's picture: the loader judges its address (and carries the
  // token only to the API's own origin).
  const QImage image = co_await NetworkImage::load(url, url, NetworkImage::Source::peer);
  // The loader may have been destroyed during the await, so no member is touched before this
  // check.
  if (!self || image.isNull()) co_return;
  // The shorter side becomes 80 and nothing is cropped: 200 by 100 becomes 160 by 80.
  m_pictures.insert(url, QPixmap::fromImage(image.scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
  Q_EMIT pictureReady(url);
}
