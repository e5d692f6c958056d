#pragma once

// The account's one owner of calls: the call's phase and status line, its
// peer and their names, the call duration, the call hub connection with its
// retry, the ICE servers and the restart of a dropped connection, the call
// tones, the one-to-one calls themselves (placing, ringing, answering,
// declining and ending, renegotiation, the LAN path of local-only mode), the
// local media and its controls, and the small in-call messages (ringing,
// camera and microphone state, stickers, remote control).
//
// The account's manager belongs to its session; its end is the account's
// end: a live call is hung up and a ringing offer is dropped before the hub
// goes. Everything outside the manager goes through its host
// (call_manager_host.h), so one process can hold several managers: tests and
// the demo backend run a second account's beside the app's.
//
// Group calls live in call rooms on the same hub: a room has a mesh
// transport (group_call_session.h) holding one connection per participant.
// A call is a group call exactly while it has a transport; a one-to-one
// call grows into one when someone is added or the assistant joins.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/services/calls/call_audio_router.h"
#include "core/services/calls/call_chime_player.h"
#include "core/services/calls/call_manager_host.h"
#include "core/services/calls/call_media_state.h"
#include "core/services/calls/call_models.h"
#include "core/services/calls/call_multicam.h"
#include "core/services/calls/call_multicam_layout.h"
#include "core/services/calls/call_peer_link.h"
#include "core/services/calls/call_quality_labels.h"
#include "core/services/calls/call_extra_cameras.h"
#include "core/services/calls/call_screen_share.h"
#include "core/services/calls/call_ringback_player.h"
#include "core/services/calls/call_signalr_service.h"
#include "core/services/calls/group_call_transport.h"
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

enum class CallPhase { idle, ringing, calling, connecting, inCall };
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

class CallManager : public ChangeNotifier, public LanSignalingSwitch {
  Q_OBJECT
public:
  explicit CallManager(AccountSession::Key);
  // A manager of its own, beside the account's: everything outside it goes
  // through `host`.
  explicit CallManager(std::unique_ptr<CallManagerHost> host, QObject* parent = nullptr);
  ~CallManager() override;
  static CallManager& instance();

  static constexpr Millis hubRetryDelay{5000};
  static constexpr Millis hubDropWindow{5000};
  static constexpr Millis iceRetryPause{600};
  static constexpr Millis iceWaitBeforeUse{4000};
  static constexpr Millis ringingTimeout{60000};
  static constexpr Millis connectionTimeout{60000};
  static constexpr Millis offerResendEvery{3000};
  static constexpr int offerResendLimit = 30;
  static constexpr Millis guardWhileDisconnected{60000};
  static constexpr Millis guardWhileFailed{20000};
  static constexpr Millis alertRepeatEvery{2000};
  static constexpr int endedCallMemory = 256;

  // Safe to repeat: watches the app's lifecycle and the network links once,
  // loads the ICE servers (three tries) and connects the call hub for the
  // signed-in account unless it is connected or connecting. Never throws.
  void initialize();
  QCoro::Task<> initializeAsync();

  // --- one-to-one calls

