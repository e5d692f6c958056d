/*
 * Maps each engine family to an object that can listen and to the entry that describes it in the
 * settings. Both functions cover the same five kinds but do not depend on each other:
 * buildEngine() checks no availability, which is left to the engine's prepare(), while
 * describeAllEngines() builds no engine.
 */
#include "features/voice_ai/speech/stt_engine_resolver.h"

#include "core/design_system/halvix_texts.h"
#include "features/voice_ai/speech/backend_cloud_stt_engine.h"
#include "features/voice_ai/speech/whisper_cli_stt_engine.h"
#include "l10n/keys/cloud.h"
#include "l10n/keys/stt.h"

std::unique_ptr<SttEngine> buildEngine(SttEngineKind kind) {
  // There is no default case, so a compiler that warns about unhandled enum values can point here
  // when a kind is added. The whisper case leaves the switch and gets an engine that only answers
  // with its reason.
  switch (kind) {
    case SttEngineKind::system:
    case SttEngineKind::windowsUwp: return createSystemSttEngine();
    case SttEngineKind::whisperCli: return std::make_unique<WhisperCliSttEngine>();
    case SttEngineKind::backendCloud: return std::make_unique<BackendCloudSttEngine>();
    case SttEngineKind::whisper: break;
  }
  return createUnavailableSttEngine(kind);
}

std::vector<SttEngineDescriptor> describeAllEngines() {
  const AppLocalizations& t = HalvixTexts::current();
  // Read once, so the cloud entry's availability and its reason agree: signed in gives true and no
  // reason, signed out gives false and the sign-in text.
  const bool signedIn = BackendCloudSttEngine::signedIn();
  std::vector<SttEngineDescriptor> all;
  // This computer's system recogniser is PocketSphinx, with its US English model.
  all.push_back({SttEngineKind::system, t.text(tx::sttFamilySystemTitle), t.text(tx::sttFamilySystemDescriptionDesktop), true,
                 std::nullopt, t.text(tx::sttFamilySystemLanguagesDesktop), true});
  all.push_back({SttEngineKind::whisper, t.text(tx::sttFamilyWhisperTitle), t.text(tx::sttFamilyWhisperDescription), false,
                 t.text(tx::sttWhisperRemoved), t.text(tx::sttFamilyAnyLanguage), false});
  all.push_back({SttEngineKind::whisperCli, t.text(tx::sttFamilyWhisperCliTitle), t.text(tx::sttFamilyWhisperCliDescription), true,
                 std::nullopt, t.text(tx::sttFamilyAnyLanguage), true});
  all.push_back({SttEngineKind::backendCloud, t.text(tx::sttFamilyCloudTitle), t.text(tx::sttFamilyCloudDescription), signedIn,
                 signedIn ? std::nullopt : std::optional<QString>(t.text(tx::cloudSttSignIn)), t.text(tx::sttFamilyAnyLanguage), true});
  all.push_back({SttEngineKind::windowsUwp, t.text(tx::sttFamilyUwpTitle), t.text(tx::sttFamilyUwpDescription), false,
                 t.text(tx::sttFamilyUwpNotWired), std::nullopt, false});
  return all;
}
