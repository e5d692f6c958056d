#pragma once

// The account's one owner of calls: the current call, a one-to-one `Call`
// or a `GroupCall`, each made when it is placed, starts ringing or is
// joined and destroyed when it ends, and what outlives a call: the call hub
// and the LAN path (CallHubLink), the ICE servers, the ringing and what it
// remembers (CallRinging), the names of the calls' people, who this side
// is, the status line the screens show and the signals they listen to.
// Nothing else makes or destroys a call: the calls and the parts reach the
// manager through its public functions and the interfaces of
// call_owner.h, which it implements privately and hands to them.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "features/calls/services/call.h"
#include "features/calls/services/call_ai_target.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_background_follow.h"
#include "features/calls/services/call_controls.h"
#include "features/calls/services/call_current.h"
#include "features/calls/services/call_devices.h"
#include "features/calls/services/call_extra_cameras.h"
#include "features/calls/services/call_hub_link.h"
#include "features/calls/services/call_ice_servers.h"
#include "features/calls/services/call_inbound.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_local_media.h"
#include "features/calls/services/call_manager_host.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_models.h"
#include "features/calls/services/call_multicam.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_peer_labels.h"
#include "features/calls/services/call_peer_link.h"
#include "features/calls/services/call_quality_labels.h"
#include "features/calls/services/call_reactions.h"
#include "features/calls/services/call_renegotiation.h"
#include "features/calls/services/call_ringing.h"
#include "features/calls/services/call_screen_share.h"
#include "features/calls/services/call_self.h"
#include "features/calls/services/call_stats_poller.h"
#include "features/calls/services/call_values.h"
#include "features/calls/services/group_call.h"
#include "features/calls/services/group_call_roster.h"
#include "features/calls/services/group_call_transport.h"
#include "features/calls/services/group_calls.h"
#include "features/calls/services/screen_capture_source.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class HubConnection;
class VideoRenderer;
class WebRtcPeerConnection;

class CallManager : public ChangeNotifier, public LanSignalingSwitch, private CallOwner {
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
  // How often the hub was asked for in this account's session.
  int initializeCount() const { return m_initializeCount; }
  // Before the signed-in account changes: a live call ends with a hang-up
  // on the old hub, a ringing offer is dropped for good (its alert and
  // timeout stop, it never rings again), the hub goes and the ICE servers
  // are forgotten. The next initialize() starts anew.
  void reconnectForAccountSwitch();
  CallManagerHost& host() { return *m_host; }
  // The session that made this, the account's manager; null for one of its own.
  AccountSession* session() const { return m_session; }
  // Notifies on every change of the calls' state.
  ChangeNotifier& changes() { return *this; }

  // What outlives a call.
  CallHubLink& hub() const { return *m_hub; }
  CallIceServers& ice() { return m_ice; }
  CallRinging& ringing() { return m_ringing; }
  const CallRinging& ringing() const { return m_ringing; }
  CallPeerLabels& labels() { return m_labels; }
  const CallPeerLabels& labels() const { return m_labels; }
  GroupCalls& groups() { return m_groups; }
  // What the hub and the LAN deliver for one-to-one calls.
  CallInbound& inbound() { return m_inbound; }

  // The current one-to-one call and group call; null without one.
  Call* call() const { return m_call.get(); }
  GroupCall* groupCall() const { return m_group.get(); }
  // What the screens read and do of the current call, one-to-one or group
  // alike: the group call's while there is one; null without a call.
  CallControls* controls() const;
  // The current call's phase (the group call's while there is one); idle without a call.
  CallPhase phase() const;
  bool isCallLive() const { return callPhaseIsLive(phase()); }
  bool isVideoCall() const;
  // The one-to-one call's peer; empty without one.
  QString peerUserId() const;
  // The current call's streams; empty without a call.
  const CallMediaState& media() const;
  // The engine's renderer of one of the current call's video tracks, the
  // peers' or the user's own; null for none.
  VideoRenderer* trackRenderer(const QString& trackId) const;
  // The line the call screens show; none when there is nothing to say. It
  // stays after a call ends.
  const std::optional<QString>& status() const { return m_status; }
  QString statusMessage() const { return m_status.value_or(QString()); }

  // Calls `peerUserId`: the offer goes out and rings there while this side
  // hears the ringback. A target that names the product's AI (AiCallTarget)
  // opens its voice conversation instead, with a notice when that fails. A
  // failed set-up ends as "Call failed to start" and the failure reaches the caller.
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
  // The ringing offer, and whether an offer or a group invite rings.
  const std::optional<PendingCallOffer>& pendingOffer() const;
  bool hasPendingIncomingOffer() const { return pendingOffer().has_value(); }
  bool hasPendingGroupInvite() const;
  std::optional<QString> incomingCallerLabel() const;
  std::optional<QString> activeCallPeerLabel() const;
  // Whether the call `callId` was answered here (connecting or in call).
  bool callIsAnswered(const QString& callId) const;

