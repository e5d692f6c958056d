#pragma once

// The account's one owner of calls: the call's phase and status line, its
// peer and their names, the call duration, the call hub connection with its
// retry, the ICE servers and the restart of a dropped connection, the call
// tones, the call reactions that carry remote control, and the LAN
// signalling session that local-only mode switches on. It belongs to the
// account's session; its end is the account's end: a live call is hung up
// and a ringing offer is dropped before the hub goes.
//
// The one-to-one and group call flows come later; until then inbound call
// signals (hub or LAN) are only announced (signalReceived) and nothing
// rings by itself.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/services/calls/call_audio_router.h"
#include "core/services/calls/call_chime_player.h"
#include "core/services/calls/call_media_state.h"
#include "core/services/calls/call_models.h"
#include "core/services/calls/call_multicam.h"
#include "core/services/calls/call_multicam_layout.h"
#include "core/services/calls/call_peer_link.h"
#include "core/services/calls/call_quality_labels.h"
#include "core/services/calls/call_ringback_player.h"
#include "core/services/calls/call_signalr_service.h"
#include "core/services/calls/ice_config_cache.h"
#include "core/services/calls/screen_capture_source.h"
#include "core/services/lan/lan_call_discovery.h"
#include "core/services/lan/lan_call_signaling.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

class HubConnection;
class VideoRenderer;
enum class NetworkLink;
enum class AppLifecycleState;

enum class CallPhase { idle, ringing, calling, connecting, inCall };
// "CallPhase.inCall", as breadcrumbs print it.
QString callPhaseName(CallPhase phase);

// The ringing one-to-one offer.
struct PendingCallOffer {
  bool video = false;
  QString from;    // the caller's user id
  QString callId;  // empty when the offer carried none
  bool operator==(const PendingCallOffer&) const = default;
};

// One sticker the call's peer sent. Each one is a new value (its serial), so
// the same sticker twice is announced twice.
struct CallReaction {
  QString sticker;
  quint64 serial = 0;
  bool operator==(const CallReaction&) const = default;
};

// What the group calls do with the call hub's room events; unset: ignored.
struct CallRoomHandlers {
  CallHubHandlers::Signal onIncomingGroupCall, onRemovedFromCallRoom;
  CallHubHandlers::Roster onParticipantJoined, onParticipantLeft;
};

// What the LAN call trigger switches; the call manager is the one in the app.
class LanSignalingSwitch {
public:
  virtual ~LanSignalingSwitch() = default;
  virtual bool hasLanSignaling() const = 0;
  virtual QCoro::Task<> enableLanSignaling(QString displayName, QString userId) = 0;
  virtual QCoro::Task<> disableLanSignaling() = 0;
};

class CallUnavailableError : public std::runtime_error {
public:
  CallUnavailableError() : std::runtime_error("calls are not available in this build") {}
};

class CallManager : public ChangeNotifier, public LanSignalingSwitch {
  Q_OBJECT
public:
  explicit CallManager(AccountSession::Key);
  ~CallManager() override;
  static CallManager& instance();

  static constexpr Millis hubRetryDelay{5000};
  static constexpr Millis hubDropWindow{5000};
  static constexpr Millis iceRetryPause{600};
  static constexpr Millis iceWaitBeforeUse{4000};
  static constexpr Millis ringingTimeout{60000};

