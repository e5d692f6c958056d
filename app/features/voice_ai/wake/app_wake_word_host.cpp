/*
 * Ties wake events and announcements to one way of opening a conversation. start() hands
 * openConversation() to AgentSpeaker and connects the listener's signal to onWake(), which opens a
 * conversation with an empty brief and afterwards resumes the listener. openConversation() uses
 * the installed screen opener, or showConversation() when there is none. An empty brief text marks
 * a wake throughout, and that decides what happens when realtime voice falls back.
 */
#include "features/voice_ai/wake/app_wake_word_host.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "features/voice_ai/ai_call_entry.h"
#include "features/voice_ai/presentation/screens/voice_pages.h"
#include "features/voice_ai/realtime/realtime_conversation_screen.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "features/voice_ai/voice_ai_process_state.h"
#include "features/voice_ai/wake/agent_speaker.h"
#include "features/voice_ai/wake/wake_speech_stt.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <stdexcept>

struct WakeWordHostState {
  std::unique_ptr<AppWakeWordListener> listener;
  AppWakeWordHost::ScreenOpener screen;
  AppWakeWordHost::SpeechFactory speech;
  bool opening = false;
};

namespace {

WakeWordHostState& host() { return VoiceAiProcessState::instance().wakeWordHost.get(); }

QCoro::Task<> showConversation(OpeningBrief brief) {
  // The window can be destroyed while the conversation is shown, so it is held weakly and tested
  // again before the voice chat opens on it.
  QPointer<QWidget> context = VoicePages::navigatorWindow();
  if (!context) co_return;
  RealtimeConversationRequest request;
  request.brief = brief;
  const RealtimeOutcome outcome = co_await RealtimeConversationScreen::show(context.data(), std::move(request));
  if (!outcome.fallback || !context) co_return;
  // An announcement is said by the agent speaker's own voice instead.
  if (!brief.text.isEmpty()) throw std::runtime_error("realtime voice is not available for the announcement");
  co_await AiCallEntry::openVoiceChat(context.data());
}

}  // namespace

bool AppWakeWordHost::isStarted() { return host().listener != nullptr; }
AppWakeWordListener* AppWakeWordHost::listener() { return host().listener.get(); }
void AppWakeWordHost::setScreenOpener(ScreenOpener opener) { host().screen = std::move(opener); }
void AppWakeWordHost::setSpeechFactory(SpeechFactory factory) { host().speech = std::move(factory); }
bool AppWakeWordHost::isWakeConversationOpen() { return host().opening; }

QCoro::Task<> AppWakeWordHost::start() {
  WakeWordHostState& state = host();
  // The listener doubles as the started flag. It is stored before the first suspension, so a
  // second start() during the wait returns here.
  if (state.listener) co_return;
  AgentSpeaker::setConversationOpener([](OpeningBrief brief) { return openConversation(std::move(brief)); });
  state.listener = std::make_unique<AppWakeWordListener>(state.speech ? state.speech() : createWakeSpeech());
  AppWakeWordListener* listener = state.listener.get();
  QObject::connect(listener, &AppWakeWordListener::wakes, listener,
                   [](const WakeWordMatch&) { fireAndForget(onWake(), QStringLiteral("wake.open")); });
  co_await listener->start();
}

QCoro::Task<> AppWakeWordHost::onWake() {
  // A wake during an open wake conversation is dropped, not queued.
  if (host().opening) co_return;
  host().opening = true;
  // C++ forbids co_await inside a catch handler, so the failure is kept, the listener resumed, and
  // the exception rethrown last. Without this a failed screen would leave the flag set and block
  // later wakes.
  std::exception_ptr failure;
  try {
    co_await openConversation(OpeningBrief());
  } catch (...) {
    failure = std::current_exception();
  }
  // The app root may have gone during the conversation, and the host state with it.
  if (!AppRoot::currentOrNull()) co_return;
  host().opening = false;
  if (AppWakeWordListener* l = host().listener.get()) co_await l->resume();
  if (failure) std::rethrow_exception(failure);
}

// Announcements enter here directly, without onWake(), so they do not set the opening flag.
QCoro::Task<> AppWakeWordHost::openConversation(OpeningBrief brief) {
  if (!AgentSpeaker::isNavigatorUp()) co_return;
  const ScreenOpener screen = host().screen;
  brief.text = brief.text.trimmed();
  if (screen)
    co_await screen(std::move(brief));
  else
    co_await showConversation(std::move(brief));
}
