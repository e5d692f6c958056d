#pragma once

// The account's one owner of calls: what outlives a call (the call hub and
// the LAN path, the ICE servers, the ringing and what it remembers, the
// names of the calls' people, the status line the screens show) and the
// current call, a one-to-one `Call` or a `GroupCall`, each made when it is
// placed, starts ringing or is joined and destroyed when it ends. The
// screens listen to its changes.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "features/calls/services/call.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_hub_link.h"
#include "features/calls/services/call_ice_servers.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager_host.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_models.h"
#include "features/calls/services/call_multicam.h"
#include "features/calls/services/call_peer_labels.h"
#include "features/calls/services/call_peer_link.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/call_renegotiation.h"
#include "features/calls/services/call_ringing.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/call_stats_poller.h"
#include "features/calls/services/call_values.h"
#include "features/calls/services/group_call.h"
#include "features/calls/services/screen_capture_source.h"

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
#include <memory>
#include <optional>

class HubConnection;
class VideoRenderer;
class WebRtcPeerConnection;
enum class NetworkLink;

class CallManager : public ChangeNotifier, public LanSignalingSwitch {
  Q_OBJECT
 public:
  explicit CallManager(AccountSession::Key);
  // A manager of its own, beside the account's: everything outside it goes
  // through `host`.
  explicit CallManager(std::unique_ptr<CallManagerHost> host, QObject* parent = nullptr);
  // A call being placed, connecting or in progress is hung up on its hub
  // before it stops; a ringing offer stops ringing.
  ~CallManager() override;
  static CallManager& instance();
  // Safe to repeat: watches the app's lifecycle and the network links once,
  // loads the ICE servers (three tries) and connects the call hub for the
  // signed-in account unless it is connected or connecting. Never throws.
  void initialize();
  QCoro::Task<> initializeAsync();
  // Before the signed-in account changes: a live call ends with a hang-up
  // on the old hub, a ringing offer is dropped for good (its alert and
  // timeout stop, it never rings again), the hub goes and the ICE servers
  // are forgotten. The next initialize() starts anew.
  void reconnectForAccountSwitch();
  CallManagerHost& host() { return *m_host; }
  // Notifies on every change of the calls' state.
  ChangeNotifier& changes() { return *this; }

  // What outlives a call.
  CallHubLink& hub() { return *m_hub; }
  CallIceServers& ice() { return m_ice; }
  CallRinging& ringing() { return m_ringing; }
  CallPeerLabels& labels() { return m_labels; }
  // How often the hub was asked for in this account's session.
  int initializeCount() const { return m_initializeCount; }
  bool isForeground() const { return m_foreground; }
  // Lifecycle observers and link subscriptions this manager made (one each at most).
  int lifecycleSubscriptions() const { return m_lifecycleWatch ? 1 : 0; }
  int linkSubscriptions() const { return m_linksWatch ? 1 : 0; }

  // The current one-to-one call and group call; null without one.
  Call* call() const { return m_call.get(); }
  GroupCall* groupCall() const { return m_group.get(); }
  // The current call's phase (the group call's while there is one); idle without a call.
  CallPhase phase() const;
  bool isCallLive() const { return callPhaseIsLive(phase()); }
  bool isVideoCall() const;
  // The one-to-one call's peer; empty without one.
  QString peerUserId() const;
  // The line the call screens show; none when there is nothing to say. It
  // stays after a call ends.
  const std::optional<QString>& status() const { return m_status; }
  QString statusMessage() const { return m_status.value_or(QString()); }
  void setStatus(std::optional<QString> status) { m_status = std::move(status); }
  void setStatusNotifying(const QString& status);