  // Safe to repeat: watches the app's lifecycle and the network links once,
  // loads the ICE servers (three tries) and connects the call hub for the
  // signed-in account unless it is connected or connecting. Never throws.
  void initialize();
  QCoro::Task<> initializeAsync();
  // Starts a call to `peerUserId`. One-to-one calls are not built yet: this
  // fails with CallUnavailableError, never pretends a call started. The
  // assistant's target ("halvix-ai") opens its voice conversation through
  // the installed opener instead, with a notice when that fails.
  QCoro::Task<> startCall(QString peerUserId, bool video);
  static constexpr const char* assistantTarget = "halvix-ai";
  // Answers whether the assistant's conversation opened; the voice assistant installs it.
  using AssistantOpener = std::function<QCoro::Task<bool>()>;
  static void setAssistantOpener(AssistantOpener opener);
  // Ends the current call: back to idle with `endStatus` (when given).
  QCoro::Task<> endCall(std::optional<QString> endStatus = std::nullopt, bool graceful = true, bool remote = false);
  // Answering needs the one-to-one flow: with a ringing offer this fails
  // with CallUnavailableError; without one nothing happens.
  QCoro::Task<> acceptCall(bool video);
  // Drops the ringing offer ("Call declined"); nothing without one.
  QCoro::Task<> declineCall();
  // Joining needs the group flow: the invite stays and the attempt ends with
  // "Failed to join group call". Never throws.
  QCoro::Task<> acceptGroupCall(bool video);
  // Drops the group invite ("Group call declined"); nothing without one.
  QCoro::Task<> declineGroupCall();
  // The new room's id; none, as no group call can start in this build.
  QCoro::Task<std::optional<QString>> startGroupCall(QStringList userIds, QVariantMap inviteInfo, bool video);
  // The room's id; none, as no call can become a group call in this build.
  QCoro::Task<std::optional<QString>> upgradeToGroup(QString userId, QVariantMap roomInfo);
  // Nothing without a group room, which this build never has.
  QCoro::Task<> inviteToGroup(QString userId, QVariantMap roomInfo = {});
  // Merged into the room information that invitations carry.
  void setInviterIdentity(const QVariantMap& identity);
  const QVariantMap& inviterIdentity() const { return m_inviterIdentity; }
  // Before the signed-in account changes: a live call ends with a hang-up,
  // a ringing offer is dropped (its alert and timeout stop), the hub goes and
  // the ICE servers are forgotten. The next initialize() starts anew.
  void reconnectForAccountSwitch();

  bool isHubConnected() const { return m_hubConnected; }
  bool isHubConnecting() const { return m_hubConnecting; }
  bool hasHubRetryPending() const { return m_hubRetryTimer.isActive(); }
  CallSignalRService& signaling() { return *m_signaling; }
  // The line the call screens show; none when there is nothing to say.
  const std::optional<QString>& status() const { return m_status; }
  // The same line, empty when there is none.
  QString statusMessage() const { return m_status.value_or(QString()); }
  int durationSeconds() const { return m_durationSeconds; }
  const std::optional<QDateTime>& connectedAt() const { return m_connectedAt; }
  bool isForeground() const { return m_foreground; }
  bool isAlertActive() const { return m_alertActive; }
  bool hasRingingTimeout() const { return m_pendingOfferTimer.isActive(); }
  const CallChimePlayer& chime() const { return m_chime; }
  const CallRingbackPlayer& ringback() const { return m_ringback; }
  // Lifecycle observers and link subscriptions this manager made (one each at most).
  int lifecycleSubscriptions() const { return m_lifecycleWatch ? 1 : 0; }
  int linkSubscriptions() const { return m_linksWatch ? 1 : 0; }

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

  // A send on the hub failed. True when it was a momentary drop: a retry is
  // set while the hub is down, and "Reconnecting…" shows at most once in 5 s.
  bool coalesceHubDrop(const QString& error);
  static bool isTransientCallHubDrop(const QString& error);

  // ICE servers: the cache, its loading, and the configuration a new peer
  // connection gets (a public STUN server from the setting "publicStunUrl"
  // when the cache is empty; none when that is empty too).
  IceConfigCache& iceConfig() { return m_iceConfig; }
  QCoro::Task<> ensureIceConfig(int attempts = 3);
  QCoro::Task<IceRefreshOutcome> loadIceConfig();
  // At most 4 s; the connection goes ahead with what the cache holds.
  QCoro::Task<> refreshIceBeforeUse();
  QJsonObject configuration() const;
  void setIceLoader(IceConfigCache::Loader loader) { m_iceFetch = std::move(loader); }

