#pragma once

// One one-to-one call, from the moment it is placed or starts ringing to
// its end, when the account's call manager destroys it: its peer and ids,
// its phase and duration (CallProgress), the offer and its resend, the
// user's media for it (CallLocalMedia), its peer connection with its guards
// (CallLink) and renegotiations (CallRenegotiation), what the peer tells of
// its own media, the screen share, the extra cameras and the statistics.
// Nothing of it outlives it.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "features/calls/services/call_controls.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_multicam.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/call_ringing.h"
#include "features/calls/services/call_values.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CallAudioRoute;
class CallDelegate;
class CallExtraCameras;
class CallLink;
class CallLocalMedia;
class CallManager;
class CallMediaOwner;
class CallProgress;
class CallRemoteControl;
class CallRenegotiation;
class CallScreenShare;
class CallStatsPoller;
class WebRtcCaptureTrack;

class Call : public QObject, public CallControls {
public:
  static constexpr Millis offerResendEvery{3000};
  static constexpr int offerResendLimit = 30;

  // A call to `peerUserId`, in `phase` (the call flows start it calling;
  // the setters in any phase).
  // Only the account's owner of calls makes one (CallOwner), and hears
  // through `delegate` when it ends by itself.
  Call(CallManager& manager, CallDelegate& delegate, CallPhase phase, QString peerUserId, bool video);
  // A ringing offer (none: an offer set later).
  Call(CallManager& manager, CallDelegate& delegate, std::optional<PendingCallOffer> offer);
  ~Call() override;

  // The payload of the offer, as the call hub and the LAN carry it.
  static QJsonObject buildOfferPayload(bool aiOnBehalf, const std::optional<QString>& callId,
                                       const QString& callerAvatarUrl, const QString& callerDeviceId,
                                       const QString& callerName, const QString& sdp, const QString& type, bool video);
  // Only 0-9, A-D, "*", "#" and "," (a pause).
  static bool isDtmfText(const QString& tones);
  // Whether a call connecting or in call with `activeCallId` is the call
  // `callId` (an empty id on either side counts as the same call).
  static bool answeredFor(const std::optional<QString>& activeCallId, const QString& callId, CallPhase phase);

