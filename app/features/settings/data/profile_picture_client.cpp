#include "features/settings/data/profile_picture_client.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/runtime/background_pool.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace {

std::optional<QByteArray> pictureJpegOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() <= 0 || info.size() > ProfilePictureClient::maxFileBytes) return std::nullopt;
  // The reader keeps Qt's allocation limit: a small file that claims huge
  // dimensions is refused instead of decoded.
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  const int side = ProfilePictureClient::maxSide;
  if (image.width() > side || image.height() > side)
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (image.hasAlphaChannel()) {
    // JPEG has no transparency: transparent parts turn white, not black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    image = flat;
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(ProfilePictureClient::jpegQuality);
  if (!writer.write(image)) return std::nullopt;
  return out;
}

QUrl pictureEndpoint(const QString& userId) {
  QUrl url(AppEnv::apiBaseUrl());
  QString path = url.path();
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/user/picture"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("userId"), QString::fromLatin1(QUrl::toPercentEncoding(userId)));
  url.setQuery(query);
  url.setFragment(QString());
  // The token goes only to the HTTPS API endpoint.
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
    throw HttpTransportError(HttpTransportError::Kind::transport, QStringLiteral("The API endpoint is not HTTPS"));
  return url;
}

QByteArray pictureQuoted(const QString& text) {
  QByteArray out = text.toUtf8();
  out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
  return '"' + out + '"';
}

std::optional<QString> pictureText(const QJsonObject& object) {
  for (const char* key : {"pictureUrl", "PictureUrl"}) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isString()) return v.toString();
  }
  return std::nullopt;
}

}  // namespace

QString ProfilePictureClient::fileNameFor(const QString& path) {
  QString name = path;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1);
  return name.isEmpty() ? QStringLiteral("profile.jpg") : name;
}

QCoro::Task<std::optional<PreparedPicture>> ProfilePictureClient::prepare(QString path) {
  // Named before the await: g++ 12 destroys a temporary in it twice.
  QFuture<std::optional<QByteArray>> work = QtConcurrent::run(&backgroundPool(), [path] { return pictureJpegOf(path); });
  const std::optional<QByteArray> jpeg = co_await work;
  if (!jpeg) co_return std::nullopt;
  PreparedPicture prepared{*jpeg, fileNameFor(path)};
  co_return prepared;
}

QCoro::Task<ProfilePictureClient::Answer> ProfilePictureClient::upload(PreparedPicture picture, QString userId,
                                                                       QString token) {
  auto multipart = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  QHttpPart file;
  file.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=" + pictureQuoted(picture.fileName));
  file.setRawHeader("Content-Type", "application/octet-stream");
  file.setBody(picture.jpeg);
  multipart->append(file);
  HttpOutgoing outgoing;
  outgoing.url = pictureEndpoint(userId);
  outgoing.method = "POST";
  if (!token.isEmpty()) outgoing.headers.append({"Authorization", "Bearer " + token.toUtf8()});
  outgoing.multipart = multipart;
  outgoing.timeout = uploadTimeout;
  outgoing.followRedirects = false;
  PinnedHttpClient client;
  const HttpAnswer answer = co_await client.send(std::move(outgoing));
  co_return Answer{answer.status, answer.body};
}

QCoro::Task<ProfilePictureClient::Answer> ProfilePictureClient::remove(QString userId, QString token) {
  HttpOutgoing outgoing;
  outgoing.url = pictureEndpoint(userId);
  outgoing.method = "DELETE";
  if (!token.isEmpty()) outgoing.headers.append({"Authorization", "Bearer " + token.toUtf8()});
  outgoing.timeout = removeTimeout;
  outgoing.followRedirects = false;
  PinnedHttpClient client;
  const HttpAnswer answer = co_await client.send(std::move(outgoing));
  co_return Answer{answer.status, answer.body};
}

std::optional<QString> ProfilePictureClient::pictureUrlIn(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error == QJsonParseError::NoError) {
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject top = doc.object();
    for (const char* envelope : {"data", "Data"}) {
      const QJsonValue inner = top.value(QLatin1String(envelope));
      if (inner.isObject())
        if (auto found = pictureText(inner.toObject())) return found;
    }
    return pictureText(top);
  }
  static const QRegularExpression member(QStringLiteral("\"pictureUrl\"\\s*:\\s*\"([^\"]*)\""));
  const QRegularExpressionMatch m = member.match(QString::fromUtf8(body));
  if (m.hasMatch()) return m.captured(1);
  return std::nullopt;
}