  // Restarting ICE of a one-to-one connection that dropped: after 1.2, 2.4,
  // 4.8, 9.6 and then every 19.2 s while it stays down.
  static int iceRestartBackoffMs(int attempt);
  void scheduleIceRestart();
  void cancelIceRestartTimer();
  bool hasIceRestartPending() const { return m_iceRestartTimer.isActive(); }
  int iceRestartAttempts() const { return m_iceRestartAttempts; }
  bool iceRestartRequested() const { return m_iceRestartPending; }
  // The one-to-one connection of the call, none without one.
  void setPeerLink(CallPeerLink* link) { m_peerLink = link; }
  void setRoomHandlers(CallRoomHandlers handlers) { m_roomHandlers = std::move(handlers); }
  // How often the hub was asked for in this account's session.
  int initializeCount() const { return m_initializeCount; }
  // Notifies on every change of the call state below.
  ChangeNotifier& changes() { return *this; }
  CallPhase phase() const { return m_phase; }
  // The other participant of the one-to-one call; empty without one.
  const QString& peerUserId() const { return m_peerUserId; }
  // Whether the call of the current phase carries video.
  bool isVideoCall() const { return m_video; }
  const std::optional<PendingCallOffer>& pendingOffer() const { return m_pendingOffer; }
  bool hasPendingIncomingOffer() const { return m_pendingOffer.has_value(); }
  bool hasPendingGroupInvite() const { return m_pendingGroupInvite; }
  // The ringing group invite's inviter and room information; empty without one.
  const QString& pendingGroupInviter() const { return m_groupInviter; }
  const QVariantMap& pendingGroupRoomInfo() const { return m_groupRoomInfo; }
  // "video", else "isVideo", else "callType" of the room information.
  bool pendingGroupInviteIsVideo() const;
  // Set by the group flow (and tests) with the invite of setPendingIncoming.
  void setPendingGroupInviteDetails(QString inviterId, QVariantMap roomInfo);
  // Whether the ringing offer carries video; false without one.
  bool incomingOfferHasVideo() const { return m_pendingOffer && m_pendingOffer->video; }

  // The call's streams and camera and share flags; empty without a call.
  const CallMediaState& media() const { return m_media; }
  const std::optional<CallMediaStream>& localStream() const { return m_media.localStream; }
  const std::optional<CallMediaStream>& remoteStream() const { return m_media.remoteStream; }
  const std::optional<CallMediaStream>& screenShareStream() const { return m_media.screenShareStream; }
  const std::optional<CallMediaStream>& remoteScreenStream() const { return m_media.remoteScreenStream; }
  bool localVideoOff() const { return m_media.localVideoOff; }
  bool remoteVideoPaused() const { return m_media.remoteVideoPaused; }
  bool isScreenSharing() const { return m_media.isScreenSharing; }
  bool remoteScreenSharing() const { return m_media.remoteScreenSharing; }
  // The group call's transport; null outside a group call.
  GroupCallTransport* groupTransport() const { return m_groupTransport; }
  // Peers of the group call, and those invited who have not joined; empty outside one.
  const QStringList& groupParticipantIds() const { return m_groupParticipants; }
  const QStringList& groupPendingInviteeIds() const { return m_groupInvitees; }
  bool groupPeerSharingScreen(const QString& userId) const { return m_groupSharing.contains(userId); }
  // Set by the call flows (and tests) as media and group membership change; each notifies.
  void setMediaState(CallMediaState media);
  void setGroupCall(GroupCallTransport* transport, QStringList participantIds, QStringList pendingInviteeIds = {},
                    QStringList sharingIds = {});
  // Calling, connecting or in call.
  bool isCallLive() const;

