#pragma once

// Transcribe a short recording with an on-device model that takes audio:
// a record tile, the elapsed time against the one-minute limit, the
// instruction sent with the audio and the transcription. This build has no
// language-model engine, so a chosen model never loads; the tile has no
// action and the recorder is never started. A loaded model stays in use
// until the next one has loaded.

#include "core/runtime/clock.h"
#include "features/local_ai/presentation/use_cases/language_model_page.h"

#include <memory>

class QPlainTextEdit;
class QVBoxLayout;
class VoiceRecorderService;

namespace localai {

class AudioScribePage : public LanguageModelPage {
  Q_OBJECT
public:
  static constexpr Millis maxRecording{60000};

  // `opener` stands in for the model manager's open (tests).
  explicit AudioScribePage(QWidget* parent = nullptr, LocalChatController::Opener opener = {});
  ~AudioScribePage() override;

  // "mm:ss / mm:ss", whole seconds.
  static QString elapsedText(Millis elapsed, Millis max);
  bool isRecording() const { return m_recording; }
  const VoiceRecorderService& recorder() const { return *m_recorder; }

protected:
  QWidget* createActiveView() override;
  void refreshActiveView() override;
  QList<QWidget*> topBanners() override;

private:
  std::unique_ptr<VoiceRecorderService> m_recorder;
  bool m_recording = false;
  Millis m_elapsed{0};
  QPlainTextEdit* m_prompt = nullptr;
  QVBoxLayout* m_transcription = nullptr;
};

}  // namespace localai
