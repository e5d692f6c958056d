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

class CallExtraCameras;
class CallLink;
class CallLocalMedia;
class CallManager;
class CallMediaOwner;
class CallProgress;
class CallRenegotiation;
class CallScreenShare;
class CallStatsPoller;

class Call : public QObject {
public:
  static constexpr Millis offerResendEvery{3000};
  static constexpr int offerResendLimit = 30;

  // A call to `peerUserId`, in `phase` (the call flows start it calling;
  // the setters in any phase).
  Call(CallManager& manager, CallPhase phase, QString peerUserId, bool video);
  // A ringing offer (none: an offer set later).
  Call(CallManager& manager, std::optional<PendingCallOffer> offer);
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
  CallPhase phase() const;
  bool isLive() const;
  // The other participant; empty while only an offer rings.
  const QString& peerUserId() const { return m_peer; }
  bool isVideo() const { return m_video; }
  const std::optional<QString>& outgoingCallId() const { return m_outgoingCallId; }
  const std::optional<QString>& incomingCallId() const { return m_incomingCallId; }
  std::optional<QString> activeCallId() const { return m_outgoingCallId ? m_outgoingCallId : m_incomingCallId; }
  void setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming);
  // The far side or the network ended it.
  bool remoteEnded() const { return m_remoteEnded; }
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
  void toggleMute();
  QCoro::Task<> toggleCamera();
  QCoro::Task<> switchCamera();
  bool canSendDtmf() const;
  QCoro::Task<bool> sendDtmf(QString tones);
  QCoro::Task<> broadcastMediaState(bool videoPaused);
  // To the peer, best effort.
  QCoro::Task<> broadcast(QJsonObject payload);

  // What the screens read.
  const CallMediaState& media() const { return m_media; }
  // The setters' streams in place of the call's own.
  void setMediaState(CallMediaState media);
  void refreshMedia();
  bool remoteVideoPaused() const { return m_remoteVideoPaused; }
  bool remoteScreenSharing() const { return m_remoteScreenSharing; }
  MultiCamState localMultiCamState() const;
  // The peer's announced cameras, by sender (a room this call moves into
  // takes them over).
  QHash<QString, MultiCamState>& remoteMultiCam() { return m_remoteMultiCam; }
  const std::optional<CallQualityStats>& qualityStats() const { return m_quality; }
  void setQualityStats(std::optional<CallQualityStats> stats);
  // The console's swap: the user's own camera is the large picture.
  ValueNotifier<bool>& selfViewMain() { return m_selfViewMain; }

  CallProgress& progress() const { return *m_progress; }
  CallLink& link() const { return *m_link; }
  CallRenegotiation& renegotiation() const { return *m_renegotiation; }
  CallLocalMedia& localMedia() const { return *m_localMedia; }
  CallScreenShare& screenShare() const { return *m_screenShare; }
  CallExtraCameras& cameras() const { return *m_cameras; }
  CallStatsPoller& stats() const { return *m_stats; }

  // The move into a room: the connection closes, the media and the share
  // are handed over.
  void closeForRoom();
  std::unique_ptr<CallLocalMedia> takeLocalMedia();
  std::unique_ptr<CallScreenShare> takeScreenShare();

private:
  class MediaOwner;
  explicit Call(CallManager& manager);
  void startOfferResend();
  QCoro::Task<> applyAnswer(QString sdp, QString type);

  CallManager& m_manager;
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
  std::unique_ptr<MediaOwner> m_owner;
  std::unique_ptr<CallLocalMedia> m_localMedia;
  std::unique_ptr<CallLink> m_link;
  std::unique_ptr<CallRenegotiation> m_renegotiation;
  std::unique_ptr<CallStatsPoller> m_stats;
  std::unique_ptr<CallProgress> m_progress;
  std::unique_ptr<CallScreenShare> m_screenShare;
  std::unique_ptr<CallExtraCameras> m_cameras;
};
