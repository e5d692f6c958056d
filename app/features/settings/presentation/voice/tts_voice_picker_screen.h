#pragma once

// "Text to speech": per language, the order of voices the assistant speaks
// with (the first is the primary, the rest are fallbacks), the installed
// neural voices and the computer's system voices to choose and hear, a
// test of the set-up and of every engine, the download of more voices and
// the way to the speech events settings.

#include "core/voice_assist/tts/voice_tts_service.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class HalvixReorderableList;
class HalvixSwitch;
class HalvixTextField;
class QScrollArea;
class QVBoxLayout;
struct TtsVoiceRowLook;

class TtsVoicePickerScreen final : public QWidget {
  Q_OBJECT
public:
  // `engines` builds the service's engines (buildTtsEngine when unset).
  explicit TtsVoicePickerScreen(VoiceTtsService::EngineFactory engines = {}, QWidget* parent = nullptr);
  ~TtsVoicePickerScreen() override;

  bool loading() const { return m_loading; }
  const QStringList& languages() const { return m_languages; }
  const QString& language() const { return m_language; }
  const QList<TtsChainEntry>& chain() const { return m_chain; }
  bool hasCustomChain() const { return m_hasCustomChain; }
  const QList<TtsVoice>& neuralVoices() const { return m_neuralVoices; }
  const QList<TtsVoice>& systemVoices() const { return m_systemVoices; }
  bool showAllSystemVoices() const { return m_showAllSystem; }
  HalvixReorderableList* chainList() const { return m_chainList; }
  VoiceTtsService& service() { return *m_service; }

  QCoro::Task<> load();
  void setLanguage(const QString& language);
  void choose(const TtsVoice& voice, TtsEngineKind kind);
  void chooseSystemDefault();
  QCoro::Task<bool> testVoice(TtsVoice voice, TtsEngineKind kind);
  // `newIndex` is the entry's position after the move.
  void reorderChain(int oldIndex, int newIndex);
  void removeChainEntry(const TtsChainEntry& entry);
  void resetChain();
  QCoro::Task<bool> testCurrentSetup();
  QCoro::Task<> testAllEngines();
  void setShowAllSystemVoices(bool on);
  // Opens or closes the neural and system voice cards.
  void setVoiceCardsOpen(bool neural, bool system);

private:
  void reloadChain();
  bool isPrimary(TtsEngineKind kind, const std::optional<QString>& voiceId) const;
  QString engineLabel(TtsEngineKind kind) const;
  QString voiceNameFor(const TtsChainEntry& entry) const;
  QString utterance() const;
  void downloadMore();
  void render();
  // Makes the neural and system voice cards again, in their place.
  void renderVoiceCards();
  void forgetVoiceCards();
  void forgetVoiceRows();
  // The robotic voices below the open system card's switch.
  void showRoboticVoices();
  QWidget* testCard();
  QWidget* chainCard();
  QWidget* voiceRow(const TtsVoice& voice, TtsEngineKind kind);
  QWidget* systemCard();
  QWidget* neuralCard();
  QWidget* cloudRow();
  // The robotic system voices are made a step at a time, as the page
  // scrolls to within half a screen of the last one made.
  void makeVoiceStep();
  void makeVoicesNearView();

  std::unique_ptr<VoiceTtsService> m_service;
  // The fonts, colours and marks the voice rows of the picture share.
  std::shared_ptr<const TtsVoiceRowLook> m_rowLook;
  QString m_testText;
  QList<TtsVoice> m_neuralVoices;
  QList<TtsVoice> m_systemVoices;
  QStringList m_languages;
  QString m_language;
  QList<TtsChainEntry> m_chain;
  bool m_hasCustomChain = false;
  bool m_showAllSystem = false;
  bool m_loading = true;
  bool m_neuralOpen = false;
  bool m_systemOpen = false;
  QVBoxLayout* m_column = nullptr;
  QScrollArea* m_scroll = nullptr;
  HalvixReorderableList* m_chainList = nullptr;
  // The neural card (when there are neural voices) and the system card.
  QList<QPointer<QWidget>> m_voiceCards;
  // The open system card's body and its "show all" switch.
  QPointer<QWidget> m_systemBody;
  QPointer<HalvixSwitch> m_showAllSwitch;
  // The list the robotic voices go into, those voices, and how many are made.
  QPointer<QWidget> m_voiceList;
  QList<TtsVoice> m_voicesToMake;
  qsizetype m_voicesMade = 0;
  qsizetype m_voicesShown = 0;  // the most the last pictures made
};
