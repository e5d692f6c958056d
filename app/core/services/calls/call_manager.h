#pragma once

// The account's owner of calls. The calls engine comes with its own
// subsystem; this holds what the shell and the app-wide services use (start
// after a sign-in, drop the hub before the signed-in account changes, the
// call's phase, peer and pending offer that the app bar and the app lock
// follow, the call reactions that carry remote control) and the LAN
// signalling session that local-only mode switches on. Until the engine
// comes, inbound LAN call signals are only announced (lanSignalReceived);
// nothing rings.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "core/services/lan/lan_call_discovery.h"
#include "core/services/lan/lan_call_signaling.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class HubConnection;

enum class CallPhase { idle, ringing, calling, connecting, inCall };

struct PendingCallOffer {
  bool video = false;
  bool operator==(const PendingCallOffer&) const = default;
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
  // Asks for the call hub of the signed-in account. The calls engine is not
  // built yet: nothing connects, and `isHubConnected()` stays false.
  void initialize();
  // Starts a call to `peerUserId`. The calls engine is not built yet: this
  // fails with CallUnavailableError, never pretends a call started.
  QCoro::Task<> startCall(QString peerUserId, bool video);
  // Ends a call in progress locally and drops the hub connection.
  void reconnectForAccountSwitch();

  bool isHubConnected() const { return false; }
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
  // Calling, connecting or in call.
  bool isCallLive() const;

  // Set by the calls engine (and tests) as its call moves on. Back to idle
  // tears the call's peer connection down, which ends any remote control.
  void setCallState(CallPhase phase, QString peerUserId, bool video = false);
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

Q_SIGNALS:
  // kind: "offer", "answer", "ice", "hangup" or "decline".
  void lanSignalReceived(const QString& kind, const QString& from, const QJsonObject& payload);

private:
  QCoro::Task<> handleInbound(QString kind, QString from, QJsonObject payload);

  int m_initializeCount = 0;
  QPointer<LanCallSignaling> m_lan;
  CallPhase m_phase = CallPhase::idle;
  QString m_peerUserId;
  bool m_video = false;
  std::optional<PendingCallOffer> m_pendingOffer;
  bool m_pendingGroupInvite = false;
  QPointer<HubConnection> m_callHub;
};
