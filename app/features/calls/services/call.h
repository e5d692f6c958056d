#pragma once

// One one-to-one call, from the moment it is placed or starts ringing to
// its end, when the account's call manager destroys it: its phase, its peer
// and ids, its timers (connection timeout, media guard, ringing timeout,
// offer resend, duration), the user's media for it, its peer connection and
// renegotiations, what the peer tells of its own media, the screen share,
// the extra cameras and the statistics. Nothing of it outlives it.

#include "core/runtime/clock.h"
#include "features/calls/services/call_media_owner.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_multicam.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/call_ringing.h"
#include "features/calls/services/call_values.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CallExtraCameras;
class CallLink;
class CallLocalMedia;
class CallManager;
class CallRenegotiation;
class CallScreenShare;
class CallStatsPoller;

class Call : public QObject, public CallMediaOwner {
 public:
  static constexpr Millis connectionTimeout{60000};
  static constexpr Millis guardWhileDisconnected{60000};
  static constexpr Millis guardWhileFailed{20000};
  static constexpr Millis offerResendEvery{3000};
  static constexpr int offerResendLimit = 30;

  // A call to `peerUserId`, in `phase` (the call flows start it calling;
  // the setters in any phase).
  Call(CallManager& manager, CallPhase phase, QString peerUserId, bool video);
  // A ringing offer (none: an offer set later).
  Call(CallManager& manager, std::optional<PendingCallOffer> offer);
  ~Call() override;

  CallManager& manager() const { return m_manager; }
  CallPhase phase() const { return m_phase; }
  bool isLive() const override { return callPhaseIsLive(m_phase); }
  // The other participant; empty while only an offer rings.
  const QString& peerUserId() const { return m_peer; }
  bool isVideo() const override { return m_video; }
  const std::optional<QString>& outgoingCallId() const { return m_outgoingCallId; }
  const std::optional<QString>& incomingCallId() const { return m_incomingCallId; }
  std::optional<QString> activeCallId() const override;
  void setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming);
  // The far side or the network ended it.
  bool remoteEnded() const { return m_remoteEnded; }
  void markRemoteEnded() { m_remoteEnded = true; }
  int durationSeconds() const { return m_durationSeconds; }
  const std::optional<QDateTime>& connectedAt() const { return m_connectedAt; }

  // The phase, with the status line when `message` is given; the ringback
  // plays while calling, the statistics and the duration run in call.
  void setPhase(CallPhase phase, std::optional<QString> message = std::nullopt);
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

  // What the screens read.
  const CallMediaState& media() const { return m_media; }
  // The setters' streams in place of the call's own.
  void setMediaState(CallMediaState media);
  void refreshMedia();
  bool remoteVideoPaused() const { return m_remoteVideoPaused; }
  bool remoteScreenSharing() const { return m_remoteScreenSharing; }
  MultiCamState localMultiCamState() const;
  // The peer's announced cameras, by sender (the peer alone here; a room
  // that this call moves into takes them over).
  QHash<QString, MultiCamState>& remoteMultiCam() { return m_remoteMultiCam; }
  const std::optional<CallQualityStats>& qualityStats() const { return m_quality; }
  void setQualityStats(std::optional<CallQualityStats> stats);
  bool hasConnectionTimeout() const { return m_connectionTimer.isActive(); }
  bool hasDisconnectGuard() const { return m_disconnectGuard.isActive(); }

  CallLink& link() const { return *m_link; }
  CallRenegotiation& renegotiation() const { return *m_renegotiation; }
  CallScreenShare& screenShare() const { return *m_screenShare; }
  CallExtraCameras& cameras() const { return *m_cameras; }
  CallStatsPoller& stats() override { return *m_stats; }
  CallLocalMedia& localMedia() override { return *m_localMedia; }

  // What the connection reports (CallLink).
  void onMediaConnected();
  void onMediaDropped(Millis guard);
  void onIceFailed();
  void onMediaClosed();

  // The move into a room: the connection closes, the media and the share
  // are handed over.
  void closeForRoom();
  std::unique_ptr<CallLocalMedia> takeLocalMedia();
  std::unique_ptr<CallScreenShare> takeScreenShare();

  // CallMediaOwner.
  QObject* lifetime() override { return this; }
  WebRtcPeerConnection* peerConnection() const override;
  QString videoSenderId() const override;
  GroupCallTransport* transport() const override { return nullptr; }
  bool sharingScreen() const override;
  CallManagerHost& host() override;
  QCoro::Task<> renegotiate() override;
  void showStatus(const QString& status) override;
  void mediaChanged() override { refreshMedia(); }
  void notify() override;
  QCoro::Task<QString> selfUserId() override;
  QCoro::Task<> broadcast(QJsonObject payload) override;

 private:
  Call(CallManager& manager);
  void startDurationClock();
  void scheduleConnectionTimeout();
  void scheduleDisconnectGuard(Millis timeout);
  void startOfferResend();
  QCoro::Task<> applyAnswer(QString sdp, QString type);
  // Ends the call from one of its own events.
  void endItself(const QString& status, bool graceful);

  CallManager& m_manager;
  CallPhase m_phase = CallPhase::idle;
  QString m_peer;
  bool m_video = false;
  std::optional<QString> m_outgoingCallId;
  std::optional<QString> m_incomingCallId;
  bool m_remoteEnded = false;
  std::optional<QDateTime> m_connectedAt;
  int m_durationSeconds = 0;
  ClockTimer m_durationTimer;
  ClockTimer m_connectionTimer;
  ClockTimer m_disconnectGuard;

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

  // Last: they reach into the members above.
  std::unique_ptr<CallLocalMedia> m_localMedia;
  std::unique_ptr<CallLink> m_link;
  std::unique_ptr<CallRenegotiation> m_renegotiation;
  std::unique_ptr<CallStatsPoller> m_stats;
  std::unique_ptr<CallScreenShare> m_screenShare;
  std::unique_ptr<CallExtraCameras> m_cameras;
};
