#include "features/voice_ai/realtime/realtime_conversation_screen.h"

#include "core/runtime/service_owner.h"

#include <QPointer>
#include <QWidget>

#include <utility>

namespace {

struct RealtimeScreenSlot {
  RealtimeConversationScreen::Opener opener;
};

// Process-wide: the shell's way to open the realtime screen, set once at start.
RealtimeScreenSlot& slot() { return AppRoot::current().value<struct RealtimeScreenTag, RealtimeScreenSlot>(); }

}  // namespace

void RealtimeConversationScreen::setOpener(Opener opener) { slot().opener = std::move(opener); }

bool RealtimeConversationScreen::isAvailable() { return static_cast<bool>(slot().opener); }

QCoro::Task<RealtimeOutcome> RealtimeConversationScreen::show(QWidget* context, RealtimeConversationRequest request) {
  const Opener opener = slot().opener;
  if (!opener) co_return RealtimeOutcome::unavailable();
  QPointer<QWidget> on = context;
  RealtimeOutcome outcome = co_await opener(on.data(), std::move(request));
  co_return outcome;
}