  // Calls `peerUserId`: the offer goes out and rings there while this side
  // hears the ringback. A target that names the product's AI ("halvix-ai",
  // "assistant"...) opens its voice conversation through the installed
  // opener instead, with a notice when that fails. A failed set-up ends as
  // "Call failed to start" and the failure reaches the caller.
  QCoro::Task<> startCall(QString peerUserId, bool video, bool aiOnBehalf = false);
  static constexpr const char* assistantTarget = "halvix-ai";
  // Answers whether the assistant's conversation opened; the voice assistant installs it.
  using AssistantOpener = std::function<QCoro::Task<bool>()>;
  static void setAssistantOpener(AssistantOpener opener);
  // The installed opener; empty until the voice assistant installs one.
  static AssistantOpener assistantOpener();
  // Ends the current call. `remote`: the other side or the network ended it
  // (nothing is sent, the status stays as the caller set it); `graceful`
  // false sends no hang-up either. A local end leaves "Call ended".
  QCoro::Task<> endCall(std::optional<QString> endStatus = std::nullopt, bool graceful = true, bool remote = false);
  // Answers the ringing offer; nothing without one or while an answer runs.
  // A failed answer ends as "Call failed to connect", the offer ringing on
  // (silently) unless it was withdrawn meanwhile; the failure reaches the caller.
  QCoro::Task<> acceptCall(bool video);
  // Stops the ringing at once ("Call declined"), then tells the caller; a
  // failure to tell reaches the caller of this, and nothing rings again.
  QCoro::Task<> declineCall();
  // Another device of the account handled the call `callId` ("answered",
  // "declined" or "ended"): it never rings here again.
  QCoro::Task<> endCallById(QString callId, QString action);
  bool incomingOfferHasVideo() const;
  bool incomingUsesNativeUI() const { return false; }
  // The call whose system call surface is up is the one ringing here.
  bool nativeSurfaceUpForCurrentRing() const;
  // The chime and the desktop attention stop; the call keeps ringing.
  void silenceIncomingAlert() { stopIncomingAlert(); }

  // --- group calls (call_manager_group.cpp)

  static constexpr Millis groupInvitePending{60000};
  // Joins the ringing invite's room ("Joining group call…"); in call once
  // the first participant is there. A failure ends as "Failed to join group
  // call". Nothing without an invite. Never throws.
  QCoro::Task<> acceptGroupCall(bool video);
  // Drops the group invite ("Group call declined") and tells the inviter;
  // nothing without one.
  QCoro::Task<> declineGroupCall();
  // Opens a room and invites `userIds` (without empty ids, oneself and
  // repeats, in their order); the room's id, or none when a call is on
  // ("You're already on a call.") or the set-up failed ("Group call failed
  // to start"). `roomInfo` travels with the invites.
  QCoro::Task<std::optional<QString>> startGroupCall(QStringList userIds, QVariantMap roomInfo, bool video);
  // Adds `userId` to the live call: the one-to-one call moves into a new
  // room with its peer and `userId` invited; in a group call, an invite.
  // The room's id, or none with a snack bar. A failed move rolls back whole:
  // the room is left and the one-to-one call goes on when its connection
  // still stands, else it ends as "Could not add people to the call".
  QCoro::Task<std::optional<QString>> upgradeToGroup(QString userId, QVariantMap roomInfo);
  // Invites `userId` into the current room (pending for 60 s); nothing
  // without a room, for an empty id or for oneself. Never throws.
  QCoro::Task<> inviteToGroup(QString userId, QVariantMap roomInfo = QVariantMap());
  // Merged into the room information that later invitations carry.
  void setInviterIdentity(const QVariantMap& identity);
  const QVariantMap& inviterIdentity() const { return m_inviterIdentity; }
  // The group call starts from a group conversation: its members but the
  // user are invited, the room named after the group.
  QCoro::Task<std::optional<QString>> startCallFromGroup(QStringList memberIds, QString groupName, bool video);
  // Whether the starter of the room or the one who invited `userId` is
  // this side: only then may it remove `userId`.
  bool canRemoveParticipant(const QString& userId) const;
  // Takes `userId` out of the room; an invitee who has not joined is
  // dropped at once, a participant goes when the room says it left.
  QCoro::Task<> removeGroupParticipant(QString userId);
  // The group call's room and its information; empty outside one.
  const QString& groupRoomId() const { return m_roomId; }
  const QVariantMap& groupRoomInfo() const { return m_roomInfo; }
  bool startedRoom() const { return m_startedRoom; }
  const QStringList& invitedByMe() const { return m_invitedByMe; }
  // The participants who are people (the assistant left out).
  QStringList groupHumanParticipantIds() const { return humansOnly(m_groupParticipants); }
  // The transport's participants with this side; 1 outside a group call.
  int participantCount() const;
  bool aiAssistantIsOnCall() const;
  bool groupPeerConnected(const QString& userId) const;
  std::optional<CallMediaStream> groupRemoteStreamFor(const QString& userId) const;
  // The ringing group invite's room; empty without one.
  const QString& pendingGroupRoomId() const { return m_groupInviteRoomId; }