  // Set by the call flows (and tests) as the call moves on, through the
  // phase setter. Back to idle tears the call's peer connection down, which
  // ends any remote control.
  void setCallState(CallPhase phase, QString peerUserId, bool video = false,
                    std::optional<QString> message = std::nullopt);
  // A ringing offer or group invite; it rings with the incoming alert until
  // it is answered, dropped, or 60 s pass.
  void setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite = false);

  // The call hub that reactions travel on; none: sending fails.
  void setCallHub(HubConnection* hub);
  // "SendReaction" with the peer and the reaction.
  QCoro::Task<> sendReaction(QString peerUserId, QJsonObject reaction);
  // A reaction the call hub delivered from `senderUserId`; remote-control
  // reactions go to the remote-control service while the call is live.
  void handleReaction(const QString& senderUserId, const QJsonObject& reaction);

  // A LAN session for `userId`, with LAN messaging bound to it; nothing when
  // one is held. A failing connect throws and leaves nothing held or bound.
  QCoro::Task<> enableLanSignaling(QString displayName, QString userId) override;
  // Unbinds LAN messaging, then disposes the session.
  QCoro::Task<> disableLanSignaling() override;
  bool hasLanSignaling() const override { return m_lan != nullptr; }
  LanCallSignaling* lanSignaling() const { return m_lan; }
  QList<LanCallPeer> lanPeers() const;
  // Discovery of the held session, whose peersChanged is the stream; null without one.
  LanCallDiscovery* lanPeersStream() const;

  // ---- What the call console reads and asks that the call flows have yet
  // to bring. Until they do, each answers as a call without media would:
  // nothing is captured, sent or shared, and nothing claims it was.
  //
  // The one-to-one media and in-call messages: plain flags, no media.
  const QString& activePeerId() const { return m_peerUserId; }
  bool micMuted() const { return m_console.micMuted; }
  bool cameraOff() const { return m_media.localVideoOff; }
  bool voiceIsolation() const { return m_console.voiceIsolation; }
  void toggleMute();
  QCoro::Task<> toggleCamera();
  // Nothing without a camera stream.
  QCoro::Task<> switchCamera();
  QCoro::Task<bool> setVoiceIsolation(bool on);
  bool toggleOutputMute();
  QCoro::Task<> setAudioRoute(AudioRoute route);
  QCoro::Task<> toggleSpeaker();
  // The enabled video tracks of the local stream, and of the peer (none) or
  // of a group participant.
  QList<CallMediaTrack> localVideoTracks() const;
  QList<CallMediaTrack> remoteVideoTracksFor(const std::optional<QString>& participantId) const;
  // The route the system switched to by itself; none on this platform.
  ValueNotifier<std::optional<AudioRoute>>& audioRoute() { return m_console.audioRoute; }
  // The local video is the large view (the console's swap).
  ValueNotifier<bool>& selfViewMain() { return m_console.selfViewMain; }
  // The last sticker the call's peer sent.
  ValueNotifier<std::optional<CallReaction>>& lastReaction() { return m_console.lastReaction; }
  // Sends nothing yet: stickers travel once the in-call messages do.
  QCoro::Task<> sendReaction(QString sticker, std::optional<QString> toUserId = std::nullopt);
  // The peers' announced cameras, by sender.
  const QHash<QString, MultiCamState>& remoteMultiCamStates() const { return m_console.remoteMultiCam; }
  // The frames of one of the peer's video tracks; null for none.
  VideoRenderer* remoteVideoRenderer(const QString& trackId) const;
  //
  // Screen sharing: no call here has a video sender to share on.
  bool canShareScreen() const { return false; }
  // No capture source is listed, and nothing announces changes (null).
  QCoro::Task<QList<ScreenCaptureSource>> listScreenSources(QSize thumbnail = QSize(320, 180));
  ScreenSourceEvents* screenSourceEvents() const { return nullptr; }
  const std::optional<QString>& screenSourceId() const { return m_console.screenSourceId; }
  // Fails with "Screen sharing needs an active video sender".
  QCoro::Task<> startScreenShare(std::optional<QString> sourceId = std::nullopt);
  QCoro::Task<> stopScreenShare();
  QCoro::Task<> switchScreenSource(QString sourceId);
  QCoro::Task<> toggleScreenShare();
  //
  // Multiple cameras: no camera is listed, so none can be added.
  QCoro::Task<QList<CameraOption>> listCameras();
  MultiCamCapability multiCamCapability() const { return MultiCamCapability::forPlatform(m_console.videoInputCount); }
  // False: nothing more is sent.
  QCoro::Task<bool> startMultiCamera(QStringList deviceIds);
  QCoro::Task<> stopMultiCamera();
  MultiCamState localMultiCamState() const;
  MultiCamState remoteMultiCamStateFor(const std::optional<QString>& userId) const;
  bool isMultiCameraActive() const { return m_console.localMultiCamLabels.size() >= 2; }
  // The link's last grade; none until it is measured.
  const std::optional<CallQualityStats>& qualityStats() const { return m_console.qualityStats; }
  //
  // The assistant's room of a one-to-one call: none can be opened yet.
  QCoro::Task<std::optional<QString>> openAssistantRoom();
  QCoro::Task<> abandonAssistantRoom(QString roomId);
  QCoro::Task<bool> escalateForAssistant(QString roomId);
  //
  // Set by the call flows (and tests) as the link and the cameras change; each notifies.
  void setQualityStats(std::optional<CallQualityStats> stats);
  void setLocalMultiCamLabels(QList<MultiCamLabel> labels);
  void setRemoteMultiCamState(const QString& userId, MultiCamState state);
  //
  // The background effect: the manager keeps it with the camera track and
  // starts every call without one.
  bool effectsListenerAttached() const { return m_console.effectsListenerAttached; }
  // ---- end of what the call flows bring

