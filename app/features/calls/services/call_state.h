#pragma once

// The call that every part of the account's call manager works on: its
// phase, its peer and their names, the status line, the call ids and the
// duration, with all of the call's state kept here in one place, so
// the parts (call_signalling.h up to call_sharing.h, each built on the one
// before) share one call. The manager (call_manager.h) is built on the last.
// A part reaches the steps of the parts below it directly and those above it
// through `manager()`.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/services/session/account_calls.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_chime_player.h"
#include "features/calls/services/call_manager_host.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_models.h"
#include "features/calls/services/call_multicam.h"
#include "features/calls/services/call_multicam_layout.h"
#include "features/calls/services/call_peer_link.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/call_ringback_player.h"
#include "features/calls/services/call_signalr_service.h"
#include "features/calls/services/group_call_transport.h"
#include "features/calls/services/ice_config_cache.h"
#include "features/calls/services/screen_capture_source.h"
#include "core/services/lan/lan_call_discovery.h"
#include "core/services/lan/lan_call_signaling.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class CallStatsPoller;
struct CallStatsSources;
class HubConnection;
class VideoRenderer;
class WebRtcCaptureTrack;
class WebRtcPeerConnection;
struct WebRtcIceCandidate;
struct WebRtcRemoteTrack;
enum class NetworkLink;
enum class AppLifecycleState;

class CallManager;

// "CallPhase.inCall", as breadcrumbs print it.
QString callPhaseName(CallPhase phase);

// The ringing one-to-one offer: the caller and the description it sent. The
// test setters ring without a description; their `video` stands in for it.
struct PendingCallOffer {
  bool video = false;
  QString from;    // the caller's user id
  QString callId;  // empty when the offer carried none
  QString sdp;
  QString type;
  bool operator==(const PendingCallOffer&) const = default;
};

// One sticker the call's peer sent. Each one is a new value (its serial), so
// the same sticker twice is announced twice.
struct CallReaction {
  QString sticker;
  quint64 serial = 0;
  bool operator==(const CallReaction&) const = default;
};

// Keeps a second tap on "answer" from answering while the first runs.
class AcceptLatch {
public:
  bool tryBegin() {
    if (m_busy) return false;
    m_busy = true;
    return true;
  }
  void end() { m_busy = false; }
  bool busy() const { return m_busy; }

private:
  bool m_busy = false;
};

// What the LAN call trigger switches; the call manager is the one in the app.
class LanSignalingSwitch {
public:
  virtual ~LanSignalingSwitch() = default;
  virtual bool hasLanSignaling() const = 0;
  virtual QCoro::Task<> enableLanSignaling(QString displayName, QString userId) = 0;
  virtual QCoro::Task<> disableLanSignaling() = 0;
};

// What this build cannot do yet (group calls).
class CallUnavailableError : public std::runtime_error {
public:
  CallUnavailableError() : std::runtime_error("calls are not available in this build") {}
};

// A call's media could not be opened (no microphone, a camera that failed).
class CallMediaError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CallState : public ChangeNotifier {
public:
  // The line the call screens show; none when there is nothing to say.
  const std::optional<QString>& status() const { return m_status; }
  // The same line, empty when there is none.
  QString statusMessage() const { return m_status.value_or(QString()); }
  int durationSeconds() const { return m_durationSeconds; }
  const std::optional<QDateTime>& connectedAt() const { return m_connectedAt; }
  // Names of call peers.
  void registerPeerLabel(const QString& userId, const QString& name);
  std::optional<QString> peerLabelFor(const QString& userId) const;
  std::optional<QString> incomingCallerLabel() const;
  std::optional<QString> activeCallPeerLabel() const;
  QString displayLabelFor(const QString& userId) const;
  static QString friendlyCallerName(const std::optional<QString>& name);
  static QString markAiCallerName(const QString& name);
  // Whether the call `callId` was answered here (connecting or in call).
  bool callIsAnswered(const QString& callId) const;
  static bool callAnsweredForId(const std::optional<QString>& activeCallId, const QString& callId, CallPhase phase);
  void setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming);
  CallPhase phase() const { return m_phase; }
  // The other participant of the one-to-one call; empty without one.
  const QString& peerUserId() const { return m_peerUserId; }
  const QString& activePeerId() const { return m_peerUserId; }
  // Whether the call of the current phase carries video.
  bool isVideoCall() const { return m_video; }
  // Calling, connecting or in call.
  bool isCallLive() const;
  // Set by the call flows (and tests) as the call moves on, through the
  // phase setter. Back to idle ends any remote control.
  void setCallState(CallPhase phase, QString peerUserId, bool video = false,
                    std::optional<QString> message = std::nullopt);