  // Whether adding `newUserId` to the call with `currentPeerId` makes a
  // group: not for an empty id, oneself or the peer itself.
  static bool shouldEscalateToGroup(const QString& currentPeerId, const QString& newUserId, const QString& ownUserId);
  // The invited who are not participants yet, in the order they were invited.
  static QStringList computeGroupPendingInvitees(const QStringList& invited, const QStringList& participantIds);
  static QStringList humansOnly(const QStringList& ids);
  // A room's information from the hub: a map (or an object) with text keys;
  // anything else is empty.
  static QVariantMap coerceRoomInfo(const QVariant& value);
  // The transport a room joined from an invite gets: what its information
  // names, except that this build joins every room over the mesh.
  static GroupCallTransportKind transportForExistingRoom(const QVariantMap& roomInfo);
  // Before the signed-in account changes: a live call ends with a hang-up
  // on the old hub, a ringing offer is dropped for good (its alert and
  // timeout stop, it never rings again), the hub goes and the ICE servers
  // are forgotten. The next initialize() starts anew.
  void reconnectForAccountSwitch();

  // The payloads of the signals, as the call hub and the LAN carry them.
  static QJsonObject buildOutgoingOfferPayload(bool aiOnBehalf, const std::optional<QString>& callId,
                                               const QString& callerAvatarUrl, const QString& callerDeviceId,
                                               const QString& callerName, const QString& sdp, const QString& type,
                                               bool video);
  static QJsonObject buildRenegotiationOfferPayload(const std::optional<QString>& callId, const QString& sdp,
                                                    const QString& type, bool video);
  // Whether an offer that arrives while busy is declined ("busy") rather
  // than ignored (the caller's own resends, the peer of the call).
  static bool shouldBusyDeclineIncomingOffer(const QString& activePeer, const QString& sender,
                                             const std::optional<QString>& incomingCallId,
                                             const QString& offerCallId, const QString& pendingCaller);
  // An offer renegotiates the live call only when the call's peer sent it;
  // a call id of another call from that peer is no renegotiation, and a
  // matching call id from anyone else is not enough.
  static bool incomingOfferIsForActiveCall(const QString& activePeer, const QString& sender,
                                           const std::optional<QString>& activeCallId, const QString& offerCallId);
  // Whether a remote stream that just arrived carries the peer's screen.
  static bool incomingStreamIsScreen(bool hasScreenStream, const QString& announcedScreenId, bool cameraHasVideo,
                                     const QString& cameraStreamId, bool newHasVideo, const QString& newStreamId);
  // Whether a dial target names the product's AI ("Halvix AI", "the
  // assistant", "دستیار"...).
  static bool isHalvixAiCallTarget(const QString& text);
  static bool isAiGroupParticipant(const QString& userId);

  bool isHubConnected() const { return m_hubConnected; }
  bool isHubConnecting() const { return m_hubConnecting; }
  bool hasHubRetryPending() const { return m_hubRetryTimer.isActive(); }
  CallSignalRService& signaling() { return *m_signaling; }
  CallManagerHost& host() { return *m_host; }
  // The line the call screens show; none when there is nothing to say.
  const std::optional<QString>& status() const { return m_status; }
  // The same line, empty when there is none.
  QString statusMessage() const { return m_status.value_or(QString()); }
  int durationSeconds() const { return m_durationSeconds; }
  const std::optional<QDateTime>& connectedAt() const { return m_connectedAt; }
  bool isForeground() const { return m_foreground; }
  bool isAlertActive() const { return m_alertActive; }
  bool hasRingingTimeout() const { return m_pendingOfferTimer.isActive(); }
  bool hasConnectionTimeout() const { return m_connectionTimer.isActive(); }
  bool hasDisconnectGuard() const { return m_disconnectGuard.isActive(); }
  bool isResendingOffer() const { return m_offerResendTimer.isActive(); }
  // Times the offer went out again since the call started.
  int offerResends() const { return m_offerResends; }
  bool remoteEnded() const { return m_remoteEnded; }
  const AcceptLatch& acceptLatch() const { return m_acceptLatch; }
  const std::optional<QString>& outgoingCallId() const { return m_outgoingCallId; }
  const std::optional<QString>& incomingCallId() const { return m_incomingCallId; }
  bool isEndedCallId(const QString& callId) const { return m_endedCallIdSet.contains(callId); }
  const QSet<QString>& lanUnreachablePeers() const { return m_lanUnreachablePeers; }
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
  // Never while LAN signalling is on.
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
  // What the restarts ask of the one-to-one connection: the call's own, or
  // (tests) one put in its place; null puts the call's own back.
  void setPeerLink(CallPeerLink* link) { m_peerLinkOverride = link; }
  // How often the hub was asked for in this account's session.
  int initializeCount() const { return m_initializeCount; }
  // Notifies on every change of the call state below.
  ChangeNotifier& changes() { return *this; }
  CallPhase phase() const { return m_phase; }
  // The other participant of the one-to-one call; empty without one.
  const QString& peerUserId() const { return m_peerUserId; }
  const QString& activePeerId() const { return m_peerUserId; }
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