  // Calls `peerUserId`: the offer goes out and rings there while this side
  // hears the ringback. A target that names the product's AI ("halvix-ai",
  // "assistant"...) opens its voice conversation through the installed
  // opener instead, with a notice when that fails. A failed set-up ends as
  // "Call failed to start" and the failure reaches the caller.
  QCoro::Task<> startCall(QString peerUserId, bool video, bool aiOnBehalf = false);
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
  // The ringing offer's caller and video; its system call surface.
  const std::optional<PendingCallOffer>& pendingOffer() const;
  bool hasPendingIncomingOffer() const { return pendingOffer().has_value(); }
  bool nativeSurfaceUpForCurrentRing() const;
  // The chime and the desktop attention stop; the call keeps ringing.
  void silenceIncomingAlert() { m_ringing.stopAlert(); }
  std::optional<QString> incomingCallerLabel() const;
  std::optional<QString> activeCallPeerLabel() const;
  // Whether the call `callId` was answered here (connecting or in call).
  bool callIsAnswered(const QString& callId) const;

  // Joins the ringing invite's room ("Joining group call…"); in call once
  // the first participant is there. A failure ends as "Failed to join group
  // call". Nothing without an invite. Never throws.
  QCoro::Task<> acceptGroupCall(bool video);
  // Drops the group invite ("Group call declined") and tells the inviter;
  // nothing without one.
  QCoro::Task<> declineGroupCall();
  bool hasPendingGroupInvite() const { return m_group && m_group->inviteRinging(); }
  // Opens a room and invites `userIds` (without empty ids, oneself and
  // repeats, in their order); the room's id, or none when a call is on
  // ("You're already on a call.") or the set-up failed ("Group call failed
  // to start"). `roomInfo` travels with the invites.
  QCoro::Task<std::optional<QString>> startGroupCall(QStringList userIds, QVariantMap roomInfo, bool video);
  // The group call starts from a group conversation: its members but the
  // user are invited, the room named after the group.
  QCoro::Task<std::optional<QString>> startCallFromGroup(QStringList memberIds, QString groupName, bool video);
  // Adds `userId` to the live call: the one-to-one call moves into a new
  // room with its peer and `userId` invited; in a group call, an invite.
  // The room's id, or none with a snack bar. A failed move rolls back whole:
  // the room is left and the one-to-one call goes on when its connection
  // still stands, else it ends as "Could not add people to the call".
  QCoro::Task<std::optional<QString>> upgradeToGroup(QString userId, QVariantMap roomInfo);
  // Invites `userId` into the current room (pending for 60 s); nothing
  // without a room, for an empty id or for oneself. Never throws.
  QCoro::Task<> inviteToGroup(QString userId, QVariantMap roomInfo = QVariantMap());
  // Takes `userId` out of the room; an invitee who has not joined is
  // dropped at once, a participant goes when the room says it left.
  QCoro::Task<> removeGroupParticipant(QString userId);
  // Merged into the room information that later invitations carry.
  void setInviterIdentity(const QVariantMap& identity);
  const QVariantMap& inviterIdentity() const { return m_inviterIdentity; }
  // Whether adding `newUserId` to the call with `currentPeerId` makes a
  // group: not for an empty id, oneself or the peer itself.
  static bool shouldEscalateToGroup(const QString& currentPeerId, const QString& newUserId, const QString& ownUserId);
  // The assistant's room of a one-to-one call: a room this side joins while
  // the call stays one-to-one; in a group call, the call's own room. None
  // without a live call with a peer, or when the join fails.
  QCoro::Task<std::optional<QString>> openAssistantRoom();
  // Leaves a room opened for the assistant that it did not take.
  QCoro::Task<> abandonAssistantRoom(QString roomId);
  // Moves the one-to-one call into the assistant's room; false when it
  // cannot ("The call could not add the assistant" when a step failed).
  QCoro::Task<bool> escalateForAssistant(QString roomId);

