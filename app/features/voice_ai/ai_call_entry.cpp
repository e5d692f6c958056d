/*
 * Runs one AI call at a time over a window and turns its outcome into a notice, a fallback chat or
 * nothing. openHalvixAiCall finds the window, marks the call open, awaits the realtime page and
 * clears the mark before it looks at the outcome. The window can close during a wait, so it is
 * held by a weak pointer and tested before it is used again.
 */
#include "features/voice_ai/ai_call_entry.h"

#include "features/voice_ai/presentation/screens/voice_chat_overlay.h"
#include "features/voice_ai/presentation/screens/voice_pages.h"
#include "features/voice_ai/realtime/realtime_conversation_screen.h"

#include "features/voice_ai/voice_ai_process_state.h"
#include "features/voice_ai/voice_errors.h"

#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/comm.h"

#include <QPointer>

#include <exception>

struct CallEntryState {
  AiCallEntry::OverlayOpener overlay;
  std::function<QWidget*()> context;
  bool open = false;
};

namespace {

CallEntryState& entry() { return VoiceAiProcessState::instance().callEntry.get(); }

// A notice for the user, not an error of the app.
MessageOptions told() {
  MessageOptions options;
  options.report = false;
  return options;
}

QWidget* currentContext() {
  const auto& provider = entry().context;
  // An installed provider has the last word: if it returns null, the navigator's window is not
  // tried and openHalvixAiCall answers false.
  return provider ? provider() : VoicePages::navigatorWindow();
}

}  // namespace

void AiCallEntry::setOverlayOpener(OverlayOpener opener) { entry().overlay = std::move(opener); }
void AiCallEntry::setContextProvider(std::function<QWidget*()> provider) { entry().context = std::move(provider); }
bool AiCallEntry::isCallOpen() { return entry().open; }

QCoro::Task<> AiCallEntry::openVoiceChat(QWidget* context) {
  // The copy keeps the opener alive while it runs, even if setOverlayOpener replaces the stored
  // one during the wait.
  const OverlayOpener overlay = entry().overlay;
  if (overlay)
    co_await overlay(context);
  else
    (void)co_await VoiceChatOverlay::open(context);
}

QCoro::Task<bool> openHalvixAiCall() {
  QPointer<QWidget> context = currentContext();
  if (!context) co_return false;
  if (entry().open) {
    MessageService::show(AppLocalizations::of(context).text(tx::commCallAiAssistantAlreadyOpen), told());
    co_return true;
  }
  // Set before the first co_await, so a second request made while the page opens finds it true and
  // only shows the notice.
  entry().open = true;
  RealtimeOutcome outcome;
  std::exception_ptr failure;
  try {
    RealtimeConversationRequest request;
    request.asCall = true;
    QWidget* on = context.data();
    outcome = co_await RealtimeConversationScreen::show(on, std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    AppErrors::report(VoiceErrors::textOf(failure), QStringLiteral("aiCall.open"));
    // The app root can be gone after the wait; the flag is touched only while there is one.
    if (AppRoot::currentOrNull()) entry().open = false;
    co_return false;
  }
  if (!AppRoot::currentOrNull()) co_return true;
  // The flag covers the realtime page only: a fallback chat does not block a new call.
  entry().open = false;
  if (!context) co_return true;
  // Lack of credit is tested first: an outcome with both flags set shows the notice and opens no
  // fallback chat.
  if (outcome.outOfCredit) {
    MessageService::show(AppLocalizations::of(context).text(tx::aiOutOfCredit), told());
  } else if (outcome.fallback) {
    std::exception_ptr overlayFailure;
    try {
      QWidget* on = context.data();
      co_await AiCallEntry::openVoiceChat(on);
    } catch (...) {
      overlayFailure = std::current_exception();
    }
    if (overlayFailure) {
      AppErrors::report(VoiceErrors::textOf(overlayFailure), QStringLiteral("aiCall.fallbackOverlay"));
      if (context) MessageService::show(AppLocalizations::of(context).text(tx::commCallAiAssistantUnavailable), told());
    }
  }
  co_return true;
}