  CallManager& manager() const { return m_manager; }
  CallDelegate& delegate() const override { return m_delegate; }
  CallPhase phase() const override;
  bool isLive() const override;
  // The other participant; empty while only an offer rings.
  const QString& peerUserId() const { return m_peer; }
  bool isVideo() const override { return m_video; }
  const std::optional<QString>& outgoingCallId() const override { return m_outgoingCallId; }
  const std::optional<QString>& incomingCallId() const { return m_incomingCallId; }
  std::optional<QString> activeCallId() const override {
    return m_outgoingCallId ? m_outgoingCallId : m_incomingCallId;
  }
  void setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming);
  // The far side or the network ended it.
  bool remoteEnded() const override { return m_remoteEnded; }
  void markRemoteEnded() { m_remoteEnded = true; }
  // The setters' state: peer and video with the phase.
  void setState(CallPhase phase, QString peerUserId, bool video, std::optional<QString> message);

  // The offer that rings (or, its answer failed, rings on silently).
  const std::optional<PendingCallOffer>& pendingOffer() const { return m_offer; }
  void setPendingOffer(std::optional<PendingCallOffer> offer);
  AcceptLatch& acceptLatch() { return m_acceptLatch; }

  // Places the call: media, connection, offer (resent every 3 s while
  // calling). A failure ends it as "Call failed to start" and reaches the caller.
  QCoro::Task<> place(bool aiOnBehalf);
  // Answers the ringing offer; see CallManager::acceptCall.
  QCoro::Task<> answer(bool video);
  bool isResendingOffer() const { return m_resendTimer.isActive(); }
  int offerResends() const { return m_offerResends; }
  void stopOfferResend();
  void handleAnswer(const QString& from, const QJsonObject& payload);
  // The peer's state messages (camera, multi-camera, screen share); false:
  // not one of them.
  bool applyPeerState(const QString& from, const QJsonObject& payload);
  void hangUp(const QString& reason);

  // The controls.
  QCoro::Task<> toggleCamera() override;
  void ensureLocalStream(bool video) override;
  bool canSendDtmf() const;
  QCoro::Task<bool> sendDtmf(QString tones);
  // To the peer, best effort.
  QCoro::Task<> broadcast(QJsonObject payload) override;

  // What the screens read.
  const CallMediaState& media() const override { return m_media; }
  // The setters' streams in place of the call's own.
  void setMediaState(CallMediaState media) override;
  void refreshMedia() override;
  bool remoteVideoPaused() const { return m_remoteVideoPaused; }
  bool remoteScreenSharing() const { return m_remoteScreenSharing; }
  MultiCamState localMultiCamState() const;
  // The peer's announced cameras, by sender (a room this call moves into
  // takes them over).
  QHash<QString, MultiCamState>& peerCameras() override { return m_remoteMultiCam; }
  const QHash<QString, MultiCamState>& peerCameras() const override { return m_remoteMultiCam; }
  const std::optional<CallQualityStats>& qualityStats() const override { return m_quality; }
  void setQualityStats(std::optional<CallQualityStats> stats) override;
  // The console's swap: the user's own camera is the large picture.
  ValueNotifier<bool>& selfViewMain() { return m_selfViewMain; }

  CallProgress& progress() const override { return *m_progress; }
  CallLink& link() const { return *m_link; }
  CallRenegotiation& renegotiation() const { return *m_renegotiation; }
  CallLocalMedia& localMedia() const override { return *m_localMedia; }
  CallScreenShare& screenShare() const override { return *m_screenShare; }
  CallExtraCameras& cameras() const override { return *m_cameras; }
  CallStatsPoller& stats() const override { return *m_stats; }
  CallAudioRoute& audio() const override { return *m_audio; }
  CallRemoteControl& remoteControl() const override { return *m_remoteControl; }

  // The move into a room: the connection closes, the media and the share
  // are handed over.
  void closeForRoom();
  std::unique_ptr<CallLocalMedia> takeLocalMedia();
  std::unique_ptr<CallScreenShare> takeScreenShare();

private:
  class MediaOwner;
  Call(CallManager& manager, CallDelegate& delegate);
  QObject& lifetime() override { return *this; }
  void sendMicrophone() override;
  void sendOutputMuted(bool muted) override;
  bool sendSwitchedCamera(WebRtcCaptureTrack* replacement) override;
  void notifyChanged() override;
  void startOfferResend();
  QCoro::Task<> applyAnswer(QString sdp, QString type);

  CallManager& m_manager;
  CallDelegate& m_delegate;
  QString m_peer;
  bool m_video = false;
  std::optional<QString> m_outgoingCallId;
  std::optional<QString> m_incomingCallId;
  bool m_remoteEnded = false;

  std::optional<PendingCallOffer> m_offer;
  AcceptLatch m_acceptLatch;

  ClockTimer m_resendTimer;
  int m_resendTicks = 0;
  int m_offerResends = 0;
  std::optional<QJsonObject> m_resendPayload;

  CallMediaState m_media;
  bool m_remoteVideoPaused = false;
  bool m_remoteScreenSharing = false;
  QHash<QString, MultiCamState> m_remoteMultiCam;
  std::optional<CallQualityStats> m_quality;
  ValueNotifier<bool> m_selfViewMain{false};

  // Last: they reach into the members above.
  std::unique_ptr<CallAudioRoute> m_audio;
  std::unique_ptr<CallRemoteControl> m_remoteControl;
  std::unique_ptr<MediaOwner> m_owner;
  std::unique_ptr<CallLocalMedia> m_localMedia;
  std::unique_ptr<CallLink> m_link;
  std::unique_ptr<CallRenegotiation> m_renegotiation;
  std::unique_ptr<CallStatsPoller> m_stats;
  std::unique_ptr<CallProgress> m_progress;
  std::unique_ptr<CallScreenShare> m_screenShare;
  std::unique_ptr<CallExtraCameras> m_cameras;
};