  // Sends a sticker to the call's peer (or, in a group, to every person in
  // it); an empty sticker sends nothing. Failures are skipped.
  QCoro::Task<> sendReaction(QString sticker, std::optional<QString> toUserId = std::nullopt);
  // "SendReaction" with the peer and the reaction (remote control's sender).
  QCoro::Task<> sendReaction(QString peerUserId, QJsonObject reaction);
  // The last sticker a call's peer sent.
  ValueNotifier<std::optional<CallReaction>>& lastReaction() { return m_lastReaction; }
  // The route the system switched to by itself; none on this platform.
  ValueNotifier<std::optional<AudioRoute>>& audioRoute() { return m_audioRoute; }
  // Silences every remote voice (and the ringback); the new state.
  bool toggleOutputMute();
  QCoro::Task<> setAudioRoute(AudioRoute route);
  QCoro::Task<> toggleSpeaker();
  // Noise suppression, echo cancellation and gain control, all on or off;
  // kept for the calls to come.
  bool voiceIsolation() const { return m_voiceIsolation; }
  QCoro::Task<bool> setVoiceIsolation(bool on);

  // A LAN session for `userId`, with LAN messaging bound to it (CallHubLink).
  QCoro::Task<> enableLanSignaling(QString displayName, QString userId) override;
  QCoro::Task<> disableLanSignaling() override;
  bool hasLanSignaling() const override { return m_hub->lan() != nullptr; }

  // The payloads of the signals, as the call hub and the LAN carry them.
  static QJsonObject buildOutgoingOfferPayload(bool aiOnBehalf, const std::optional<QString>& callId,
                                               const QString& callerAvatarUrl, const QString& callerDeviceId,
                                               const QString& callerName, const QString& sdp, const QString& type,
                                               bool video);
  // Whether a dial target names the product's AI ("Halvix AI", "the
  // assistant", "دستیار"...).
  static bool isHalvixAiCallTarget(const QString& text);
  static constexpr const char* assistantTarget = "halvix-ai";
  // Answers whether the assistant's conversation opened; the voice assistant installs it.
  using AssistantOpener = std::function<QCoro::Task<bool>()>;
  static void setAssistantOpener(AssistantOpener opener);
  // The installed opener; empty until the voice assistant installs one.
  static AssistantOpener assistantOpener();
  // Only 0-9, A-D, "*", "#" and "," (a pause).
  static bool isDtmfText(const QString& tones);
  // Whether an offer that arrives while busy is declined ("busy") rather
  // than ignored (the caller's own resends, the peer of the call).
  static bool shouldBusyDeclineIncomingOffer(const QString& activePeer, const QString& sender,
                                             const std::optional<QString>& incomingCallId, const QString& offerCallId,
                                             const QString& pendingCaller);
  // An offer renegotiates the live call only when the call's peer sent it;
  // a call id of another call from that peer is no renegotiation, and a
  // matching call id from anyone else is not enough.
  static bool incomingOfferIsForActiveCall(const QString& activePeer, const QString& sender,
                                           const std::optional<QString>& activeCallId, const QString& offerCallId);
  static bool callAnsweredForId(const std::optional<QString>& activeCallId, const QString& callId, CallPhase phase);