  // --- media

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
  bool micMuted() const { return m_micMuted; }
  bool cameraOff() const { return m_cameraOff; }
  bool voiceIsolation() const { return m_voiceIsolation; }
  bool onHold() const { return m_onHold; }
  // The group call's transport; null outside a group call.
  GroupCallTransport* groupTransport() const { return m_groupTransport; }
  // Peers of the group call, and those invited who have not joined; empty outside one.
  const QStringList& groupParticipantIds() const { return m_groupParticipants; }
  const QStringList& groupPendingInviteeIds() const { return m_groupInvitees; }
  bool groupPeerSharingScreen(const QString& userId) const { return m_groupSharing.contains(userId); }
  // Set by tests (and screens' stand-ins) in place of the call flows; each
  // notifies. A transport set here is not the manager's own: it is never
  // disposed by it.
  void setMediaState(CallMediaState media);
  void setGroupCall(GroupCallTransport* transport, QStringList participantIds, QStringList pendingInviteeIds = {},
                    QStringList sharingIds = {});
  // Calling, connecting or in call.
  bool isCallLive() const;

  // The one-to-one connection; null without a call.
  WebRtcPeerConnection* peerConnection() const { return m_pc.get(); }
  // The video ladder and the link grade, which run while the call is in
  // progress (call_stats_poller.h).
  CallStatsPoller& statsPoller() const { return *m_stats; }
  // The frames of one of the peer's video tracks; null for none.
  VideoRenderer* remoteVideoRenderer(const QString& trackId) const;
  // The camera and microphone a call opens ("width" 320-640-1280, "height"
  // 240-480-720; echo cancellation and noise suppression asked on).
  static QVariantMap cameraConstraints();
  static QVariantMap mediaConstraints(bool video);

  // Opens the call's microphone (and camera) unless the stream it has fits:
  // a stream kept keeps a muted microphone muted. The call flows open it
  // through this, and so do the group transports that share it.
  QCoro::Task<> ensureLocalStream(bool video);
  // The microphone: muting detaches it from the call, so nothing is sent.
  void toggleMute();
  // Off releases the camera; on opens it again and renegotiates. During a
  // screen share only the share stops.
  QCoro::Task<> toggleCamera();
  // The provider's next camera takes the current one's place.
  QCoro::Task<> switchCamera();
  // Noise suppression, echo cancellation and gain control, all on or off.
  QCoro::Task<bool> setVoiceIsolation(bool on);
  bool canSendDtmf() const;
  // Only 0-9, A-D, "*", "#" and "," (a pause): anything else, an empty text
  // or a call without a voice sender gives false and plays nothing.
  QCoro::Task<bool> sendDtmf(QString tones);
  static bool isDtmfText(const QString& tones);
  // Silences every remote voice (and the ringback); the new state.
  bool toggleOutputMute();
  QCoro::Task<> setAudioRoute(AudioRoute route);
  QCoro::Task<> toggleSpeaker();
  // The enabled video tracks of the local stream, and of the peer (none) or
  // of a group participant.
  QList<CallMediaTrack> localVideoTracks() const;
  QList<CallMediaTrack> remoteVideoTracksFor(const std::optional<QString>& participantId) const;
  // The streams the floating picture shows.
  std::optional<CallMediaStream> pipRemoteBigStream() const;
  std::optional<CallMediaStream> pipRemoteCameraStream() const;
  std::optional<CallMediaStream> pipRemoteScreenStream() const;
  // The route the system switched to by itself; none on this platform.
  ValueNotifier<std::optional<AudioRoute>>& audioRoute() { return m_audioRoute; }
  // The local video is the large view (the console's swap).
  ValueNotifier<bool>& selfViewMain() { return m_selfViewMain; }

