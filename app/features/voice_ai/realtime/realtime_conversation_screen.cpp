/*
 * Keeps one process-wide opener and routes conversation requests to it. A request that finds the
 * slot empty ends at once with the fallback outcome.
 */
#include "features/voice_ai/realtime/realtime_conversation_screen.h"

#include "features/voice_ai/voice_ai_process_state.h"

#include <QPointer>
#include <QWidget>

#include <utility>

struct RealtimeScreenSlot {
  RealtimeConversationScreen::Opener opener;
};

namespace {

RealtimeScreenSlot& slot() { return VoiceAiProcessState::instance().realtimeScreen.get(); }

}  // namespace

void RealtimeConversationScreen::setOpener(Opener opener) { slot().opener = std::move(opener); }

bool RealtimeConversationScreen::isAvailable() { return static_cast<bool>(slot().opener); }

QCoro::Task<RealtimeOutcome> RealtimeConversationScreen::show(QWidget* context, RealtimeConversationRequest request) {
  // A copy, so that replacing or clearing the slot while the conversation runs does not destroy
  // the callable being awaited.
  const Opener opener = slot().opener;
  if (!opener) co_return RealtimeOutcome::unavailable();
  QPointer<QWidget> on = context;
  RealtimeOutcome outcome = co_await opener(on.data(), std::move(request));
  co_return outcome;
}