Q_SIGNALS:
  // kind: "offer", "answer", "ice", "hangup" or "decline".
  void lanSignalReceived(const QString& kind, const QString& from, const QJsonObject& payload);
  // The same from the call hub, with "elsewhere" for a call handled on
  // another device of the account.
  void hubSignalReceived(const QString& kind, const QString& from, const QJsonObject& payload);

private:
  QCoro::Task<> handleInbound(QString kind, QString from, QJsonObject payload);
  void setPhase(CallPhase phase, std::optional<QString> message = std::nullopt);
  void startDurationClock();
  void stopDurationClock();
  void startIncomingAlert();
  void stopIncomingAlert();
  void dropRinging();
  void endLiveCallForAccountEnd();
  QCoro::Task<> connectHub();
  void onHubState(bool connected);
  void scheduleHubRetry();
  CallHubHandlers hubHandlers();
  void onLinksChanged(const QList<NetworkLink>& links);
  void onIceRestartTimer();
  QCoro::Task<> restartIce();
  QCoro::Task<> refreshIceForRestart();
  bool isPcConnected() const;
  void iceBreadcrumb(IceRefreshOutcome outcome);
  // The background effect's part in the call (call_manager_console.cpp).
  void attachCallEffectsListener();
  void detachCallEffectsListener();
  void onCallEffectChanged();
  QCoro::Task<> syncOutgoingCallEffect();
  void resetCallBackgroundEffect();
  void followEffectsForMedia(const CallMediaState& before);
  void followEffectsForPhase(CallPhase before);

  CallSignalRService* m_signaling;
  IceConfigCache m_iceConfig;
  IceConfigCache::Loader m_iceFetch;
  CallChimePlayer m_chime;
  CallRingbackPlayer m_ringback;
  CallPeerLink* m_peerLink = nullptr;
  CallRoomHandlers m_roomHandlers;

  std::optional<QString> m_status;
  std::optional<QString> m_outgoingCallId;
  std::optional<QString> m_incomingCallId;
  QHash<QString, QString> m_peerLabels;
  std::optional<QDateTime> m_connectedAt;
  int m_durationSeconds = 0;
  ClockTimer m_durationTimer;
  bool m_alertActive = false;
  ClockTimer m_pendingOfferTimer;

  bool m_hubConnected = false;
  bool m_hubConnecting = false;
  ClockTimer m_hubRetryTimer;
  std::optional<qint64> m_lastHubDropAt;

  ClockTimer m_iceRestartTimer;
  int m_iceRestartAttempts = 0;
  bool m_iceRestartPending = false;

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
  CallMediaState m_media;
  GroupCallTransport* m_groupTransport = nullptr;
  QStringList m_groupParticipants;
  QStringList m_groupInvitees;
  QStringList m_groupSharing;
  QVariantMap m_inviterIdentity;
  QString m_groupInviter;
  QVariantMap m_groupRoomInfo;

  // What the console members above keep until the call flows bring theirs.
  struct ConsoleState {
    bool micMuted = false;
    bool voiceIsolation = true;
    ValueNotifier<std::optional<AudioRoute>> audioRoute;
    ValueNotifier<bool> selfViewMain{false};
    ValueNotifier<std::optional<CallReaction>> lastReaction;
    QHash<QString, MultiCamState> remoteMultiCam;
    QList<MultiCamLabel> localMultiCamLabels;
    int videoInputCount = 0;
    std::optional<QString> screenSourceId;
    std::optional<CallQualityStats> qualityStats;
    bool effectsListenerAttached = false;
    QMetaObject::Connection effectsWatch;
  } m_console;
};