  // The stickers of the call, and the devices the user chose.
  CallReactions& reactions() { return m_reactions; }
  CallDevices& devices() { return m_devices; }
  const CallDevices& devices() const { return m_devices; }
  const CallBackgroundFollow& background() const { return m_background; }

  // A LAN session for `userId`, with LAN messaging bound to it (CallHubLink).
  QCoro::Task<> enableLanSignaling(QString displayName, QString userId) override;
  QCoro::Task<> disableLanSignaling() override;
  bool hasLanSignaling() const override { return m_hub->lan() != nullptr; }

  // Set by tests (and screens' stand-ins) in place of the call flows; each
  // notifies. The state of the current call (one is made as needed; idle
  // ends a one-to-one call without a ringing offer), a ringing offer or
  // group invite (it rings with the incoming alert until it is answered,
  // dropped, or 60 s pass), and the current call's streams.
  void setCallState(CallPhase phase, QString peerUserId, bool video = false,
                    std::optional<QString> message = std::nullopt);
  void setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite = false);
  void setMediaState(CallMediaState media);
  // What the restarts ask of the one-to-one connection: the call's own, or
  // (tests) one put in its place; null puts the call's own back.
  void setPeerLink(CallPeerLink* link) { m_peerLinkOverride = link; }
  // The call ids of the current one-to-one call (one is made as needed),
  // its quality figures and a peer's cameras.
  void setCallIds(std::optional<QString> outgoing, std::optional<QString> incoming);
  void setQualityStats(std::optional<CallQualityStats> stats);
  void setRemoteMultiCamState(const QString& userId, MultiCamState state);

  // How long the parts wait, as the tests name them.
  static constexpr Millis hubRetryDelay = CallHubLink::hubRetryDelay;
  static constexpr Millis hubDropWindow = CallHubLink::hubDropWindow;
  static constexpr Millis connectionTimeout = CallLink::connectionTimeout;
  static constexpr Millis iceRetryPause = CallIceServers::retryPause;
  static constexpr Millis iceWaitBeforeUse = CallIceServers::waitBeforeUse;
  static constexpr Millis offerResendEvery = Call::offerResendEvery;
  static constexpr int offerResendLimit = Call::offerResendLimit;
  static constexpr int endedCallMemory = CallRinging::endedCallMemory;
  static constexpr Millis ringingTimeout = CallRinging::ringingTimeout;
  static constexpr Millis groupInvitePending = GroupCallRoster::invitePending;
  static constexpr const char* assistantTarget = AiCallTarget::id;
  using AssistantOpener = AiCallTarget::Opener;

Q_SIGNALS:
  // kind: "offer", "answer", "ice", "hangup" or "decline", as the LAN delivered it.
  void lanSignalReceived(const QString& kind, const QString& from, const QJsonObject& payload);
  // A new one-to-one connection was made (null: it went).
  void peerConnectionChanged(WebRtcPeerConnection* connection);

private:
  // What the calls and the parts ask of their owner (call_owner.h).
  void callEnded(std::optional<QString> status, bool graceful, bool remote) override;
  void callFailed(const QString& status) override;
  void setStatus(std::optional<QString> status) override { m_status = std::move(status); }
  void setStatusNotifying(const QString& status) override;
  void callMediaChanged(const CallMediaState& before, const CallMediaState& after) override;
  void breadcrumb(const QString& message, const QString& level = QStringLiteral("info"),
                  const QVariantMap& data = {}) override;
  CallSelf& self() override { return m_self; }
  CallPeerLink* peerLinkOverride() const override { return m_peerLinkOverride; }
  Call& openCall(CallPhase phase, QString peerUserId, bool video) override;
  Call& openRingingCall(std::optional<PendingCallOffer> offer) override;
  GroupCall& openGroupCall(CallPhase phase, bool video) override;
  void moveCallIntoRoom(GroupCall& room) override;
  void finishCall() override;
  void finishGroupCall() override;
  CallBackgroundFollow& backgroundFollow() override { return m_background; }

  std::unique_ptr<CallManagerHost> m_host;
  // The session that made this, the account's manager; null for one of its own.
  AccountSession* m_session = nullptr;
  CallIceServers m_ice;
  CallRinging m_ringing;
  CallPeerLabels m_labels;
  CallSelf m_self;
  CallInbound m_inbound{*this, *this};
  GroupCalls m_groups{*this, *this};
  CallBackgroundFollow m_background{*this};
  std::optional<QString> m_status;
  int m_initializeCount = 0;
  CallDevices m_devices{*this, *m_host};
  CallReactions m_reactions{*this, *this};
  CallPeerLink* m_peerLinkOverride = nullptr;

  // Last: they reach into the members above.
  std::unique_ptr<CallHubLink> m_hub;
  std::unique_ptr<GroupCall> m_group;
  std::unique_ptr<Call> m_call;
};
HALVIX_ACCOUNT_SERVICE(CallManager)
