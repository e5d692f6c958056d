#include "features/voice_ai/ai_call_entry.h"

#include "features/voice_ai/presentation/screens/voice_chat_overlay.h"

#include "features/voice_ai/voice_errors.h"

#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/message_service.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QPointer>

#include <exception>

namespace {

struct CallEntryState {
  AiCallEntry::RealtimeOpener realtime;
  AiCallEntry::OverlayOpener overlay;
  std::function<QWidget*()> context;
  bool open = false;
};

CallEntryState& entry() { return AppRoot::current().value<struct AiCallEntryTag, CallEntryState>(); }

QWidget* currentContext() {
  const auto& provider = entry().context;
  return provider ? provider() : QApplication::activeWindow();
}


}  // namespace

AiCallState aiCallStateFromWire(const QString& wire) {
  if (wire == QLatin1String("ringing")) return AiCallState::ringing;
  if (wire == QLatin1String("ai_speaking")) return AiCallState::aiSpeaking;
  if (wire == QLatin1String("callee_speaking")) return AiCallState::calleeSpeaking;
  if (wire == QLatin1String("wrapping_up")) return AiCallState::wrappingUp;
  return AiCallState::ended;
}

void AiCallEntry::setRealtimeOpener(RealtimeOpener opener) { entry().realtime = std::move(opener); }
void AiCallEntry::setOverlayOpener(OverlayOpener opener) { entry().overlay = std::move(opener); }
void AiCallEntry::setContextProvider(std::function<QWidget*()> provider) { entry().context = std::move(provider); }
bool AiCallEntry::isCallOpen() { return entry().open; }

QCoro::Task<bool> openHalvixAiCall() {
  QPointer<QWidget> context = currentContext();
  if (!context) co_return false;
  if (entry().open) {
    MessageService::show(AppLocalizations::of(context).commCallAiAssistantAlreadyOpen());
    co_return true;
  }
  entry().open = true;
  RealtimeCallOutcome outcome;
  outcome.fallBack = true;
  if (const AiCallEntry::RealtimeOpener realtime = entry().realtime) {
    std::exception_ptr failure;
    try {
      QWidget* on = context.data();
      outcome = co_await realtime(on);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      AppErrors::report(VoiceErrors::textOf(failure), QStringLiteral("aiCall.open"));
      if (AppRoot::currentOrNull()) entry().open = false;
      co_return false;
    }
  }
  if (!AppRoot::currentOrNull()) co_return true;
  // The flag covers the realtime page only: a fallback chat does not block a new call.
  entry().open = false;
  if (!context) co_return true;
  if (outcome.outOfCredit) {
    MessageService::show(AppLocalizations::of(context).aiOutOfCredit());
  } else if (outcome.fallBack) {
    std::exception_ptr failure;
    try {
      QWidget* on = context.data();
      const AiCallEntry::OverlayOpener overlay = entry().overlay;
      if (overlay)
        co_await overlay(on);
      else
        co_await VoiceChatOverlay::open(on);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      AppErrors::report(VoiceErrors::textOf(failure), QStringLiteral("aiCall.fallbackOverlay"));
      if (context) MessageService::show(AppLocalizations::of(context).commCallAiAssistantUnavailable());
    }
  }
  co_return true;
}
