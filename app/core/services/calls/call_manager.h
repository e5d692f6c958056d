#pragma once

// The process-wide owner of calls. The calls engine comes with its own
// subsystem; this holds what the shell and the app-wide services use: start
// after a sign-in, drop the hub before the signed-in account changes, the
// call's phase and peer, and the call reactions that carry remote control.

#include "core/runtime/value_notifier.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class HubConnection;

enum class CallPhase { idle, ringing, calling, connecting, inCall };

class CallManager {
public:
  static CallManager& instance();
  // Connects the call hub for the signed-in account; repeated calls are harmless.
  void initialize();
  // Ends a call in progress locally and drops the hub connection.
  void reconnectForAccountSwitch();

  bool isInitialized() const { return m_initialized; }
  int initializeCount() const { return m_initializeCount; }

  // Notifies on every change of the call state below.
  ChangeNotifier& changes() { return *m_changes; }
  CallPhase phase() const { return m_phase; }
  // The other participant of the one-to-one call; empty without one.
  const QString& peerUserId() const { return m_peerUserId; }
  bool hasPendingIncomingOffer() const { return m_pendingOffer; }
  bool hasPendingGroupInvite() const { return m_pendingGroupInvite; }
  // Calling, connecting or in call.
  bool isCallLive() const;

  // Set by the calls engine as its call moves on. Back to idle tears the
  // call's peer connection down, which ends any remote control.
  void setCallState(CallPhase phase, QString peerUserId);
  void setPendingIncoming(bool offer, bool groupInvite);

  // The call hub that reactions travel on; none: sending fails.
  void setCallHub(HubConnection* hub);
  // "SendReaction" with the peer and the reaction.
  QCoro::Task<> sendReaction(QString peerUserId, QJsonObject reaction);
  // A reaction the call hub delivered from `senderUserId`; remote-control
  // reactions go to the remote-control service while the call is live.
  void handleReaction(const QString& senderUserId, const QJsonObject& reaction);

  void resetForTests();

private:
  CallManager();

  bool m_initialized = false;
  int m_initializeCount = 0;
  ChangeNotifier* m_changes = nullptr;
  CallPhase m_phase = CallPhase::idle;
  QString m_peerUserId;
  bool m_pendingOffer = false;
  bool m_pendingGroupInvite = false;
  QPointer<HubConnection> m_callHub;
};