  // Set by tests (and screens' stand-ins) in place of the call flows; each
  // notifies. The state of the current call (one is made as needed; idle
  // ends a one-to-one call without a ringing offer).
  void setCallState(CallPhase phase, QString peerUserId, bool video = false,
                    std::optional<QString> message = std::nullopt);
  // A ringing offer or group invite; it rings with the incoming alert until
  // it is answered, dropped, or 60 s pass.
  void setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite = false);
  void setPendingGroupInviteDetails(QString inviterId, QVariantMap roomInfo);
  // A group call over `transport`, which is not the manager's own: it is
  // never disposed by it. Null ends the group call.
  void setGroupCall(GroupCallTransport* transport, QStringList participantIds, QStringList pendingInviteeIds = {},
                    QStringList sharingIds = {});
  void setMediaState(CallMediaState media);
  // What the restarts ask of the one-to-one connection: the call's own, or
  // (tests) one put in its place; null puts the call's own back.
  void setPeerLink(CallPeerLink* link) { m_peerLinkOverride = link; }
  CallPeerLink* peerLinkOverride() const { return m_peerLinkOverride; }

  // --- The current call's parts as the screens and tests read them, each
  // empty without a call.
  static constexpr Millis hubRetryDelay = CallHubLink::hubRetryDelay;
  static constexpr Millis hubDropWindow = CallHubLink::hubDropWindow;
  static constexpr Millis connectionTimeout = Call::connectionTimeout;
  static constexpr Millis guardWhileDisconnected = Call::guardWhileDisconnected;
  static constexpr Millis guardWhileFailed = Call::guardWhileFailed;
  static constexpr Millis iceRetryPause = CallIceServers::retryPause;
  static constexpr Millis iceWaitBeforeUse = CallIceServers::waitBeforeUse;
  static constexpr Millis offerResendEvery = Call::offerResendEvery;
  static constexpr int offerResendLimit = Call::offerResendLimit;
  static constexpr int endedCallMemory = CallRinging::endedCallMemory;
  static constexpr Millis ringingTimeout = CallRinging::ringingTimeout;
  static constexpr Millis groupInvitePending = GroupCallRoster::invitePending;

  int durationSeconds() const;
  std::optional<QDateTime> connectedAt() const;
  void registerPeerLabel(const QString& userId, const QString& name) { m_labels.registerLabel(userId, name); }
  std::optional<QString> peerLabelFor(const QString& userId) const { return m_labels.labelFor(userId); }
  QString displayLabelFor(const QString& userId) const { return m_labels.displayLabelFor(userId); }
  static QString friendlyCallerName(const std::optional<QString>& name) {
    return CallPeerLabels::friendlyCallerName(name);
  }
  static QString markAiCallerName(const QString& name) { return CallPeerLabels::markAiCallerName(name); }
  void setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming);
  QString activePeerId() const { return peerUserId(); }
  bool isHubConnected() const { return m_hub->isConnected(); }
  bool isHubConnecting() const { return m_hub->isConnecting(); }
  bool hasHubRetryPending() const { return m_hub->hasRetryPending(); }
  CallSignalRService& signaling() { return m_hub->signaling(); }
  const QSet<QString>& lanUnreachablePeers() const { return m_hub->lanUnreachablePeers(); }
  bool coalesceHubDrop(const QString& error) { return m_hub->coalesceHubDrop(error); }
  static bool isTransientCallHubDrop(const QString& error) { return CallHubLink::isTransientCallHubDrop(error); }
  void setCallHub(HubConnection* hub) { m_hub->setReactionHub(hub); }
  void handleInboundReaction(const QString& senderUserId, const QJsonObject& payload) {
    onReaction(senderUserId, payload);
  }
  LanCallSignaling* lanSignaling() const { return m_hub->lan(); }
  QList<LanCallPeer> lanPeers() const { return m_hub->lanPeers(); }
  LanCallDiscovery* lanPeersStream() const { return m_hub->lanPeersStream(); }

  bool micMuted() const;
  bool cameraOff() const;
  bool onHold() const { return false; }
  static QVariantMap cameraConstraints() { return CallLocalMedia::cameraConstraints(); }
  static QVariantMap mediaConstraints(bool video) { return CallLocalMedia::mediaConstraints(video); }
  QCoro::Task<> ensureLocalStream(bool video);
  void toggleMute();
  QCoro::Task<> toggleCamera();
  QCoro::Task<> switchCamera();
  bool canSendDtmf() const { return m_call && m_call->canSendDtmf(); }
  QCoro::Task<bool> sendDtmf(QString tones);

  const CallMediaState& media() const;
  std::optional<CallMediaStream> localStream() const { return media().localStream; }
  std::optional<CallMediaStream> remoteStream() const { return media().remoteStream; }
  std::optional<CallMediaStream> screenShareStream() const { return media().screenShareStream; }
  std::optional<CallMediaStream> remoteScreenStream() const { return media().remoteScreenStream; }
  bool localVideoOff() const { return media().localVideoOff; }
  bool remoteVideoPaused() const { return media().remoteVideoPaused; }
  bool isScreenSharing() const { return media().isScreenSharing; }
  bool remoteScreenSharing() const { return media().remoteScreenSharing; }
  VideoRenderer* remoteVideoRenderer(const QString& trackId) const;
  VideoRenderer* localVideoRenderer(const QString& trackId) const;
  QList<CallMediaTrack> localVideoTracks() const;
  QList<CallMediaTrack> remoteVideoTracksFor(const std::optional<QString>& participantId) const;
  std::optional<CallMediaStream> pipRemoteBigStream() const;
  std::optional<CallMediaStream> pipRemoteCameraStream() const;
  std::optional<CallMediaStream> pipRemoteScreenStream() const;
  ValueNotifier<bool>& selfViewMain() { return m_selfViewMain; }
  const QHash<QString, MultiCamState>& remoteMultiCamStates() const;
  const QHash<QString, bool>& peerVideoOff() const;
  const QHash<QString, bool>& peerAudioMuted() const;

  static bool incomingStreamIsScreen(bool hasScreenStream, const QString& announcedScreenId, bool cameraHasVideo,
                                     const QString& cameraStreamId, bool newHasVideo, const QString& newStreamId) {
    return CallLink::incomingStreamIsScreen(hasScreenStream, announcedScreenId, cameraHasVideo, cameraStreamId,
                                            newHasVideo, newStreamId);
  }
  bool hasConnectionTimeout() const { return m_call && m_call->hasConnectionTimeout(); }
  bool hasDisconnectGuard() const { return m_call && m_call->hasDisconnectGuard(); }
  WebRtcPeerConnection* peerConnection() const { return m_call ? m_call->link().connection() : nullptr; }
  CallStatsPoller& statsPoller() const;

  static QJsonObject buildRenegotiationOfferPayload(const std::optional<QString>& callId, const QString& sdp,
                                                    const QString& type, bool video) {
    return CallRenegotiation::buildOfferPayload(callId, sdp, type, video);
  }
  IceConfigCache& iceConfig() { return m_ice.cache(); }
  QCoro::Task<> ensureIceConfig(int attempts = 3) { return m_ice.ensure(attempts); }
  QCoro::Task<IceRefreshOutcome> loadIceConfig() { return m_ice.load(); }
  QCoro::Task<> refreshIceBeforeUse() { return m_ice.refreshBeforeUse(); }
  QJsonObject configuration() const { return m_ice.configuration(); }
  void setIceLoader(IceConfigCache::Loader loader) { m_ice.setLoader(std::move(loader)); }
  static int iceRestartBackoffMs(int attempt) { return CallRenegotiation::iceRestartBackoffMs(attempt); }
  void scheduleIceRestart();
  void cancelIceRestartTimer();
  bool hasIceRestartPending() const { return m_call && m_call->renegotiation().hasIceRestartPending(); }
  int iceRestartAttempts() const { return m_call ? m_call->renegotiation().iceRestartAttempts() : 0; }
  bool iceRestartRequested() const { return m_call && m_call->renegotiation().iceRestartRequested(); }

  bool isResendingOffer() const { return m_call && m_call->isResendingOffer(); }
  int offerResends() const { return m_call ? m_call->offerResends() : 0; }
  bool remoteEnded() const;
  std::optional<QString> outgoingCallId() const;
  bool isEndedCallId(const QString& callId) const { return m_ringing.isEnded(callId); }
  const CallRingbackPlayer& ringback() const { return m_ringing.ringback(); }

  bool incomingOfferHasVideo() const { return pendingOffer() && pendingOffer()->hasVideo(); }
  bool incomingUsesNativeUI() const { return false; }
  bool isAlertActive() const { return m_ringing.alertActive(); }
  bool hasRingingTimeout() const { return m_ringing.hasTimeout(); }
  const AcceptLatch& acceptLatch() const;
  std::optional<QString> incomingCallId() const { return m_call ? m_call->incomingCallId() : std::nullopt; }
  const CallChimePlayer& chime() const { return m_ringing.chime(); }

  int participantCount() const { return m_group ? m_group->participantCount() : 1; }
  bool aiAssistantIsOnCall() const;
  bool groupPeerConnected(const QString& userId) const { return m_group && m_group->peerConnected(userId); }
  std::optional<CallMediaStream> groupRemoteStreamFor(const QString& userId) const {
    return m_group ? m_group->remoteStreamFor(userId) : std::nullopt;
  }
  static QStringList computeGroupPendingInvitees(const QStringList& invited, const QStringList& participantIds) {
    return GroupCallRoster::computePendingInvitees(invited, participantIds);
  }
  static QStringList humansOnly(const QStringList& ids) { return GroupCallRoster::humansOnly(ids); }
  static QVariantMap coerceRoomInfo(const QVariant& value) { return GroupCall::coerceRoomInfo(value); }
  static GroupCallTransportKind transportForExistingRoom(const QVariantMap& roomInfo) {
    return GroupCall::transportForExistingRoom(roomInfo);
  }
  static bool isAiGroupParticipant(const QString& userId) { return GroupCallRoster::isAiParticipant(userId); }
  GroupCallTransport* groupTransport() const { return m_group ? m_group->transport() : nullptr; }
  QStringList groupParticipantIds() const { return m_group ? m_group->roster().participants() : QStringList(); }
  QStringList groupPendingInviteeIds() const { return m_group ? m_group->roster().pendingInvitees() : QStringList(); }
  bool groupPeerSharingScreen(const QString& userId) const { return m_group && m_group->roster().isSharing(userId); }
  bool canRemoveParticipant(const QString& userId) const { return m_group && m_group->canRemove(userId); }
  QString groupRoomId() const { return m_group ? m_group->roomId() : QString(); }
  QVariantMap groupRoomInfo() const { return m_group ? m_group->roomInfo() : QVariantMap(); }
  bool startedRoom() const { return m_group && m_group->startedRoom(); }
  QStringList invitedByMe() const { return m_group ? m_group->roster().invitedByMe() : QStringList(); }
  QStringList groupHumanParticipantIds() const { return m_group ? m_group->roster().humans() : QStringList(); }
  QString pendingGroupRoomId() const { return hasPendingGroupInvite() ? m_group->inviteRoomId() : QString(); }
  QString pendingGroupInviter() const { return m_group ? m_group->inviter() : QString(); }
  QVariantMap pendingGroupRoomInfo() const { return m_group ? m_group->inviteRoomInfo() : QVariantMap(); }
  bool pendingGroupInviteIsVideo() const { return m_group && m_group->inviteIsVideo(); }

  bool canShareScreen() const;
  bool screenShareBusy() const;
  static QVariantMap screenShareConstraints(const std::optional<QString>& sourceId) {
    return CallScreenShare::constraints(sourceId);
  }
  QCoro::Task<QList<ScreenCaptureSource>> listScreenSources(QSize thumbnail = QSize(320, 180));
  ScreenSourceEvents* screenSourceEvents() const;
  std::optional<QString> screenSourceId() const;
  QString screenStreamId() const;
  QCoro::Task<> startScreenShare(std::optional<QString> sourceId = std::nullopt);
  QCoro::Task<> stopScreenShare();
  QCoro::Task<> switchScreenSource(QString sourceId);
  QCoro::Task<> toggleScreenShare();
  CallScreenShare& screenShare();
  QCoro::Task<QList<CameraOption>> listCameras();
  MultiCamCapability multiCamCapability() const;
  QCoro::Task<bool> startMultiCamera(QStringList deviceIds);
  QCoro::Task<> stopMultiCamera();
  MultiCamState localMultiCamState() const;
  MultiCamState remoteMultiCamStateFor(const std::optional<QString>& userId) const;
  bool isMultiCameraActive() const { return localMultiCamState().count >= 2; }
  std::optional<CallQualityStats> qualityStats() const;
  void setQualityStats(std::optional<CallQualityStats> stats);
  void setLocalMultiCamLabels(QList<MultiCamLabel> labels);
  void setRemoteMultiCamState(const QString& userId, MultiCamState state);
  bool effectsListenerAttached() const { return static_cast<bool>(m_effectsWatch); }

 Q_SIGNALS:
  // kind: "offer", "answer", "ice", "hangup" or "decline", as the LAN delivered it.
  void lanSignalReceived(const QString& kind, const QString& from, const QJsonObject& payload);
  // A new one-to-one connection was made (null: it went).
  void peerConnectionChanged(WebRtcPeerConnection* connection);

 private:
  friend class Call;
  friend class CallHubLink;
  friend class CallLink;
  friend class CallRenegotiation;
  friend class GroupCall;

  struct CallerIdentity {
    QString avatarUrl;
    QString name;
  };

  // Inbound signals, from the hub or the LAN.
  void onOffer(const QString& from, const QJsonObject& payload);
  void onAnswer(const QString& from, const QJsonObject& payload);
  void onIceCandidate(const QString& from, const QJsonObject& payload);
  void onHangUp(const QString& from, const QJsonObject& payload);
  void onDecline(const QString& from, const QJsonObject& payload);
  void onHandledElsewhere(const QString& from, const QJsonObject& payload);
  void onReaction(const QString& from, const QJsonObject& payload);
  void onGroupInvite(const QString& from, const QJsonObject& payload);
  void onRemovedFromRoom(const QString& from, const QJsonObject& payload);
  void onParticipantJoined(const QString& roomId, const QString& userId);
  void onParticipantLeft(const QString& roomId, const QString& userId);
  QCoro::Task<> onLanPeerUnreachable();
  void onLinksChanged(const QList<NetworkLink>& links);

  // The end of the current one-to-one call; `status` for a set-up that
  // failed (a ringing offer rings on, silently, in a call of its own).
  void finishCall();
  void failCall(const QString& status);
  void finishGroup();
  void ringFor(const QString& caller, bool video);
  void onRingingTimeout();
  void dropRingingForAccountEnd();
  QCoro::Task<> joinGroupFromEscalation(QString inviterId, QString roomId, QVariantMap roomInfo);
  // A group call for the room `roomId` the one-to-one call moves into.
  GroupCall& growIntoRoom(const QString& roomId, const QString& own, QVariantMap roomInfo);
  QString ringingCallerLabel() const;
  bool ringingIsVideo() const;

  void breadcrumb(const QString& message, const QString& level = QStringLiteral("info"), const QVariantMap& data = {});
  QCoro::Task<CallerIdentity> callerIdentity();
  QCoro::Task<QString> resolveSelfUserId();
  const QString& selfUserIdIfKnown() const { return m_selfUserId; }
  // The background effect follows the camera of the call: every call starts
  // without one, and the call's end takes it away.
  void followEffectsForMedia(const CallMediaState& before, const CallMediaState& after);
  void followEffectsForPhase(CallPhase before);
  bool followsCallEffects() const;
  void resetCallBackgroundEffect();
  QCoro::Task<> syncOutgoingCallEffect();

  std::unique_ptr<CallManagerHost> m_host;
  // The session that made this, the account's manager; null for one of its own.
  AccountSession* m_session = nullptr;
  CallIceServers m_ice;
  CallRinging m_ringing;
  CallPeerLabels m_labels;
  std::optional<QString> m_status;
  int m_initializeCount = 0;
  QMetaObject::Connection m_lifecycleWatch;
  QMetaObject::Connection m_linksWatch;
  std::optional<QList<NetworkLink>> m_lastLinks;
  bool m_foreground = true;
  std::optional<CallerIdentity> m_selfIdentity;
  QString m_selfIdentityUserId;
  QString m_selfUserId;
  QVariantMap m_inviterIdentity;
  bool m_voiceIsolation = true;
  ValueNotifier<std::optional<AudioRoute>> m_audioRoute;
  ValueNotifier<std::optional<CallReaction>> m_lastReaction;
  // The console's swap: the local video is the large view.
  ValueNotifier<bool> m_selfViewMain{false};
  quint64 m_reactionSerial = 0;
  CallPeerLink* m_peerLinkOverride = nullptr;
  QMetaObject::Connection m_effectsWatch;
  // The video inputs the last list of cameras found.
  int m_cameraInputs = 0;

  // Last: they reach into the members above.
  std::unique_ptr<CallHubLink> m_hub;
  std::unique_ptr<GroupCall> m_group;
  std::unique_ptr<Call> m_call;
};
