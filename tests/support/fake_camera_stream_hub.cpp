#include "support/fake_camera_stream_hub.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QUrlQuery>

FakeCameraStreamHub::FakeCameraStreamHub(FakeBackend& backend, QObject* parent)
    : QObject(parent), m_backend(backend), m_hub(backend, QStringLiteral("/CameraStreamHub")) {
  connect(&m_hub, &FakeHub::invoked, this, [this](const HubInvocation& inv) { m_current = inv.connection; });
  for (const char* method : {"RequestCameraStream", "RespondToCameraStreamRequest", "SendCameraOffer",
                             "SendCameraAnswerToCamera", "SendCameraIceCandidate", "SendCameraStreamEnd"}) {
    const QString name = QString::fromLatin1(method);
    m_hub.onInvoke(name, [this, name](const QJsonArray& args) { return handle(name, args); });
  }
}

QString FakeCameraStreamHub::userOf(int connection) const {
  const std::optional<RecordedRequest> upgrade = m_hub.upgradeOf(connection);
  if (!upgrade) return {};
  const QByteArray auth = upgrade->header("Authorization");
  if (!auth.startsWith("Bearer ")) return {};
  const QString token = QString::fromLatin1(auth.mid(7));
  if (m_tokens.contains(token)) return m_tokens.value(token);
  const QStringList parts = token.split('.');
  if (parts.size() != 3) return {};
  const QByteArray claims = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
  return QJsonDocument::fromJson(claims).object().value("UserId").toString();
}

QString FakeCameraStreamHub::deviceOf(int connection) const {
  const std::optional<RecordedRequest> upgrade = m_hub.upgradeOf(connection);
  return upgrade ? upgrade->query.queryItemValue("deviceId", QUrl::FullyDecoded) : QString();
}

QList<int> FakeCameraStreamHub::connectionsOf(const QString& userId, const QString& deviceId) const {
  QList<int> out;
  for (int c : m_hub.liveConnections())
    if (!userId.isEmpty() && userOf(c) == userId && deviceOf(c) == deviceId) out << c;
  return out;
}

QList<int> FakeCameraStreamHub::deviceConnections(const QString& deviceId) const {
  QList<int> out;
  for (int c : m_hub.liveConnections())
    if (!deviceId.isEmpty() && deviceOf(c) == deviceId) out << c;
  return out;
}

QString FakeCameraStreamHub::cameraIdOf(const QString& hostDeviceId, const QString& localDeviceId) const {
  return m_ids.value(hostDeviceId + u'|' + localDeviceId);
}

void FakeCameraStreamHub::serveRegistry() {
  m_backend.on("POST", "/cameras/local/upsert", [this](const RecordedRequest& r) {
    const QString user = r.query.queryItemValue("userId", QUrl::FullyDecoded);
    QList<QJsonObject>& kept = m_cameras[user];
    for (const QJsonValue& v : r.json().value("cameras").toArray()) {
      QJsonObject cam = v.toObject();
      const QString key = cam.value("hostDeviceId").toString() + u'|' + cam.value("localDeviceId").toString();
      QString& id = m_ids[key];
      if (id.isEmpty()) id = QStringLiteral("cam-%1").arg(m_ids.size());
      cam.insert("cameraId", id);
      cam.insert("cameraType", "local");
      bool replaced = false;
      for (QJsonObject& k : kept)
        if (k.value("cameraId") == cam.value("cameraId")) {
          k = cam;
          replaced = true;
        }
      if (!replaced) kept << cam;
    }
    return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{}}});
  });
  m_backend.on("GET", "/cameras", [this](const RecordedRequest& r) {
    const QString user = r.query.queryItemValue("userId", QUrl::FullyDecoded);
    QJsonArray list;
    for (const QJsonObject& c : m_cameras.value(user)) list << c;
    return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"cameras", list}}}});
  });
}

void FakeCameraStreamHub::failNext(const QString& method, const QString& error, int times) {
  for (int i = 0; i < times; ++i) m_failures[method.toLower()] << error;
}

QString FakeCameraStreamHub::hostDeviceOf(const QString& cameraId) const {
  for (auto it = m_ids.begin(); it != m_ids.end(); ++it)
    if (it.value() == cameraId) return it.key().section(u'|', 0, 0);
  return {};
}

HubAnswer FakeCameraStreamHub::handle(const QString& method, const QJsonArray& args) {
  QStringList& failures = m_failures[method.toLower()];
  if (!failures.isEmpty()) return HubAnswer::fail(failures.takeFirst());
  relay(method, args, m_current);
  return HubAnswer::ok();
}

void FakeCameraStreamHub::asViewer(const QString& userId, const QString& method, const QString& cameraId,
                                   const QJsonObject& payload) {
  const QString event = method == u"RequestCameraStream" ? QStringLiteral("ReceiveCameraStreamRequest")
                                                          : QStringLiteral("Receive") + method.mid(4);
  for (int c : deviceConnections(hostDeviceOf(cameraId))) m_hub.sendEventTo(c, event, {userId, cameraId, payload});
}

void FakeCameraStreamHub::relay(const QString& method, const QJsonArray& args, int from) {
  const QString sender = userOf(from);
  const bool fromHost = !deviceOf(from).isEmpty();
  if (!fromHost) {
    const QString cameraId = args.at(0).toString();
    asViewer(sender, method, cameraId, args.at(1).toObject());
    return;
  }
  const QString requester = args.at(0).toString();
  QString event;
  QJsonArray out;
  if (method == u"RespondToCameraStreamRequest") {
    event = QStringLiteral("ReceiveCameraStreamResponse");
    out = {sender, args.at(1), args.at(2)};
  } else {
    const QJsonObject payload = args.at(1).toObject();
    event = method == u"SendCameraAnswerToCamera" ? QStringLiteral("ReceiveCameraAnswer")
                                                   : QStringLiteral("ReceiveCamera") + method.mid(10);
    out = {sender, payload.value("cameraId"), payload};
  }
  for (int c : connectionsOf(requester)) m_hub.sendEventTo(c, event, out);
}
