#pragma once

// How the account's calls reach their peers: the call hub (connected for
// the signed-in account, tried again 5 s after a failure or a drop, whose
// momentary drops show "Reconnecting…" at most once in 5 s) and, while
// local-only mode holds one, the LAN session that carries the one-to-one
// signals instead. Group signals always travel over the hub.

#include "core/runtime/clock.h"
#include "core/services/lan/lan_call_discovery.h"
#include "core/services/lan/lan_call_signaling.h"
#include "features/calls/services/call_signalr_service.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class CallManager;
class CallOwner;
class HubConnection;
enum class NetworkLink;

class CallHubLink : public QObject {
public:
  static constexpr Millis hubRetryDelay{5000};
  static constexpr Millis hubDropWindow{5000};
  enum class Signal { offer, answer, hangUp, decline };

  CallHubLink(CallManager& manager, CallOwner& owner);
  ~CallHubLink() override;

  CallSignalRService& signaling() { return *m_signaling; }
  bool isConnected() const { return m_connected; }
  bool isConnecting() const { return m_connecting; }
  bool hasRetryPending() const { return m_retryTimer.isActive(); }
  // Follows the app's lifecycle (whether it is in the foreground) and the
  // network links (a live call restarts its path when a link comes), once.
  void watch();
  bool isForeground() const { return m_foreground; }
  // Lifecycle observers and link subscriptions made (one each at most).
  int lifecycleSubscriptions() const { return m_lifecycleWatch ? 1 : 0; }
  int linkSubscriptions() const { return m_linksWatch ? 1 : 0; }
  // Connects unless connected or connecting; a failure tries again in 5 s.
  QCoro::Task<> connect();
  // The hub goes (handed over for a last word); the next connect starts anew.
  std::unique_ptr<HubConnection> release();
  void cancelRetry() { m_retryTimer.cancel(); }

  // A send on the hub failed. True when it was a momentary drop: a retry is
  // set while the hub is down, and "Reconnecting…" shows at most once in 5 s.
  // Never while LAN signalling is on.
  bool coalesceHubDrop(const QString& error);
  static bool isTransientCallHubDrop(const QString& error);

  // One-to-one signals, over the LAN while it is on.
  QCoro::Task<> send(Signal signal, QString peer, QJsonObject payload);
  // Sent without anyone waiting for it: a failure is the far side's guards' to handle.
  void sendUnawaited(Signal signal, const QString& peer, const QJsonObject& payload, const QString& site);
  void sendIceCandidate(const QString& peer, const QJsonObject& payload);
  // Once to each of `recipients` on the hub's reaction channel, best effort.
  QCoro::Task<> broadcast(QStringList recipients, QJsonObject payload);
  // The call hub that reactions travel on; none: the account's own.
  void setReactionHub(HubConnection* hub) { m_reactionHub = hub; }
  // "SendReaction" with the peer and the reaction (remote control's sender).
  QCoro::Task<> sendReaction(QString peerUserId, QJsonObject reaction);

  // A LAN session for `userId`, with LAN messaging bound to it; nothing when
  // one is held. A failing connect throws and leaves nothing held or bound.
  QCoro::Task<> enableLan(QString displayName, QString userId);
  // Unbinds LAN messaging, then disposes the session.
  QCoro::Task<> disableLan();
  LanCallSignaling* lan() const { return m_lan; }
  QList<LanCallPeer> lanPeers() const;
  LanCallDiscovery* lanPeersStream() const;
  // The peers a LAN signal could not reach, since the call began.
  const QSet<QString>& lanUnreachablePeers() const { return m_lanUnreachable; }
  void forgetUnreachablePeers() { m_lanUnreachable.clear(); }

private:
  CallHubHandlers handlers();
  LanSignalingHandlers lanHandlers();
  void onState(bool connected);
  void onLinksChanged(const QList<NetworkLink>& links);
  void scheduleRetry();
  QCoro::Task<> sendIceCandidateTask(QString peer, QJsonObject payload);

  CallManager& m_manager;
  CallOwner& m_owner;
  CallSignalRService* m_signaling;
  bool m_connected = false;
  bool m_connecting = false;
  ClockTimer m_retryTimer;
  std::optional<qint64> m_lastDropAt;
  QPointer<LanCallSignaling> m_lan;
  QSet<QString> m_lanUnreachable;
  QPointer<HubConnection> m_reactionHub;
  QMetaObject::Connection m_lifecycleWatch;
  QMetaObject::Connection m_linksWatch;
  std::optional<QList<NetworkLink>> m_lastLinks;
  bool m_foreground = true;
};
