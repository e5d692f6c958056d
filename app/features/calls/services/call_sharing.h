#pragma once

// What a call shares beyond its microphone and camera: the screen, extra
// cameras, the background effect, and the link's last grade.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_group.h"
#include "features/calls/services/call_screen_share.h"

#include <QSize>

class CallSharing : public CallGroup {
public:
  using CallGroup::CallGroup;

  bool canShareScreen() const;
  bool screenShareBusy() const;
  static QVariantMap screenShareConstraints(const std::optional<QString>& sourceId) {
    return CallScreenShare::constraints(sourceId);
  }
  QCoro::Task<QList<ScreenCaptureSource>> listScreenSources(QSize thumbnail = QSize(320, 180));
  ScreenSourceEvents* screenSourceEvents() const;
  const std::optional<QString>& screenSourceId() const;
  // The announced id of the own screen stream; empty while not sharing.
  const QString& screenStreamId() const;
  QCoro::Task<> startScreenShare(std::optional<QString> sourceId = std::nullopt);
  QCoro::Task<> stopScreenShare();
  QCoro::Task<> switchScreenSource(QString sourceId);
  QCoro::Task<> toggleScreenShare();
  CallScreenShare& screenShare();
  // The video inputs; the capability follows the last list.
  QCoro::Task<QList<CameraOption>> listCameras();
  MultiCamCapability multiCamCapability() const;
  // False, sending nothing more, outside a live video call, during a share,
  // without a camera or without a second one.
  QCoro::Task<bool> startMultiCamera(QStringList deviceIds);
  QCoro::Task<> stopMultiCamera();
  MultiCamState localMultiCamState() const;
  // The one-to-one peer's without an id.
  MultiCamState remoteMultiCamStateFor(const std::optional<QString>& userId) const;
  bool isMultiCameraActive() const;
  // The link's last grade; none until it is measured.
  const std::optional<CallQualityStats>& qualityStats() const { return m_console.qualityStats; }
  // Set by the call flows (and tests) as the link and the cameras change; each notifies.
  void setQualityStats(std::optional<CallQualityStats> stats);
  void setLocalMultiCamLabels(QList<MultiCamLabel> labels);
  void setRemoteMultiCamState(const QString& userId, MultiCamState state);
  // The background effect: the manager keeps it with the camera track and
  // starts every call without one.
  bool effectsListenerAttached() const { return m_console.effectsListenerAttached; }

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallSignalling;
  friend class CallMedia;
  friend class CallStreams;
  friend class CallConnection;
  friend class CallIce;
  friend class CallOutgoing;
  friend class CallIncoming;
  friend class CallRoom;
  friend class CallGroup;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  // The background effect's part in the call.
  void attachCallEffectsListener();
  void detachCallEffectsListener();
  void onCallEffectChanged();
  QCoro::Task<> syncOutgoingCallEffect();
  void resetCallBackgroundEffect();
  bool followsCallEffects() const;
  void followEffectsForMedia(const CallMediaState& before);
  void followEffectsForPhase(CallPhase before);
};
