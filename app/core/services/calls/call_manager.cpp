#include "core/services/calls/call_manager.h"

CallManager& CallManager::instance() {
  static CallManager manager;
  return manager;
}

void CallManager::initialize() {
  m_initialized = true;
  ++m_initializeCount;
}

void CallManager::reconnectForAccountSwitch() { m_initialized = false; }

QCoro::Task<> CallManager::startCall(QString, bool) {
  throw CallUnavailableError();
  co_return;
}