protected:
  // The manager's helpers for screen sharing and extra cameras work on the call too.
  friend class CallScreenShare;
  friend class CallExtraCameras;

  class OwnPeerLink;
  struct LocalStream;
  struct CallerIdentity {
    QString avatarUrl;
    QString name;
  };
  enum class Signal { offer, answer, hangUp, decline };

  CallState(std::unique_ptr<CallManagerHost> host, QObject* parent);
  ~CallState() override;

  // The whole manager, for the steps of the parts built on this one.
  CallManager& manager();
  const CallManager& manager() const;
  void setPhase(CallPhase phase, std::optional<QString> message = std::nullopt);
  void setStatusNotifying(const QString& status);
  void startDurationClock();
  void stopDurationClock();
  void breadcrumb(const QString& message, const QString& level = QStringLiteral("info"),
                  const QVariantMap& data = {});

  std::unique_ptr<CallManagerHost> m_host;
  CallSignalRService* m_signaling = nullptr;
  IceConfigCache m_iceConfig;
  IceConfigCache::Loader m_iceFetch;
  CallChimePlayer m_chime;
  CallRingbackPlayer m_ringback;
  std::unique_ptr<OwnPeerLink> m_ownLink;
  CallPeerLink* m_peerLinkOverride = nullptr;

  std::optional<QString> m_status;
  std::optional<QString> m_outgoingCallId;
  std::optional<QString> m_incomingCallId;
  QHash<QString, QString> m_peerLabels;
  std::optional<QDateTime> m_connectedAt;
  int m_durationSeconds = 0;
  ClockTimer m_durationTimer;
  bool m_alertActive = false;
  ClockTimer m_pendingOfferTimer;
  ClockTimer m_connectionTimer;
  ClockTimer m_disconnectGuard;
  ClockTimer m_offerResendTimer;
  int m_offerResendTicks = 0;
  int m_offerResends = 0;
  std::optional<QJsonObject> m_offerResendPayload;
  QString m_offerResendTarget;
  QStringList m_endedCallIds;  // oldest first
  QSet<QString> m_endedCallIdSet;
  QSet<QString> m_missedNotified;
  QSet<QString> m_withdrawnOffers;
  QSet<QString> m_lanUnreachablePeers;
  bool m_remoteEnded = false;
  AcceptLatch m_acceptLatch;
  std::optional<QString> m_lastRemoteSdp;
  std::optional<CallerIdentity> m_selfIdentity;
  QString m_selfIdentityUserId;
  QString m_selfUserId;
  // Bumped by every teardown: work that awaits drops out when the call it
  // was started for is gone.
  quint64 m_callGeneration = 0;

  bool m_hubConnected = false;
  bool m_hubConnecting = false;
  ClockTimer m_hubRetryTimer;
  std::optional<qint64> m_lastHubDropAt;

  ClockTimer m_iceRestartTimer;
  int m_iceRestartAttempts = 0;
  bool m_iceRestartPending = false;
  bool m_renegotiationPending = false;
  bool m_renegotiating = false;
  // The last renegotiation offer never reached the peer.
  bool m_offerUndelivered = false;
  // The peer's offer that arrived while ours was being made, kept for the
  // moment ours is in place (the side that answered the call gives way).
  struct CrossedOffer {
    QString from;
    QString sdp;
    QString type;
  };
  std::optional<CrossedOffer> m_crossedOffer;

  QMetaObject::Connection m_lifecycleWatch;
  QMetaObject::Connection m_linksWatch;
  std::optional<QList<NetworkLink>> m_lastLinks;
  bool m_foreground = true;

  int m_initializeCount = 0;
  QPointer<LanCallSignaling> m_lan;
  CallPhase m_phase = CallPhase::idle;
  QString m_peerUserId;
  bool m_video = false;
  std::optional<PendingCallOffer> m_pendingOffer;
  bool m_pendingGroupInvite = false;
  QPointer<HubConnection> m_callHub;

  // The call's media.
  std::unique_ptr<WebRtcPeerConnection> m_pc;
  QString m_audioSender;
  QString m_videoSender;
  std::unique_ptr<LocalStream> m_local;
  QString m_remoteStreamId;        // the stream taken as the peer's camera
  QString m_remoteScreenStreamId;  // the one taken as its screen
  QString m_announcedScreenStreamId;
  struct EarlyCandidate {
    QString from;
    QJsonObject payload;
  };
  std::vector<EarlyCandidate> m_earlyCandidates;
  bool m_micMuted = false;
  bool m_cameraOff = false;
  bool m_voiceIsolation = true;
  bool m_onHold = false;
  bool m_remoteVideoPaused = false;
  bool m_remoteScreenSharing = false;
  CallMediaState m_media;
  ValueNotifier<std::optional<AudioRoute>> m_audioRoute;
  ValueNotifier<bool> m_selfViewMain{false};
  ValueNotifier<std::optional<CallReaction>> m_lastReaction;
  quint64 m_reactionSerial = 0;
  QHash<QString, MultiCamState> m_remoteMultiCam;
  QHash<QString, bool> m_peerVideoOff;
  QHash<QString, bool> m_peerAudioMuted;

  GroupCallTransport* m_groupTransport = nullptr;
  // The transport of the manager's own room (m_groupTransport points to it).
  std::unique_ptr<GroupCallTransport> m_ownTransport;
  QString m_roomId;
  QVariantMap m_roomInfo;
  bool m_startedRoom = false;
  QStringList m_invitedByMe;
  // Invited and not joined yet, in the order invited.
  QStringList m_pendingInvitees;
  std::map<QString, ClockTimer> m_inviteTimers;
  QString m_groupInviteRoomId;
  std::unique_ptr<CallStatsPoller> m_stats;
  QStringList m_groupParticipants;
  QStringList m_groupInvitees;
  QStringList m_groupSharing;
  QVariantMap m_inviterIdentity;
  QString m_groupInviter;
  QVariantMap m_groupRoomInfo;

  // What the console members above keep until the call flows bring theirs.
  struct ConsoleState {
    std::optional<CallQualityStats> qualityStats;
    bool effectsListenerAttached = false;
    QMetaObject::Connection effectsWatch;
  } m_console;
};
