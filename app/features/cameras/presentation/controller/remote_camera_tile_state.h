#pragma once

// The state of a tile that shows a webcam of another of the user's
// computers: it asks the host for the stream over the camera hub, shows
// the video once it comes, and turns an attempt that hangs into an error
// after 30 s. Retry starts over (and after a renderer failure, first sets
// the renderer up again, so the tile sees the stream it asks for).

#include "features/camera_streaming/services/camera_viewer_connection.h"
#include "core/runtime/settled_switch.h"
#include "features/cameras/presentation/camera_connect_watchdog.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What the tile needs of its stream manager.
class RemoteCameraLink : public ChangeNotifier {
public:
  virtual CameraStreamState state() const = 0;
  virtual std::optional<QString> status() const = 0;
  // The received video; null until the host's video track came.
  virtual VideoRenderer* remoteStream() const = 0;
  virtual bool videoEnabled() const = 0;
  virtual bool audioEnabled() const = 0;
  virtual QCoro::Task<> initialize() = 0;
  virtual QCoro::Task<> startStream(QString cameraId) = 0;
  virtual QCoro::Task<> stopStream() = 0;
  virtual void setVideoEnabled(bool on) = 0;
  virtual void setAudioEnabled(bool on) = 0;
};

// The tiles' manager of the camera stream hub behind that interface.
std::unique_ptr<RemoteCameraLink> makeRemoteCameraLink();

class RemoteCameraTileState : public QObject {
  Q_OBJECT
public:
  static constexpr Millis watchdogTimeout{30000};
  static constexpr Millis streamKeyPause{100};
  // Sets the tile's renderer up; false, with `error`, when it cannot.
  using RendererSetup = std::function<bool(QString* error)>;

  RemoteCameraTileState(QString cameraId, QString cameraName, std::unique_ptr<RemoteCameraLink> link,
                        RendererSetup setup = {}, QObject* parent = nullptr);
  ~RemoteCameraTileState() override;

  // Sets the renderer up and starts the stream; not awaited.
  void start();
  // The Retry button.
  void retry();
  // Off screen the host is told the stream ended; back on, it is asked again.
  void setShown(bool shown);

  bool initialized() const { return m_initialized; }
  bool connecting() const { return m_connecting; }
  std::optional<QString> error() const { return m_error; }
  std::optional<QString> streamKey() const { return m_streamKey; }
  // The stream the tile shows; null before one came.
  VideoRenderer* source() const { return m_source; }
  RemoteCameraLink& link() { return *m_link; }
  bool listening() const { return m_listening; }
  bool watchdogArmed() const { return m_watchdog.isArmed(); }
  void toggleVideo();
  void toggleAudio();

Q_SIGNALS:
  void changed();

private:
  bool setUpRenderer();
  QCoro::Task<> startStream();
  QCoro::Task<> restStream();
  void onLinkChanged();

  QString m_cameraId;
  QString m_cameraName;
  std::unique_ptr<RemoteCameraLink> m_link;
  RendererSetup m_setup;
  bool m_initialized = false;
  bool m_connecting = false;
  bool m_listening = false;
  std::optional<QString> m_error;
  std::optional<QString> m_streamKey;
  QPointer<VideoRenderer> m_source;
  CameraConnectWatchdog m_watchdog{watchdogTimeout};
  ClockTimer m_keyTimer;
  SettledSwitch* m_stream = nullptr;
};
