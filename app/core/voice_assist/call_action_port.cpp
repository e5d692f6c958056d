#include "core/voice_assist/call_action_port.h"

#include "core/runtime/service_owner.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "core/voice_assist/app_action_registry.h"

#include <QPointer>

ActionCallPort& ActionCallPort::current() { return AppRoot::current().port<ActionCallPort, CallManagerActionPort>(); }

CallPhase CallManagerActionPort::phase() { return CallManager::instance().phase(); }

bool CallManagerActionPort::isCallLive() { return CallManager::instance().isCallLive(); }

bool CallManagerActionPort::isVideoCall() { return CallManager::instance().isVideoCall(); }

QCoro::Task<> CallManagerActionPort::startCall(QString userId, bool video, bool aiOnBehalf) {
  co_await CallManager::instance().startCall(userId, video, aiOnBehalf);
}

// Without a ringing offer there is nothing to answer. The call manager says
// nothing when it did not take the call (a permission refused, the session
// gone, the offer withdrawn meanwhile), so whether it did is read from its
// phase afterwards.
QCoro::Task<> CallManagerActionPort::acceptCall(bool video) {
  QPointer<CallManager> calls(&CallManager::instance());
  if (!calls->hasPendingIncomingOffer()) throw ActionStateError(QStringLiteral("no incoming call to answer"));
  co_await calls->acceptCall(video);
  if (!calls || !calls->isCallLive()) throw ActionStateError(QStringLiteral("the call was not answered"));
}

QCoro::Task<> CallManagerActionPort::endCall() { co_await CallManager::instance().endCall(); }

void CallManagerActionPort::expandCall() { CallPushBridge::expandCall(); }
