#include "features/voice_ai/speech/stt_engine_resolver.h"

#include "core/design_system/halvix_texts.h"
#include "features/voice_ai/speech/backend_cloud_stt_engine.h"
#include "features/voice_ai/speech/whisper_cli_stt_engine.h"

std::unique_ptr<SttEngine> buildEngine(SttEngineKind kind) {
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
  const bool signedIn = BackendCloudSttEngine::signedIn();
  std::vector<SttEngineDescriptor> all;
  all.push_back({SttEngineKind::system, t.sttFamilySystemTitle(), t.sttFamilySystemDescription(), true, std::nullopt,
                 t.sttFamilySystemLanguages(), true});
  all.push_back({SttEngineKind::whisper, t.sttFamilyWhisperTitle(), t.sttFamilyWhisperDescription(), false,
                 t.sttWhisperRemoved(), t.sttFamilyAnyLanguage(), false});
  all.push_back({SttEngineKind::whisperCli, t.sttFamilyWhisperCliTitle(), t.sttFamilyWhisperCliDescription(), true,
                 std::nullopt, t.sttFamilyAnyLanguage(), true});
  all.push_back({SttEngineKind::backendCloud, t.sttFamilyCloudTitle(), t.sttFamilyCloudDescription(), signedIn,
                 signedIn ? std::nullopt : std::optional<QString>(t.cloudSttSignIn()), t.sttFamilyAnyLanguage(), true});
  all.push_back({SttEngineKind::windowsUwp, t.sttFamilyUwpTitle(), t.sttFamilyUwpDescription(), false,
                 t.sttFamilyUwpNotWired(), std::nullopt, false});
  return all;
}
