#pragma once

// Placing a call and ending one: the offer and its resends, the peer's
// answer, and the teardown every call ends with.
//
// One part of the account's call manager (call_manager.h): the screens and
// tests reach it through the manager.

#include "features/calls/services/call_ice.h"

class CallOutgoing : public CallIce {
public:
  using CallIce::CallIce;

  static constexpr Millis offerResendEvery{3000};
  static constexpr int offerResendLimit = 30;
  static constexpr int endedCallMemory = 256;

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
  // The payloads of the signals, as the call hub and the LAN carry them.
  static QJsonObject buildOutgoingOfferPayload(bool aiOnBehalf, const std::optional<QString>& callId,
                                               const QString& callerAvatarUrl, const QString& callerDeviceId,
                                               const QString& callerName, const QString& sdp, const QString& type,
                                               bool video);
  // Whether a dial target names the product's AI ("Halvix AI", "the
  // assistant", "دستیار"...).
  static bool isHalvixAiCallTarget(const QString& text);
  bool isResendingOffer() const { return m_offerResendTimer.isActive(); }
  // Times the offer went out again since the call started.
  int offerResends() const { return m_offerResends; }
  bool remoteEnded() const { return m_remoteEnded; }
  const std::optional<QString>& outgoingCallId() const { return m_outgoingCallId; }
  bool isEndedCallId(const QString& callId) const { return m_endedCallIdSet.contains(callId); }
  const CallRingbackPlayer& ringback() const { return m_ringback; }

protected:
  // The parts below reach this one's steps through manager(), and so do the helpers.
  friend class CallState;
  friend class CallSignalling;
  friend class CallMedia;
  friend class CallStreams;
  friend class CallConnection;
  friend class CallIce;
  friend class CallScreenShare;
  friend class CallExtraCameras;

  void startOfferResend();
  void stopOfferResend();
  QCoro::Task<CallerIdentity> callerIdentity();
  void handleInboundAnswer(const QString& from, const QJsonObject& payload);
  QCoro::Task<> applyInboundAnswer(QString from, QString sdp, QString type);
  void commonTeardown();
  void handleSetupFailure(const QString& status);
  void rememberEndedCall(const std::optional<QString>& callId);
  std::optional<QString> activeCallId() const;
};
