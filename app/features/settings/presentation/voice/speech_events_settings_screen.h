#pragma once

// "Conversational speech": the one app-wide setting of how the assistant's
// speech is made to sound human (style, amount, which cues, their limits,
// audible breaths), each change shown and saved at once, and a sample
// spoken through the real speech path.

#include "core/voice_assist/tts/speech_events/speech_event_config.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <set>

class HalvixSlider;
class QLabel;
class QVBoxLayout;

class SpeechEventsSettingsScreen final : public QWidget {
  Q_OBJECT
public:
  // `engines` builds the sample's engines (buildTtsEngine when unset);
  // `platformLanguage` gives the computer's language tag (the system
  // locale's when unset).
  explicit SpeechEventsSettingsScreen(VoiceTtsService::EngineFactory engines = {},
                                      std::function<QString()> platformLanguage = {}, QWidget* parent = nullptr);
  ~SpeechEventsSettingsScreen() override;

  bool loading() const { return m_loading; }
  const SpeechEventConfig& config() const { return m_config; }
  const QString& testLanguage() const { return m_testLanguage; }
  // The word-list languages and the test language, sorted.
  QStringList languages() const;
  QString sampleText() const;

  void update(const SpeechEventConfig& config);
  void toggleEvent(SpeechEvent event, bool on);
  void setTestLanguage(const QString& language);
  QCoro::Task<bool> test();

private:
  QCoro::Task<> load();
  void render();
  QWidget* styleCard();
  QWidget* eventsCard();
  QWidget* limitsCard();
  QWidget* audibleCard();
  QWidget* testCard();
  QWidget* stepper(const QString& label, int value, int min, int max, const QString& name,
                   std::function<void(int)> onChanged);
  QString eventLabel(SpeechEvent event) const;
  QString styleBlurb(SpeechStyle style) const;
  void showAmount(int percent);

  std::unique_ptr<VoiceTtsService> m_service;
  std::function<QString()> m_platformLanguage;
  SpeechEventConfig m_config;
  bool m_loading = true;
  QString m_testLanguage;
  QString m_sample;
  std::set<int> m_openGroups;
  QVBoxLayout* m_column = nullptr;
  QLabel* m_amountCaption = nullptr;
};
