#pragma once

// The process-wide owner of calls. The calls engine comes with its own
// subsystem; this holds what the shell calls and shows: start after a
// sign-in, drop the hub before the signed-in account changes, and the phase
// and pending offer that the app bar's call status follows.

#include "core/runtime/value_notifier.h"

#include <optional>

enum class CallPhase { idle, calling, connecting, inCall };

struct PendingCallOffer {
  bool video = false;
  bool operator==(const PendingCallOffer&) const = default;
};

class CallManager {
public:
  static CallManager& instance();
  // Connects the call hub for the signed-in account; repeated calls are harmless.
  void initialize();
  // Ends a call in progress locally and drops the hub connection.
  void reconnectForAccountSwitch();

  bool isInitialized() const { return m_initialized; }
  int initializeCount() const { return m_initializeCount; }

  CallPhase phase() const { return m_phase; }
  // Whether the call of the current phase carries video.
  bool isVideoCall() const { return m_video; }
  const std::optional<PendingCallOffer>& pendingOffer() const { return m_pendingOffer; }
  // Told on every change of phase or offer.
  ChangeNotifier& changes() { return m_changes; }

  // The engine (and tests) report what happens.
  void setPhase(CallPhase phase, bool video = false);
  void setPendingOffer(std::optional<PendingCallOffer> offer);

  void resetForTests();

private:
  bool m_initialized = false;
  int m_initializeCount = 0;
  CallPhase m_phase = CallPhase::idle;
  bool m_video = false;
  std::optional<PendingCallOffer> m_pendingOffer;
  ChangeNotifier m_changes;
};
