/*
 * Delivers an announcement by one of two routes: the installed conversation opener while a
 * navigator is up, else a speech service built on first use. The hooks and that service sit in one
 * state object reached through VoiceAiProcessState, so a setter affects the calls that come after
 * it. An opener that throws is reported and speech is tried next; when speech throws as well, the
 * result is false.
 */
#include "features/voice_ai/wake/agent_speaker.h"

#include "core/observability/app_errors.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include "core/voice_assist/wake/wake_word_mute.h"
#include "core/shared/navigation/app_navigator.h"
#include "features/voice_ai/voice_ai_process_state.h"


#include <exception>

struct AgentSpeakerState {
  AgentSpeaker::ConversationOpener opener;
  std::function<bool()> navigatorReady;
  std::function<std::unique_ptr<VoiceTtsService>()> ttsFactory;
  std::unique_ptr<VoiceTtsService> tts;
};

namespace {

AgentSpeakerState& state() { return VoiceAiProcessState::instance().agentSpeaker.get(); }

// Builds the speech service on first use and keeps it for later announcements.
VoiceTtsService& voice() {
  AgentSpeakerState& s = state();
  if (!s.tts) s.tts = s.ttsFactory ? s.ttsFactory() : std::make_unique<VoiceTtsService>();
  return *s.tts;
}

}  // namespace

void AgentSpeaker::setConversationOpener(ConversationOpener opener) { state().opener = std::move(opener); }
bool AgentSpeaker::isNavigatorUp() {
  const auto& ready = state().navigatorReady;
  return ready ? ready() : AppNavigator::key() != nullptr;
}

bool AgentSpeaker::hasConversationOpener() { return static_cast<bool>(state().opener); }
void AgentSpeaker::setNavigatorReady(std::function<bool()> ready) { state().navigatorReady = std::move(ready); }
void AgentSpeaker::setTtsFactory(std::function<std::unique_ptr<VoiceTtsService>()> factory) {
  AgentSpeakerState& s = state();
  s.ttsFactory = std::move(factory);
  // Drops the service already built, so that the next voice() call goes to the new factory.
  s.tts.reset();
}

QCoro::Task<bool> AgentSpeaker::announce(OpeningBrief brief) {
  brief.text = brief.text.trimmed();
  if (brief.text.isEmpty()) co_return false;
  if (co_await WakeWordMute::load()) co_return false;
  brief.endAfterFirstReply = false;
  // A copy, because the setter may replace the stored opener while this conversation is still
  // suspended.
  const ConversationOpener opener = state().opener;
  if (opener && isNavigatorUp()) {
    bool opened = false;
    try {
      co_await opener(brief);
      opened = true;
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("agent_speaker.announce"));
    }
    // An opener that returns normally counts as delivered; speaking here too would say the message
    // twice.
    if (opened) co_return true;
  }
  bool spoken = false;
  try {
    const QString text = brief.text;
    spoken = co_await voice().speakFor(text);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("agent_speaker.announce"));
  }
  co_return spoken;
}