  // --- in-call messages

  // The last sticker the call's peer sent.
  ValueNotifier<std::optional<CallReaction>>& lastReaction() { return m_lastReaction; }
  // Sends a sticker to the call's peer (or, in a group, to every person in
  // it); an empty sticker sends nothing. Failures are skipped.
  QCoro::Task<> sendReaction(QString sticker, std::optional<QString> toUserId = std::nullopt);
  // The peers' announced cameras, by sender.
  const QHash<QString, MultiCamState>& remoteMultiCamStates() const { return m_remoteMultiCam; }
  const QHash<QString, bool>& peerVideoOff() const { return m_peerVideoOff; }
  const QHash<QString, bool>& peerAudioMuted() const { return m_peerAudioMuted; }

  // Set by the call flows (and tests) as the call moves on, through the
  // phase setter. Back to idle ends any remote control.
  void setCallState(CallPhase phase, QString peerUserId, bool video = false,
                    std::optional<QString> message = std::nullopt);
  // A ringing offer or group invite; it rings with the incoming alert until
  // it is answered, dropped, or 60 s pass.
  void setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite = false);

  // The call hub that reactions travel on; none: the manager's own.
  void setCallHub(HubConnection* hub);
  // "SendReaction" with the peer and the reaction (remote control's sender).
  QCoro::Task<> sendReaction(QString peerUserId, QJsonObject reaction);
  // A reaction or in-call message the call hub delivered from `senderUserId`.
  // Only the call's peer (or a person in the group call) is heard, and only
  // during a live call.
  void handleInboundReaction(const QString& senderUserId, const QJsonObject& payload);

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

  // --- screen sharing (call_screen_share.h)

  bool canShareScreen() const { return m_screenShare.canShare(); }
  bool screenShareBusy() const { return m_screenShare.busy(); }
  static QVariantMap screenShareConstraints(const std::optional<QString>& sourceId) {
    return CallScreenShare::constraints(sourceId);
  }
  QCoro::Task<QList<ScreenCaptureSource>> listScreenSources(QSize thumbnail = QSize(320, 180));
  ScreenSourceEvents* screenSourceEvents() const { return m_screenShare.events(); }
  const std::optional<QString>& screenSourceId() const { return m_screenShare.sourceId(); }
  // The announced id of the own screen stream; empty while not sharing.
  const QString& screenStreamId() const { return m_screenShare.streamId(); }
  QCoro::Task<> startScreenShare(std::optional<QString> sourceId = std::nullopt);
  QCoro::Task<> stopScreenShare();
  QCoro::Task<> switchScreenSource(QString sourceId);
  QCoro::Task<> toggleScreenShare();
  CallScreenShare& screenShare() { return m_screenShare; }

  // --- extra cameras (call_extra_cameras.h)

  // The video inputs; the capability follows the last list.
  QCoro::Task<QList<CameraOption>> listCameras();
  MultiCamCapability multiCamCapability() const { return m_extraCameras.capability(); }
  // False, sending nothing more, outside a live video call, during a share,
  // without a camera or without a second one.
  QCoro::Task<bool> startMultiCamera(QStringList deviceIds);
  QCoro::Task<> stopMultiCamera();
  MultiCamState localMultiCamState() const;
  // The one-to-one peer's without an id.
  MultiCamState remoteMultiCamStateFor(const std::optional<QString>& userId) const;
  bool isMultiCameraActive() const { return m_extraCameras.labels().size() >= 2; }

  // ---- What the call console reads and asks that the call flows have yet
  // to bring. Until they do, each answers as a call without these would:
  // no assistant's room opens, and nothing claims it was.
  //
  // The link's last grade; none until it is measured.
  const std::optional<CallQualityStats>& qualityStats() const { return m_console.qualityStats; }
  //
  // The assistant's room of a one-to-one call (call_manager_group.cpp): a
  // room this side joins while the call stays one-to-one; in a group call,
  // the call's own room. None without a live call with a peer, or when the
  // join fails.
  QCoro::Task<std::optional<QString>> openAssistantRoom();
  // Leaves a room opened for the assistant that it did not take.
  QCoro::Task<> abandonAssistantRoom(QString roomId);
  // Moves the one-to-one call into the assistant's room; false when it
  // cannot ("The call could not add the assistant" when a step failed).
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
  // kind: "offer", "answer", "ice", "hangup" or "decline", as the LAN delivered it.
  void lanSignalReceived(const QString& kind, const QString& from, const QJsonObject& payload);
  // A new one-to-one connection was made (null: it went).
  void peerConnectionChanged(WebRtcPeerConnection* connection);

