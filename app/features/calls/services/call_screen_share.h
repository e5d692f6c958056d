#pragma once

// The call's own screen share, which the call holds: a screen or a
// window of this computer goes out as a video track of its own beside the
// camera, whose track is left alone. In a one-to-one call the screen gets a
// sender of its own (its msid is the screen stream's id) and the call is
// renegotiated; in a group call the transport sends it to every peer. The
// peers learn the screen stream's id from the "screenShare" message and tell
// the screen from the camera by it.
//
// Start, stop and switch never overlap: one that comes while another runs
// returns at once. A failed start or switch leaves nothing captured and no
// sender added. The release of the call's connection ends a share silently
// (no message, no status, no renegotiation).

#include "features/calls/services/call_media_state.h"
#include "features/calls/services/screen_capture_source.h"

#include <QMetaObject>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CallMediaOwner;
class DesktopCaptureSources;
class WebRtcCaptureTrack;

class CallScreenShare : public QObject {
public:
  // A share's frame rate, and the most it may reach.
  static constexpr int idealFps = 15;
  static constexpr int maxFps = 30;

  explicit CallScreenShare(CallMediaOwner& owner);
  ~CallScreenShare() override;
  CallScreenShare(const CallScreenShare&) = delete;
  CallScreenShare& operator=(const CallScreenShare&) = delete;

  // {"audio": false, "video": {["deviceId": {"exact": id},] "frameRate": {"ideal": 15, "max": 30}}}.
  static QVariantMap constraints(const std::optional<QString>& sourceId);

  // A live call with a video sender, or a group call whose transport can
  // carry a screen (the mesh).
  bool canShare() const;
  bool sharing() const { return m_track != nullptr; }
  bool busy() const { return m_busy; }
  const std::optional<QString>& sourceId() const { return m_sourceId; }
  // The stream id announced when the share started; kept by a switch.
  const QString& streamId() const { return m_streamId; }
  std::optional<CallMediaStream> stream() const;
  // The screen's capture track; null while not sharing.
  WebRtcCaptureTrack* track() const { return m_track.get(); }
  // The one-to-one sender that carries the screen; empty without one.
  const QString& senderId() const { return m_sender; }

  // The desktop's screens and windows, with thumbnails of `thumbnail`.
  QCoro::Task<QList<ScreenCaptureSource>> listSources(QSize thumbnail);
  // Sources that come, go, are renamed or show something new: watched
  // every 2 s while anything listens.
  ScreenSourceEvents* events() const;

  // Failures reach the caller: "Screen sharing needs an active video
  // sender", "No screen video track was selected", "No peer connection to
  // attach the screen track", or the capture's own.
  QCoro::Task<> start(std::optional<QString> sourceId);
  QCoro::Task<> stop();
  QCoro::Task<> switchTo(QString sourceId);
  QCoro::Task<> toggle();
  // Ends a share as the call's connection goes.
  void stopForCleanup();
  // The one-to-one call moves into `room`: the share goes on there, and the
  // room's connections send it.
  void moveInto(CallMediaOwner& room);
  // Tells the call's people (again) that this side shares, when it does.
  void announceAgain();

  // Where shares are captured; by default the desktop's sources.
  using Capture = std::function<QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>>(std::optional<QString>, int fps)>;
  void setCapture(Capture capture) { m_capture = std::move(capture); }

private:
  class Events;
  QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> capture(const std::optional<QString>& sourceId);
  QCoro::Task<> announce(bool sharing);
  void releaseTrack(std::unique_ptr<WebRtcCaptureTrack> track);
  void removeFromGroup(const QString& trackId);

  CallMediaOwner* m_owner;
  std::unique_ptr<DesktopCaptureSources> m_sources;
  std::unique_ptr<Events> m_events;
  Capture m_capture;
  std::unique_ptr<WebRtcCaptureTrack> m_track;
  QString m_streamId;
  QString m_sender;
  std::optional<QString> m_sourceId;
  bool m_cameraOffBeforeShare = false;
  bool m_busy = false;
};
