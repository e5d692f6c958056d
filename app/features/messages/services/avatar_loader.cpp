#include "features/messages/services/avatar_loader.h"

#include "core/config/app_env.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {
// A reply finishes inside its own signal; it goes when control is back in the loop.
struct LaterDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
}  // namespace

AvatarLoader::AvatarLoader(QObject* parent) : QObject(parent) {}

bool AvatarLoader::mayCarryToken(const QUrl& url, const QUrl& apiBase) {
  return url.scheme() == QLatin1String("https") && apiBase.scheme() == QLatin1String("https") &&
         url.host().compare(apiBase.host(), Qt::CaseInsensitive) == 0 && url.port(443) == apiBase.port(443);
}

QPixmap AvatarLoader::picture(const QString& url) {
  const auto found = m_pictures.constFind(url);
  if (found != m_pictures.constEnd()) return *found;
  if (!m_asked.contains(url)) {
    m_asked.insert(url);
    fireAndForget(fetch(url), QStringLiteral("messages.avatar"));
  }
  return {};
}

QCoro::Task<> AvatarLoader::fetch(QString url) {
  const QPointer<AvatarLoader> self(this);
  const QUrl target(url);
  if (target.scheme() != QLatin1String("https") && target.scheme() != QLatin1String("http")) co_return;
  QNetworkRequest request(target);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(15000);
  if (mayCarryToken(target, QUrl(AppEnv::apiBaseUrl()))) {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    const QString token = session.token.value_or(QString());
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  }
  std::unique_ptr<QNetworkReply, LaterDeleter> reply(SharedNetwork::manager().get(request));
  co_await reply.get();
  if (!self) co_return;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200) co_return;
  const QByteArray body = reply->readAll();
  if (body.isEmpty()) co_return;
  QImage image;
  if (!image.loadFromData(body)) co_return;
  m_pictures.insert(url, QPixmap::fromImage(image.scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
  Q_EMIT pictureReady(url);
}
