#pragma once

// One camera on a page of its own. The viewer reaches the camera the best
// way that works, moving only forward: the host's WebRTC stream over the
// camera hub; the product camera's own MJPEG stream on the local network
// (HTTPS only, its certificate pin checked on the stream's connection); the
// cloud stream address; and last the still frames of the device hub. Support
// staff never get a stream, and the frame connection is asked for only once
// the stored sign-in has shown the user is not one of them.

#include "core/services/cameras/camera_item.h"
#include "core/services/cameras/watch_sync_service.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/cameras/presentation/controller/remote_camera_tile_state.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The view of the WebRTC stream: initialised once, then shown the
// manager's remote stream as its source.
class CameraViewerRenderer : public QObject {
  Q_OBJECT
public:
  // Fails when the renderer cannot be used.
  virtual QCoro::Task<> initialize() = 0;
  virtual VideoRenderer* source() const = 0;
  virtual void setSource(VideoRenderer* stream) = 0;
  // The latest picture of the source; null before one came.
  virtual QImage frame() const = 0;
  virtual void dispose() = 0;

Q_SIGNALS:
  void frameArrived();
};

// A player of an HTTP or RTSP stream, or of a LAN camera's MJPEG body read
// from a reply the viewer has already checked.
class CameraStreamPlayer : public QObject {
  Q_OBJECT
public:
  // False, with `error`, for an address other than rtsp, rtsps, http or
  // https, before anything is built.
  virtual bool initialize(const QUrl& address, const QMap<QString, QString>& headers, QString* error) = 0;
  // The player takes the reply and decodes its multipart JPEG body.
  virtual bool initializeMjpeg(QNetworkReply* body, QString* error) = 0;
  virtual void setLooping(bool loop) = 0;
  virtual void setVolume(double volume) = 0;
  virtual bool play(QString* error) = 0;
  virtual void release() = 0;
  virtual QImage frame() const = 0;

Q_SIGNALS:
  void frameArrived();
  void failed();
};

struct CameraViewerPorts {
  std::function<std::unique_ptr<RemoteCameraLink>()> makeManager;
  std::function<std::unique_ptr<CameraViewerRenderer>()> makeRenderer;
  std::function<std::unique_ptr<CameraStreamPlayer>()> makePlayer;
  std::function<FrameNotifier*(const QString& cameraId)> notifierFor;
  std::function<void()> ensureConnected;
  std::function<ConnMode()> mode;
  // Replaces the page's route (a signed-out user goes to "/login").
  std::function<void(const QString& route)> replaceRoute;
};

// The product's manager, renderer and player.
std::unique_ptr<RemoteCameraLink> makeViewerCameraLink();
std::unique_ptr<CameraViewerRenderer> makeViewerRenderer();
std::unique_ptr<CameraStreamPlayer> makeViewerStreamPlayer();

class CameraViewerState : public QObject {
  Q_OBJECT
public:
  static constexpr const char* supportRoles[] = {"Super-Administrator", "Basic-Administrator"};
  // How long a LAN camera may take to answer the stream's request.
  static constexpr Millis lanAnswerLimit{4000};

  explicit CameraViewerState(CameraViewerPorts ports = {}, QObject* parent = nullptr);
  ~CameraViewerState() override;

  // The route's arguments: a map ("name" or "cameraName", "cameraId" or
  // "id"), a CameraItem, or anything else as the id's text.
  void setArguments(const QVariant& arguments);
  // Starts the renderer and listens to the manager; the load follows once
  // the page has been drawn (`load`).
  void start();
  QCoro::Task<> load();
  // Off screen: the host hears the stream ended and a player lets its
  // stream go; the next load reaches the camera again.
  QCoro::Task<> rest();

  QString cameraName() const { return m_cameraName; }
  QString cameraId() const { return m_cameraId; }
  const std::optional<CameraItem>& camera() const { return m_camera; }
  // Only a network camera opened with its record gets the settings action.
  bool showsSettings() const { return m_camera && m_camera->isNetwork(); }
  bool allowsLan() const { return m_camera.has_value(); }

  bool loading() const { return m_loading; }
  std::optional<QString> error() const { return m_error; }
  bool useFrames() const { return m_useFrames; }
  bool useWebRTC() const { return m_useWebRTC; }
  bool renderersInitialized() const { return m_renderersInitialized; }
  FrameNotifier* frameNotifier() const { return m_frameNotifier; }
  CameraStreamPlayer* player() const { return m_player.get(); }
  bool usedLan() const { return m_usedLan; }
  RemoteCameraLink& manager() { return *m_manager; }
  CameraViewerRenderer& renderer() { return *m_renderer; }

  void toggleVideo();
  void toggleAudio();

Q_SIGNALS:
  void changed();
  // A new picture of the player: only the picture changed.
  void frameArrived();

private:
  QCoro::Task<> webrtcRoute();
  QCoro::Task<> httpRoute();
  QCoro::Task<bool> tryLan();
  bool openPlayer(std::unique_ptr<CameraStreamPlayer> player, bool lan);
  void toFrames();
  void onManagerChanged();
  void applyId(const QString& id);

  CameraViewerPorts m_ports;
  std::unique_ptr<RemoteCameraLink> m_manager;
  std::unique_ptr<CameraViewerRenderer> m_renderer;
  std::unique_ptr<CameraStreamPlayer> m_player;
  std::unique_ptr<QNetworkAccessManager> m_network;
  bool m_loading = true;
  std::optional<QString> m_error;
  QString m_cameraName;
  QString m_cameraId;
  QString m_appliedId;
  bool m_roleChecked = false;
  std::optional<CameraItem> m_camera;
  QPointer<FrameNotifier> m_frameNotifier;
  bool m_useFrames = false;
  bool m_useWebRTC = true;
  bool m_renderersInitialized = false;
  bool m_listening = false;
  bool m_usedLan = false;
};
