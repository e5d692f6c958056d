#pragma once

// The call manager's line to the other side: the call hub and its retry,
// the LAN path of local-only mode, the signals it sends, and the small
// in-call messages (ringing, camera and microphone state, stickers, remote
// control) it sends and hears.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_state.h"

class CallSignalling : public CallState, public LanSignalingSwitch {
public:
  using CallState::CallState;

  static constexpr Millis hubRetryDelay{5000};
  static constexpr Millis hubDropWindow{5000};

  bool isHubConnected() const { return m_hubConnected; }
  bool isHubConnecting() const { return m_hubConnecting; }
  bool hasHubRetryPending() const { return m_hubRetryTimer.isActive(); }
  CallSignalRService& signaling() { return *m_signaling; }
  bool isForeground() const { return m_foreground; }
  const QSet<QString>& lanUnreachablePeers() const { return m_lanUnreachablePeers; }
  // Lifecycle observers and link subscriptions this manager made (one each at most).
  int lifecycleSubscriptions() const { return m_lifecycleWatch ? 1 : 0; }
  int linkSubscriptions() const { return m_linksWatch ? 1 : 0; }
  // A send on the hub failed. True when it was a momentary drop: a retry is
  // set while the hub is down, and "Reconnecting…" shows at most once in 5 s.
  // Never while LAN signalling is on.
  bool coalesceHubDrop(const QString& error);
  static bool isTransientCallHubDrop(const QString& error);
  // How often the hub was asked for in this account's session.
  int initializeCount() const { return m_initializeCount; }
  // The last sticker the call's peer sent.
  ValueNotifier<std::optional<CallReaction>>& lastReaction() { return m_lastReaction; }
  // Sends a sticker to the call's peer (or, in a group, to every person in
  // it); an empty sticker sends nothing. Failures are skipped.
  QCoro::Task<> sendReaction(QString sticker, std::optional<QString> toUserId = std::nullopt);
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

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  QCoro::Task<> connectHub();
  void onHubState(bool connected);
  void scheduleHubRetry();
  CallHubHandlers hubHandlers();
  void onLinksChanged(const QList<NetworkLink>& links);
  QCoro::Task<> sendSignal(Signal signal, QString peer, QJsonObject payload);
  // Sent without anyone waiting for it; a failure is the far side's guards' to handle.
  void sendSignalUnawaited(Signal signal, const QString& peer, const QJsonObject& payload, const QString& what);
  void sendIceCandidate(const QString& peer, const QJsonObject& payload);
  QCoro::Task<> sendIceCandidateTask(QString peer, QJsonObject payload);
  QCoro::Task<> handleLanPeerUnreachable();
  LanSignalingHandlers lanHandlers();
  // in-call messages
  QCoro::Task<QString> resolveSelfUserId();
  QStringList messageRecipients() const;
  QCoro::Task<> broadcast(QJsonObject payload);
  QCoro::Task<> broadcastVideoPausedState(bool videoPaused);
  bool isCallParticipant(const QString& userId) const;
};
