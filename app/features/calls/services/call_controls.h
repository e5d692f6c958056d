#pragma once

// What the screens read of a call and do to it, one-to-one or group alike:
// `Call` and `GroupCall` both implement it, and CallManager::controls() is
// the current one (the group call's while there is one), null without a
// call. A control both kinds of call offer goes here, once; where the two
// do the same, it is written here once too, and each kind of call says only
// how the user's tracks reach its connections.

#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_multicam.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/call_values.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CallAudioRoute;
class CallDelegate;
class CallExtraCameras;
class CallLocalMedia;
class CallProgress;
class CallRemoteControl;
class CallScreenShare;
class CallStatsPoller;
class QObject;
class WebRtcCaptureTrack;

class CallControls {
public:
  // The phase and what kind of call it is.
  virtual CallPhase phase() const = 0;
  virtual bool isLive() const = 0;
  virtual bool isVideo() const = 0;
  // The far side or the network ended it.
  virtual bool remoteEnded() const = 0;
  virtual const std::optional<QString>& outgoingCallId() const = 0;
  virtual std::optional<QString> activeCallId() const = 0;

  // Its parts, which live as long as it.
  virtual CallProgress& progress() const = 0;
  virtual CallLocalMedia& localMedia() const = 0;
  virtual CallScreenShare& screenShare() const = 0;
  virtual CallExtraCameras& cameras() const = 0;
  virtual CallStatsPoller& stats() const = 0;
  // Where its sound plays and whether its voices are muted, and the remote
  // control of its peer: both end with it.
  virtual CallAudioRoute& audio() const = 0;
  virtual CallRemoteControl& remoteControl() const = 0;

  // Its streams, its quality, and the cameras its people announced (by user).
  virtual const CallMediaState& media() const = 0;
  virtual const std::optional<CallQualityStats>& qualityStats() const = 0;
  virtual QHash<QString, MultiCamState>& peerCameras() = 0;
  virtual const QHash<QString, MultiCamState>& peerCameras() const = 0;

  // The user's microphone and camera, on every connection of the call. A
  // switch of camera does nothing while the screen is shared.
  void toggleMute();
  virtual QCoro::Task<> toggleCamera() = 0;
  QCoro::Task<> switchCamera();
  // Every remote voice of the call silenced or heard again, on each of its
  // connections at once.
  void setOutputMuted(bool muted);
  // The user's own stream, made when there is none (`video`: with a camera).
  virtual void ensureLocalStream(bool video) = 0;
  // Tells the call's people whether this side's camera is paused and its
  // microphone muted; and what this side sends them (best effort).
  QCoro::Task<> broadcastMediaState(bool videoPaused);
  virtual QCoro::Task<> broadcast(QJsonObject payload) = 0;

  // The setters' streams and figures in place of the call's own.
  virtual void setMediaState(CallMediaState media) = 0;
  virtual void setQualityStats(std::optional<CallQualityStats> stats) = 0;
  virtual void refreshMedia() = 0;

protected:
  ~CallControls() = default;

  // What the shared controls ask of each kind of call: what lives as long
  // as it, its owner, the microphone and the remote voices as set now on its
  // connections, the camera `replacement` in place of the one sent (false: a
  // connection refused it), and the screens told that it changed.
  virtual QObject& lifetime() = 0;
  virtual CallDelegate& delegate() const = 0;
  virtual void sendMicrophone() = 0;
  virtual void sendOutputMuted(bool muted) = 0;
  virtual bool sendSwitchedCamera(WebRtcCaptureTrack* replacement) = 0;
  virtual void notifyChanged() = 0;
};
