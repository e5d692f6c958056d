#pragma once

// Try the system voices: a text, one of the voices, a rate and a pitch, and
// a button that speaks it or stops. The catalogue entry chosen only labels
// the page; every voice is the system's.

#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "features/local_ai/presentation/use_cases/use_case_page_frame.h"

#include <QList>
#include <QMap>

#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace localai {

class HalvixSliderRow;

class TtsPage : public UseCasePageFrame {
  Q_OBJECT
public:
  using Voice = QMap<QString, QString>;
  static constexpr double minRate = 0.1, maxRate = 1.0, defaultRate = 0.5;
  static constexpr double minPitch = 0.5, maxPitch = 2.0, defaultPitch = 1.0;

  // `synthesizer` stands in for the system's voice (tests).
  explicit TtsPage(QWidget* parent = nullptr, std::unique_ptr<SystemSpeechHandle> synthesizer = {});
  ~TtsPage() override;

  QCoro::Task<> activate(ModelEntry entry) override;
  QCoro::Task<> speak();
  QCoro::Task<> stop();

  // The voice list's maps as texts, sorted by name (plain comparison).
  static QList<Voice> voicesFrom(const QVariant& list);
  // "{name} — {locale}" as the picker shows a voice.
  static QString voiceLabel(const Voice& voice, const QString& noName);

  bool isReady() const { return m_ready; }
  bool isSpeaking() const { return m_speaking; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<Voice>& voices() const { return m_voices; }
  std::optional<Voice> selectedVoice() const;
  void selectVoice(int index);
  double rate() const { return m_rate; }
  double pitch() const { return m_pitch; }
  // Clamped into their ranges, as the sliders do.
  void setRate(double rate);
  void setPitch(double pitch);
  void setText(const QString& text);

protected:
  std::optional<ModelEntry> barModel() const override { return m_active; }
  bool isActive() const override { return m_ready; }
  QWidget* createActiveView() override;
  void refreshActiveView() override;
  void missingPick(const QString& id) override;

private:
  void onSpeech(SystemSpeechEvent event, const QString& message);

  std::unique_ptr<SystemSpeechHandle> m_synth;
  std::optional<ModelEntry> m_active;
  bool m_ready = false;
  bool m_speaking = false;
  std::optional<QString> m_error;
  double m_rate = defaultRate;
  double m_pitch = defaultPitch;
  QList<Voice> m_voices;
  int m_selected = -1;
  QPlainTextEdit* m_text = nullptr;
  QLabel* m_errorBox = nullptr;
  QWidget* m_voiceRow = nullptr;
  QComboBox* m_voicePicker = nullptr;
  QWidget* m_rateRow = nullptr;
  QWidget* m_pitchRow = nullptr;
  QWidget* m_buttonSlot = nullptr;
};

}  // namespace localai
