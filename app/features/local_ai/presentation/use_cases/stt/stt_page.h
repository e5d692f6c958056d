#pragma once

// Dictation with the chosen speech-to-text engine: a round button starts
// and stops listening, partial results show live and final results add up
// to a transcript, one per line. Choosing an entry makes its engine the
// application's preferred one.

#include "features/local_ai/presentation/use_cases/use_case_page_frame.h"
#include "features/voice_ai/speech/voice_stt_service.h"

#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace localai {

class SttPage : public UseCasePageFrame {
  Q_OBJECT
public:
  static constexpr Millis notAvailableSnack{10000};

  // `engines` stands in for the standard engines (tests).
  explicit SttPage(QWidget* parent = nullptr, VoiceSttService::EngineFactory engines = {});
  ~SttPage() override;

  QCoro::Task<> activate(ModelEntry entry) override;
  // The microphone button: starts listening, or stops it.
  QCoro::Task<> toggleListen();
  // The title bar's action: both texts emptied.
  void clear();

  static SttEngineKind engineKindForEntry(const ModelEntry& entry);

  bool isReady() const { return m_ready; }
  bool isListening() const { return m_listening; }
  bool isTranscribing() const { return m_transcribing; }
  const QString& finalText() const { return m_finalText; }
  const QString& partialText() const { return m_partialText; }
  const std::optional<QString>& error() const { return m_error; }
  VoiceSttService& service() { return *m_service; }

protected:
  std::optional<ModelEntry> barModel() const override { return m_active; }
  bool isActive() const override { return m_ready; }
  QWidget* createActiveView() override;
  void refreshActiveView() override;
  void missingPick(const QString& id) override;

private:
  void changed();

  std::unique_ptr<VoiceSttService> m_service;
  std::optional<ModelEntry> m_active;
  bool m_ready = false;
  bool m_listening = false;
  bool m_transcribing = false;
  QString m_finalText;
  QString m_partialText;
  std::optional<QString> m_error;
  QToolButton* m_clear = nullptr;
  QLabel* m_errorBox = nullptr;
  QLabel* m_text = nullptr;
  QLabel* m_partial = nullptr;
  QVBoxLayout* m_copyRow = nullptr;
  QToolButton* m_mic = nullptr;
  QLabel* m_status = nullptr;
};

}  // namespace localai
