#include "core/services/calls/call_manager.h"

CallManager& CallManager::instance() {
  static CallManager manager;
  return manager;
}

void CallManager::initialize() {
  m_initialized = true;
  ++m_initializeCount;
}

void CallManager::reconnectForAccountSwitch() {
  m_initialized = false;
  // A call being placed, connecting or in progress ends with the hub.
  setPendingOffer(std::nullopt);
  setPhase(CallPhase::idle);
}

void CallManager::setPhase(CallPhase phase, bool video) {
  if (phase == CallPhase::idle) video = false;
  if (phase == m_phase && video == m_video) return;
  m_phase = phase;
  m_video = video;
  m_changes.notifyListeners();
}

void CallManager::setPendingOffer(std::optional<PendingCallOffer> offer) {
  if (offer == m_pendingOffer) return;
  m_pendingOffer = offer;
  m_changes.notifyListeners();
}

void CallManager::resetForTests() {
  m_initialized = false;
  m_initializeCount = 0;
  m_phase = CallPhase::idle;
  m_video = false;
  m_pendingOffer.reset();
}
