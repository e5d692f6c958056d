#pragma once

// What the call hub and the LAN deliver for one-to-one calls, taken to the
// current call or the ringing: an offer (a renegotiation of the live call,
// a stale or repeated one, busy, or one that rings), an answer, candidates
// (those that come before their offer wait for it), a hang-up or a decline,
// a call handled on another device, the live call's state messages and
// stickers, and a LAN peer that cannot be reached.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CallManager;
class CallOwner;

class CallInbound {
public:
  CallInbound(CallManager& manager, CallOwner& owner) : m_manager(manager), m_owner(owner) {}

  // Whether an offer that arrives while busy is declined ("busy") rather
  // than ignored (the caller's own resends, the peer of the call).
  static bool shouldBusyDecline(const QString& activePeer, const QString& sender,
                                const std::optional<QString>& incomingCallId, const QString& offerCallId,
                                const QString& pendingCaller);
  // An offer renegotiates the live call only when the call's peer sent it;
  // a call id of another call from that peer is no renegotiation, and a
  // matching call id from anyone else is not enough.
  static bool isForActiveCall(const QString& activePeer, const QString& sender,
                              const std::optional<QString>& activeCallId, const QString& offerCallId);

  void onOffer(const QString& from, const QJsonObject& payload);
  void onAnswer(const QString& from, const QJsonObject& payload);
  void onIceCandidate(const QString& from, const QJsonObject& payload);
  void onHangUp(const QString& from, const QJsonObject& payload);
  void onDecline(const QString& from, const QJsonObject& payload);
  void onHandledElsewhere(const QString& from, const QJsonObject& payload);
  // Only the call's people are heard, and only during a live call.
  void onReaction(const QString& from, const QJsonObject& payload);
  // With the hub up the call moves there on a fresh path; without it the
  // call is over.
  QCoro::Task<> onLanPeerUnreachable();

private:
  CallManager& m_manager;
  CallOwner& m_owner;
};
