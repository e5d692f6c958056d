/*
 * Opens a conversation screen on a wake or an announcement, with its state held by the current app
 * root. start() registers openConversation() with AgentSpeaker and connects the listener to
 * onWake(), which lets one wake conversation run at a time and resumes the listener when it ends.
 * There is no built-in screen: until setScreenOpener() has been called, nothing opens.
 */
#include "features/voice_ai/wake/wake_word_conversation_host.h"

#include "features/voice_ai/wake/app_wake_word_listener.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"

#include <QObject>

#include <exception>
#include <memory>

namespace {

struct HostState {
  std::unique_ptr<AppWakeWordListener> listener;
  WakeWordConversationHost::ScreenOpener screen;
  bool opening = false;
};

HostState& host() { return AppRoot::current().value<struct WakeWordHostTag, HostState>(); }

}  // namespace

bool WakeWordConversationHost::isStarted() { return host().listener != nullptr; }
AppWakeWordListener* WakeWordConversationHost::listener() { return host().listener.get(); }
void WakeWordConversationHost::setScreenOpener(ScreenOpener opener) { host().screen = std::move(opener); }
bool WakeWordConversationHost::isWakeConversationOpen() { return host().opening; }

QCoro::Task<> WakeWordConversationHost::start() {
  HostState& state = host();
  // The stored listener marks the host as started, so repeated calls do not connect the signal
  // twice.
  if (state.listener) co_return;
  AgentSpeaker::setConversationOpener([](OpeningBrief brief) { return openConversation(std::move(brief)); });
  state.listener = std::make_unique<AppWakeWordListener>();
  AppWakeWordListener* listener = state.listener.get();
  QObject::connect(listener, &AppWakeWordListener::wakes, listener,
                   [] { fireAndForget(onWake(), QStringLiteral("wake.open")); });
  co_await listener->start();
}

QCoro::Task<> WakeWordConversationHost::onWake() {
  if (host().opening) co_return;
  host().opening = true;
  std::exception_ptr failure;
  try {
    co_await openConversation(OpeningBrief{});
  } catch (...) {
    // Held until the flag is cleared and the listener resumed, since co_await is not allowed in a
    // catch handler.
    failure = std::current_exception();
  }
  AppRoot* root = AppRoot::currentOrNull();
  // host() needs a current app root, which may have gone while the screen was open.
  if (!root) co_return;
  host().opening = false;
  if (AppWakeWordListener* l = host().listener.get()) co_await l->resume();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> WakeWordConversationHost::openConversation(OpeningBrief brief) {
  if (!AgentSpeaker::isNavigatorUp()) co_return;
  // A copy that outlives a setScreenOpener() call made while the screen is open.
  const ScreenOpener screen = host().screen;
  if (!screen) co_return;
  brief.text = brief.text.trimmed();
  co_await screen(std::move(brief));
}
