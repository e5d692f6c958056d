/*
 * Ties the names of five voice settings screens to functions that create them, so that navigation
 * can open a page knowing only its name. The registration must run before the first of these names
 * is opened. Each call makes a new page without a parent, which then belongs to the caller.
 */
#include "features/settings/presentation/voice/voice_settings_routes.h"

#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "features/settings/presentation/voice/speech_events_settings_screen.h"
#include "features/settings/presentation/voice/stt_engine_detail_screen.h"
#include "features/settings/presentation/voice/tts_voice_picker_screen.h"
#include "features/settings/presentation/voice/voice_engine_priority_screen.h"
#include "features/settings/presentation/voice/voice_talk_priority_screen.h"

void voice_settings_routes::registerScreens() {
  AppRoutes::setScreenBuilder(QStringLiteral("VoiceTalkPriorityScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new VoiceTalkPriorityScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("VoiceEnginePriorityScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new VoiceEnginePriorityScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("SttEngineDetailScreen"), [](const RouteTarget& target, Route& r) -> QWidget* {
    // The route's arguments count only when the target has no input at all.
    const QString name = target.input.value_or(r.arguments()).toString();
    // A missing or unknown engine name opens the page of the system engine instead of failing.
    return new SttEngineDetailScreen(sttEngineKindFromName(name).value_or(SttEngineKind::system));
  });
  AppRoutes::setScreenBuilder(QStringLiteral("TtsVoicePickerScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new TtsVoicePickerScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("SpeechEventsSettingsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SpeechEventsSettingsScreen; });
}
