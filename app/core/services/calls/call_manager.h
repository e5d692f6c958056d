#pragma once

// The process-wide owner of calls. The calls engine comes with its own
// subsystem; this holds what the shell calls and shows (start after a
// sign-in, drop the hub before the signed-in account changes, the phase and
// pending offer the app bar's call status follows) and the LAN signalling
// session that local-only mode switches on. Until the engine comes, inbound
// LAN call signals are only announced (lanSignalReceived); nothing rings.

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

enum class CallPhase { idle, calling, connecting, inCall };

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
  static CallManager& instance();
  // Connects the call hub for the signed-in account; repeated calls are harmless.
  void initialize();
  // Starts a call to `peerUserId`. The calls engine is not built yet: this
  // fails with CallUnavailableError, never pretends a call started.
  QCoro::Task<> startCall(QString peerUserId, bool video);
  // Ends a call in progress locally and drops the hub connection.
  void reconnectForAccountSwitch();

  bool isInitialized() const { return m_initialized; }
  int initializeCount() const { return m_initializeCount; }
  CallPhase phase() const { return m_phase; }
  // Whether the call of the current phase carries video.
  bool isVideoCall() const { return m_video; }
  const std::optional<PendingCallOffer>& pendingOffer() const { return m_pendingOffer; }
  // Told on every change of phase or offer.
  ChangeNotifier& changes() { return *this; }

  // The engine (and tests) report what happens.
  void setPhase(CallPhase phase, bool video = false);
  void setPendingOffer(std::optional<PendingCallOffer> offer);

  void resetForTests();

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
  CallManager() = default;
  QCoro::Task<> handleInbound(QString kind, QString from, QJsonObject payload);

  bool m_initialized = false;
  int m_initializeCount = 0;
  QPointer<LanCallSignaling> m_lan;
  CallPhase m_phase = CallPhase::idle;
  bool m_video = false;
  std::optional<PendingCallOffer> m_pendingOffer;
};
