/*
 * Reads one stored boolean into flags kept by the voice assist process state and answers later
 * questions from there. load() and warmUp() share readOnce(), which goes to the preference store
 * only while the loaded flag is unset. allowed() and isLoaded() look at the flags alone, so a
 * caller that needs the stored value must have run one of the first two beforehand.
 */
#include "core/voice_assist/ai_chat_navigation_pref.h"

#include "core/design_system/halvix_texts.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/voice_assist_process_state.h"
#include "l10n/keys/ai.h"

#include <exception>

struct NavigationPrefState {
  bool allowed = false;
  bool loaded = false;
};

namespace {

NavigationPrefState& state() { return VoiceAssistProcessState::instance().aiChatNavigation.get(); }

// The store is in memory once open, so the first read ends at once and
// every caller sees the same value.
bool readOnce() {
  NavigationPrefState& now = state();
  if (now.loaded) return now.allowed;
  bool value = false;
  try {
    value = Preferences::instance().getBool(QString::fromLatin1(AiChatNavigationPref::preferenceKey)).value_or(false);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai.navigationPref"));
    value = false;
  }
  now.allowed = value;
  // Set after a caught failure too, so an unreadable preference stays false instead of being read
  // again.
  now.loaded = true;
  return value;
}

}  // namespace

QCoro::Task<bool> AiChatNavigationPref::load() { co_return readOnce(); }

void AiChatNavigationPref::warmUp() { (void)readOnce(); }

bool AiChatNavigationPref::allowed() { return state().allowed; }

bool AiChatNavigationPref::isLoaded() { return state().loaded; }

bool AiChatNavigationPref::isNavigationAction(const QString& action) {
  return action == u"navigate" || action == u"support_navigate" || action == u"switch_tab" || action == u"go_back";
}

QString AiChatNavigationPref::blockedMessage() { return HalvixTexts::current().text(tx::aiChatNavBlockedMessage); }
