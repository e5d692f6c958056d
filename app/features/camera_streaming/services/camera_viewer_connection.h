#pragma once

// Watching a webcam that another computer of the account hosts: the viewer
// asks the hosting device for the camera over the camera stream hub, offers
// a receive-only peer connection half a second later (once its candidates
// are gathered, or after 3 s), and hands the received video, a state and a
// status text to its screen. A change notifier: every change of state,
// status or stream notifies.
//
// The two viewer classes (the single-camera viewer and the cameras screen's
// tiles) each share one hub client, its connected flag and one ICE server
// cache among all their managers; these belong to the account's session
// and go with it. Every hub event reaches every live manager of the class,
// and each takes only those of its own camera.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/shared/services/signalr/camera_signalr_service.h"
#include "features/calls/services/ice_config_cache.h"
#include "platform/webrtc/video_renderer.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class WebRtcPeerConnection;
class WebRtcDataChannel;
class CameraViewerConnection;

enum class CameraStreamState { idle, connecting, streaming, error };

// What the managers of one viewer class share.
class CameraViewerShared : public QObject {
public:
  CameraViewer::CameraSignalRService hub;
  // True only while the hub client reports its connection up.
  bool hubConnected = false;
  IceConfigCache ice{std::chrono::seconds(300)};
  QList<QPointer<CameraViewerConnection>> managers;
  // Where the ICE servers come from ("/Call/ice-config" unless replaced).
  IceConfigCache::Loader iceLoader;

  // The handlers that hand each hub event to every live manager.
  CameraViewer::CameraSignalRService::Handlers dispatcher();
};

// The account's shared members of both viewer classes.
class CameraViewerHubs {
public:
  explicit CameraViewerHubs(AccountSession::Key);
  static CameraViewerHubs& instance();
  CameraViewerShared viewerScreen;
  CameraViewerShared camerasScreen;
};
HALVIX_ACCOUNT_SERVICE(CameraViewerHubs)

class CameraViewerConnection : public ChangeNotifier {
public:
  enum class Flavour { viewerScreen, camerasScreen };

  static constexpr Millis connectionTimeout{30000};
  static constexpr Millis iceRestartDelay{3000};
  static constexpr Millis offerDelay{500};
  static constexpr Millis gatheringLimit{3000};

  ~CameraViewerConnection() override;

  CameraStreamState state() const { return m_state; }
  std::optional<QString> status() const { return m_status; }
  std::optional<QString> currentCameraId() const { return m_currentCameraId; }
  // The received video, for a view to show; null until the host's track came.
  VideoRenderer* remoteStream() const { return m_remoteStream; }
  bool audioEnabled() const { return m_audioEnabled; }
  bool videoEnabled() const { return m_videoEnabled; }
  bool iceRestartPending() const { return m_iceRestartTimer.isActive(); }
  WebRtcPeerConnection* peerConnection() const { return m_peer.get(); }

  // Loads the ICE servers and connects the shared hub; failures reach the caller.
  QCoro::Task<> initialize();
  // Never fails: a failure ends in `error` with its status text.
  QCoro::Task<> startStream(QString cameraId);
  QCoro::Task<> stopStream();
  void setAudioEnabled(bool enabled);
  void setVideoEnabled(bool enabled);
  // Only the first call acts: stops the stream once.
  QCoro::Task<> dispose();
  bool isDisposed() const { return m_disposed; }

  // Hub events, as the class's dispatcher hands them over.
  QCoro::Task<> handleStreamResponse(bool accepted, QJsonObject payload);
  QCoro::Task<> handleAnswer(QJsonObject payload);
  void handleRemoteIce(const QJsonObject& payload);
  void handleStreamEnd(const QJsonObject& payload);
  void handleHubState(bool connected);

protected:
  explicit CameraViewerConnection(Flavour flavour);
  CameraViewerShared& shared() const;

private:
  QCoro::Task<> loadIceConfig();
  QCoro::Task<> connectHub();
  QCoro::Task<> createPeerConnection();
  QCoro::Task<> requestStreamFromDevice(QString cameraId);
  void closePeerConnection();
  void scheduleConnectionTimeout();
  void cancelConnectionTimeout();
  void scheduleIceRestart();
  QCoro::Task<> restartIce();
  QCoro::Task<> cleanup();
  void onIceState(const QString& state);
  void onPeerState(const QString& state);
  void setState(CameraStreamState state);
  void setStatus(std::optional<QString> status);
  void join();
  QString textOf(std::exception_ptr error) const;

  Flavour m_flavour;
  CameraStreamState m_state = CameraStreamState::idle;
  std::optional<QString> m_status;
  std::optional<QString> m_currentCameraId;
  QPointer<VideoRenderer> m_remoteStream;
  std::unique_ptr<WebRtcPeerConnection> m_peer;
  QPointer<WebRtcDataChannel> m_control;
  ClockTimer m_connectionTimeout;
  ClockTimer m_iceRestartTimer;
  bool m_disposed = false;
  bool m_gatheringComplete = false;
  bool m_audioEnabled = false;
  bool m_videoEnabled = true;
  quint64 m_generation = 0;  // peer connections made
};
