#pragma once

// This computer as a camera host of the account: it publishes the
// computer's webcams to the camera registry, keeps the camera stream hub
// connected under this computer's device id, and serves each accepted
// request with a capture of the webcam sent over a peer connection of its
// own (the viewer offers, the host answers). Everything belongs to the
// signed-in account: the session's end ends every stream and closes the hub.
//
// A stream exists from the moment its request is accepted: an offer or a
// candidate that comes while the webcam is still being opened waits in it.
// A stream ends at the viewer's stream end, when its peer connection fails
// or closes, and when no offer came within offerTimeout.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/services/cameras/camera_item.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CaptureDeviceProvider;
class WebRtcCaptureTrack;
namespace CameraHost {
class CameraSignalRService;
}

// Which other users the account gave access to one of its cameras. Until
// the account's sharing records reach the host, nobody else has any.
class CameraGrantSource {
public:
  virtual ~CameraGrantSource() = default;
  virtual bool grants(const QString& userId, const CameraItem& camera) const = 0;
};

class NoCameraGrants final : public CameraGrantSource {
public:
  bool grants(const QString&, const CameraItem&) const override { return false; }
};

class LocalCameraHostService : public ChangeNotifier {
public:
  static constexpr Millis heartbeatInterval{60000};
  static constexpr Millis reconnectDelay{5000};
  static constexpr Millis offerTimeout{30000};
  static constexpr QSize captureSize{1280, 720};

  // Opens the webcam of a camera; null when it cannot.
  using Capture = std::function<QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>>(CameraItem camera)>;

  explicit LocalCameraHostService(AccountSession::Key);
  ~LocalCameraHostService() override;
  static LocalCameraHostService& instance();

  // One start for the account: later calls do nothing, and calls made while
  // the start runs wait for that start. A failure reaches every waiter and
  // lets the next call try again (the hub, once connected, stays).
  QCoro::Task<> initialize(QString deviceId, QString deviceName, QString userId);
  bool isInitialized() const { return m_initialized; }
  // Finds the webcams again and publishes them; "Service not initialized"
  // without a user or device id.
  QCoro::Task<> detectAndRegisterCameras();
  void startHeartbeat();
  void stopHeartbeat();
  bool heartbeatRunning() const { return m_heartbeatRunning; }
  // Ends every stream and closes the hub; initialize starts it all again.
  QCoro::Task<> dispose();

  bool isHosting() const { return !m_streams.empty(); }
  int startCount() const { return m_starts; }
  QString deviceId() const { return m_deviceId; }
  QList<CameraItem> cameras() const { return m_cameras; }
  bool hubConnected() const { return m_signalRConnected; }
  // "<requester>-<camera id>" of every stream being served.
  QStringList streamKeys() const;
  // Heartbeat ticks so far; a tick sends nothing (the backend has no
  // heartbeat for hosted cameras).
  int heartbeatTicks() const { return m_heartbeatTicks; }
  // The ICE servers the newest stream was offered through.
  QJsonArray lastStreamIceServers() const { return m_lastStreamIceServers; }

  // Where webcams are found and opened (the setting "callCapture" decides
  // by default), who else may watch, and how a webcam is opened.
  void setCaptureProvider(std::unique_ptr<CaptureDeviceProvider> provider);
  CaptureDeviceProvider& captureProvider();
  void setGrantSource(std::unique_ptr<CameraGrantSource> grants) { m_grants = std::move(grants); }
  void setCapture(Capture capture) { m_capture = std::move(capture); }

  // Phone cameras the system offers as webcams are not published.
  static bool isPhoneCamera(const QString& label);

private:
  struct Stream;
  QCoro::Task<> start(QString deviceId, QString deviceName, QString userId);
  QCoro::Task<> connectSignalR();
  void onConnectionState(bool connected);
  QCoro::Task<> registerCameras();
  QCoro::Task<> reloadCameras();
  void sendHeartbeat();
  QCoro::Task<> handleStreamRequest(QString requesterId, QString cameraId);
  bool authorize(const QString& requesterId, const CameraItem& camera) const;
  QCoro::Task<QJsonArray> iceServers();
  QCoro::Task<> startCameraStream(QString requesterId, CameraItem camera);
  void enqueue(const QString& key, QString kind, QJsonObject payload);
  QCoro::Task<> drain(std::shared_ptr<Stream> stream);
  QCoro::Task<> applyOffer(std::shared_ptr<Stream> stream, QJsonObject payload);
  void applyCandidate(Stream& stream, const QJsonObject& payload);
  void stopCameraStream(const QString& key);
  static void disposeStream(Stream& stream);
  QCoro::Task<> respond(QString requesterId, bool accepted, QJsonObject payload);

  struct Running;
  std::shared_ptr<Running> m_running;
  bool m_initialized = false;
  bool m_disposed = false;
  int m_starts = 0;
  QString m_deviceId;
  QString m_deviceName;
  QString m_userId;
  QList<CameraItem> m_cameras;
  std::unique_ptr<CameraHost::CameraSignalRService> m_hub;
  bool m_signalRConnected = false;
  std::map<QString, std::shared_ptr<Stream>> m_streams;
  ClockTimer m_heartbeat;
  bool m_heartbeatRunning = false;
  int m_heartbeatTicks = 0;
  ClockTimer m_reconnect;
  std::unique_ptr<CaptureDeviceProvider> m_provider;
  std::unique_ptr<CameraGrantSource> m_grants = std::make_unique<NoCameraGrants>();
  Capture m_capture;
  static constexpr qint64 iceRefreshMarginSeconds = 300;
  QJsonArray m_iceServers;
  std::optional<QDateTime> m_iceExpiresAt;
  bool m_iceLoaded = false;
  QJsonArray m_lastStreamIceServers;
};
