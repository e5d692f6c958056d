#pragma once

// A call that rings here: the offer, the alert and its timeout, answering
// and declining, an offer withdrawn or handled on another device, and the
// missed call it leaves.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_outgoing.h"

class CallIncoming : public CallOutgoing {
public:
  using CallOutgoing::CallOutgoing;

  static constexpr Millis ringingTimeout{60000};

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
  bool isAlertActive() const { return m_alertActive; }
  bool hasRingingTimeout() const { return m_pendingOfferTimer.isActive(); }
  const AcceptLatch& acceptLatch() const { return m_acceptLatch; }
  const std::optional<QString>& incomingCallId() const { return m_incomingCallId; }
  const CallChimePlayer& chime() const { return m_chime; }
  const std::optional<PendingCallOffer>& pendingOffer() const { return m_pendingOffer; }
  bool hasPendingIncomingOffer() const { return m_pendingOffer.has_value(); }
  // A ringing offer or group invite; it rings with the incoming alert until
  // it is answered, dropped, or 60 s pass.
  void setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite = false);

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallSignalling;
  friend class CallMedia;
  friend class CallStreams;
  friend class CallConnection;
  friend class CallIce;
  friend class CallOutgoing;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  void startIncomingAlert();
  void stopIncomingAlert();
  void dropRingingForAccountEnd();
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
};
