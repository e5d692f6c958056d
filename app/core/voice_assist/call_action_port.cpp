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

QCoro::Task<> CallManagerActionPort::acceptCall(bool) {
  throw CallUnavailableError();
  co_return;
}

QCoro::Task<> CallManagerActionPort::endCall() {
  throw CallUnavailableError();
  co_return;
}

void CallManagerActionPort::expandCall() { CallPushBridge::expandCall(); }
