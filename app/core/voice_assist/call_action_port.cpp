#include "core/voice_assist/call_action_port.h"

#include "core/runtime/service_owner.h"
#include "core/services/calls/call_manager.h"
#include "core/services/calls/call_push_bridge.h"

ActionCallPort& ActionCallPort::current() { return AppRoot::current().port<ActionCallPort, CallManagerActionPort>(); }

CallPhase CallManagerActionPort::phase() { return CallManager::instance().phase(); }

bool CallManagerActionPort::isCallLive() { return CallManager::instance().isCallLive(); }

bool CallManagerActionPort::isVideoCall() { return CallManager::instance().isVideoCall(); }

QCoro::Task<> CallManagerActionPort::startCall(QString userId, bool video, bool aiOnBehalf) {
  co_await CallManager::instance().startCall(userId, video, aiOnBehalf);
}

// Without a ringing offer there is nothing to answer: that is no answer.
QCoro::Task<> CallManagerActionPort::acceptCall(bool video) {
  if (!CallManager::instance().hasPendingIncomingOffer()) throw CallUnavailableError();
  co_await CallManager::instance().acceptCall(video);
}

QCoro::Task<> CallManagerActionPort::endCall() { co_await CallManager::instance().endCall(); }

void CallManagerActionPort::expandCall() { CallPushBridge::expandCall(); }
