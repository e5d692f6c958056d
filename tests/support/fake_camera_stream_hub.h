#pragma once

// The backend's camera stream hub on the fake backend ("/CameraStreamHub"),
// with the camera registry the hub routes by. A connection belongs to the
// user its bearer token names (a table the test fills, or the "UserId" claim
// of a JWT-shaped token) and, when opened with "?deviceId=", to that device.
// What a viewer sends for a camera reaches the connections of the device
// that published it, with the viewer's user id first; what a host sends to
// a requester reaches that user's connections opened without a device, with
// the host's user id first. Methods can be made to fail.

#include "support/fake_hub.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class FakeCameraStreamHub : public QObject {
  Q_OBJECT
public:
  explicit FakeCameraStreamHub(FakeBackend& backend, QObject* parent = nullptr);

  FakeHub& hub() { return m_hub; }
  const FakeHub& hub() const { return m_hub; }
  void setUserForToken(const QString& token, const QString& userId) { m_tokens.insert(token, userId); }
  QString userOf(int connection) const;
  QString deviceOf(int connection) const;
  // Live connections of `userId` opened with `deviceId` (empty: without one).
  QList<int> connectionsOf(const QString& userId, const QString& deviceId = {}) const;
  QList<int> deviceConnections(const QString& deviceId) const;

  // The registry: POST "/cameras/local/upsert" keeps each published webcam
  // (the backend's id "cam-" and a number, the same for the same device and
  // webcam), GET "/cameras" lists the user's.
  void serveRegistry();
  QList<QJsonObject> published(const QString& userId) const { return m_cameras.value(userId); }
  // The backend id of the webcam `localDeviceId` published by `hostDeviceId`.
  QString cameraIdOf(const QString& hostDeviceId, const QString& localDeviceId) const;

  // The next `times` calls of `method` fail with `error`; nothing is relayed.
  void failNext(const QString& method, const QString& error, int times = 1);

  // Speaks for `userId` to the devices: the event as if that user's viewer
  // had invoked `method` for `cameraId`.
  void asViewer(const QString& userId, const QString& method, const QString& cameraId,
                const QJsonObject& payload = {});

private:
  HubAnswer handle(const QString& method, const QJsonArray& args);
  void relay(const QString& method, const QJsonArray& args, int from);
  QString hostDeviceOf(const QString& cameraId) const;

  FakeBackend& m_backend;
  FakeHub m_hub;
  QHash<QString, QString> m_tokens;
  QHash<QString, QList<QJsonObject>> m_cameras;  // user → published records
  QHash<QString, QString> m_ids;                 // host device + "|" + local device → camera id
  QHash<QString, QStringList> m_failures;
  int m_current = 0;
};
