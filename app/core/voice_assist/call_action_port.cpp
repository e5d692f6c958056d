/*
 * Hands out the process's call port, with an implementation for programs without calls that
 * reports idle and refuses to place or accept one.
 */
#include "core/voice_assist/call_action_port.h"

#include "core/di/layer_port.h"
#include "core/services/session/account_calls.h"
#include "core/voice_assist/app_action_registry.h"

namespace {
// A program without calls: nothing is live and nothing can be placed.
class NoCallActions final : public ActionCallPort {
public:
  CallPhase phase() override { return CallPhase::idle; }
  bool isCallLive() override { return false; }
  bool isVideoCall() override { return false; }
  QCoro::Task<> startCall(QString, bool, bool) override {
    throw ActionStateError(QStringLiteral("calls are not available"));
    // The unreachable co_return makes the body a coroutine, so the exception is stored in the task
    // and rethrown where it is awaited.
    co_return;
  }
  QCoro::Task<> acceptCall(bool) override {
    throw ActionStateError(QStringLiteral("no incoming call to answer"));
    co_return;
  }
  QCoro::Task<> endCall() override { co_return; }
  void expandCall() override {}
};
}  // namespace

ActionCallPort& ActionCallPort::current() { return LayerPort<ActionCallPort>::current<NoCallActions>(); }
