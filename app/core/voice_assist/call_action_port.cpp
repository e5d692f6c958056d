#include "core/voice_assist/call_action_port.h"

#include "core/runtime/service_owner.h"
#include "core/services/calls/call_manager.h"
#include "core/services/calls/call_push_bridge.h"

ActionCallPort& ActionCallPort::current() { return AppRoot::current().port<ActionCallPort, CallManagerActionPort>(); }

CallPhase CallManagerActionPort::phase() { return CallManager::instance().phase(); }

bool CallManagerActionPort::isCallLive() { return CallManager::instance().isCallLive(); }

bool CallManagerActionPort::isVideoCall() { return CallManager::instance().isVideoCall(); }

QCoro::Task<> CallManagerActionPort::startCall(QString userId, bool video, bool) {
  co_await CallManager::instance().startCall(userId, video);
}

// Answering is not in this build's call manager yet: it refuses a ringing
// offer and passes over a missing one, which would read here as answered.
QCoro::Task<> CallManagerActionPort::acceptCall(bool) {
  throw CallUnavailableError();
  co_return;
}

QCoro::Task<> CallManagerActionPort::endCall() { co_await CallManager::instance().endCall(); }

void CallManagerActionPort::expandCall() { CallPushBridge::expandCall(); }