private:
  friend class CallExtraCameras;
  friend class CallScreenShare;
  class OwnPeerLink;
  struct LocalStream;
  struct CallerIdentity {
    QString avatarUrl;
    QString name;
  };
  enum class Signal { offer, answer, hangUp, decline };

  void setPhase(CallPhase phase, std::optional<QString> message = std::nullopt);
  void setStatusNotifying(const QString& status);
  void startDurationClock();
  void stopDurationClock();
  void startIncomingAlert();
  void stopIncomingAlert();
  void dropRingingForAccountEnd();
  void breadcrumb(const QString& message, const QString& level = QStringLiteral("info"),
                  const QVariantMap& data = {});

  // hub and ICE (call_manager_hub.cpp)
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
  bool followsCallEffects() const;
  void followEffectsForMedia(const CallMediaState& before);
  void followEffectsForPhase(CallPhase before);
  CallPeerLink* peerLink() const;

  // outgoing calls and teardown (call_manager_outgoing.cpp)
  QCoro::Task<> createPeerConnection();
  void onLocalCandidate(const WebRtcIceCandidate& candidate);
  void onRemoteTrack(const WebRtcRemoteTrack& track);
  void onIceConnectionState(const QString& state);
  void onConnectionState(const QString& state);
  void onSignalingState(const QString& state);
  void onMediaConnected();
  void onMediaDropped(Millis guard);
  void onMediaClosed();
  void endFromMediaHandler();
  void scheduleConnectionTimeout();
  void scheduleDisconnectGuard(Millis timeout);
  void startOfferResend();
  void stopOfferResend();
  QCoro::Task<CallerIdentity> callerIdentity();
  void handleInboundAnswer(const QString& from, const QJsonObject& payload);
  QCoro::Task<> applyInboundAnswer(QString from, QString sdp, QString type);
  void handleInboundIce(const QString& from, const QJsonObject& payload);
  void applyEarlyCandidates();
  QCoro::Task<> sendSignal(Signal signal, QString peer, QJsonObject payload);
  // Sent without anyone waiting for it; a failure is the far side's guards' to handle.
  void sendSignalUnawaited(Signal signal, const QString& peer, const QJsonObject& payload, const QString& what);
  void sendIceCandidate(const QString& peer, const QJsonObject& payload);
  QCoro::Task<> sendIceCandidateTask(QString peer, QJsonObject payload);
  void disposePeer();
  void closePeerConnection();
  // What the statistics passes read of the call.
  CallStatsSources statsSources();
  // The one-to-one connection alone goes; the local stream stays (a call moving into a room).
  void disposePeerConnectionOnly();
  void commonTeardown();
  void handleSetupFailure(const QString& status);
  void rememberEndedCall(const std::optional<QString>& callId);
  std::optional<QString> activeCallId() const;

  // incoming calls (call_manager_incoming.cpp)
  void handleInboundOffer(const QString& from, const QJsonObject& payload);
  void scheduleRingingTimeout();
  void onRingingTimeout();
  void recordMissedCall(bool video, const QString& callerId);
  void handleInboundHangUp(const QString& from, const QJsonObject& payload);
  void handleInboundDecline(const QString& from, const QJsonObject& payload);
  void handleHandledElsewhere(const QString& from, const QJsonObject& payload);
  void markWithdrawn(const PendingCallOffer& offer);
  bool wasWithdrawn(const PendingCallOffer& offer) const;
  QString ringingCallerLabel() const;
  bool ringingIsVideo() const;

  // renegotiation and the LAN (call_manager_renegotiation.cpp)
  void requestRenegotiation(bool iceRestart);
  QCoro::Task<> renegotiate(bool iceRestart);
  QCoro::Task<> answerRenegotiation(QString from, QString sdp, QString type);
  QCoro::Task<> handleLanPeerUnreachable();
  LanSignalingHandlers lanHandlers();

  // local media (call_manager_media.cpp)
  std::unique_ptr<LocalStream> captureLocalStream(bool video);
  void replaceLocalStream(std::unique_ptr<LocalStream> stream, bool video);
  void publishLocalMedia();
  void safeReplaceTrack(const QString& senderId, WebRtcCaptureTrack* track);
  void stopLocalStream();
  void refreshMedia();
  std::optional<CallMediaStream> remoteStreamById(const QString& streamId) const;

  // group calls (call_manager_group.cpp)
  void handleIncomingGroupCall(const QString& from, const QJsonObject& payload);
  void handleRemovedFromCallRoom(const QString& from, const QJsonObject& payload);
  void handleParticipantJoined(const QString& roomId, const QString& userId);
  void handleParticipantLeft(const QString& roomId, const QString& userId);
  // A group offer, answer or candidate for the current room; false: not one.
  bool routeGroupSignal(const QString& kind, const QString& from, const QJsonObject& payload);
  QCoro::Task<> joinGroupFromEscalation(QString inviterId, QString roomId, QVariantMap roomInfo);
  std::unique_ptr<GroupCallTransport> newGroupSession(const QString& roomId, const QString& localUserId,
                                                      GroupCallTransportKind kind);
  void installGroupTransport(std::unique_ptr<GroupCallTransport> transport, QString roomId, QVariantMap roomInfo);
  QCoro::Task<> startGroupTransport(bool video);
  QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> createGroupPeerConnection();
  // The mesh's hooks, run apart from the hooks' own captures.
  static QCoro::Task<std::unique_ptr<WebRtcPeerConnection>> groupPeerConnectionFor(QPointer<CallManager> manager);
  static QCoro::Task<bool> groupLocalMediaFor(QPointer<CallManager> manager);
  QCoro::Task<bool> ensureGroupLocalMediaReady();
  bool publishLocalMediaToGroupPeer(WebRtcPeerConnection* connection);
  void onGroupPeersChanged();
  void refreshGroupLists();
  void markGroupInvited(const QString& userId);
  void clearGroupInvited(const QString& userId);
  void clearAllGroupInvited();
  void disposeGroup();
  QString groupOwnUserId() const;
  // The group connections' senders follow the microphone and the camera.
  void applyLocalMediaToGroupSenders();
  QCoro::Task<QStringList> joinRoom(QString roomId);

  // in-call messages (call_manager_reactions.cpp)
  QCoro::Task<QString> resolveSelfUserId();
  QStringList messageRecipients() const;
  QCoro::Task<> broadcast(QJsonObject payload);
  QCoro::Task<> broadcastVideoPausedState(bool videoPaused);
  bool isCallParticipant(const QString& userId) const;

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
  ClockTimer m_alertRepeatTimer;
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
  // Last: they reach into the members above.
  CallScreenShare m_screenShare{*this};
  CallExtraCameras m_extraCameras{*this};
};
