#pragma once

// One speech-to-text engine: whether it runs here, the language the whole
// app listens in, its model and the download of speech models, a live
// test on an engine of its own (no fallback), and making it the engine
// tried first. Whisper's command-line engine is ready only with its program
// and a model here; its page lets the user choose a whisper-cli already
// installed, which is kept once it runs.

#include "features/voice_ai/speech/stt_engine_resolver.h"
#include "features/voice_ai/speech/voice_stt_service.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

struct SttLanguageOption {
  QString id;
  QString name;
  bool operator==(const SttLanguageOption&) const = default;
};

class SttEngineDetailScreen final : public QWidget {
  Q_OBJECT
public:
  using EngineBuilder = std::function<std::unique_ptr<SttEngine>(SttEngineKind)>;
  // Asks for a program file; none when the user cancelled.
  using ProgramChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;

  // `buildTestEngine` makes the engine the test runs on (buildEngine when unset).
  explicit SttEngineDetailScreen(SttEngineKind kind, EngineBuilder buildTestEngine = {}, QWidget* parent = nullptr);
  ~SttEngineDetailScreen() override;

  // The built-in languages, then the effective one on top when none of
  // them shares its language.
  static QList<SttLanguageOption> languageOptions(const std::optional<QString>& effective);
  // The option of exactly this id, else the first of the same language.
  static std::optional<QString> matchOption(const std::optional<QString>& localeId,
                                            const QList<SttLanguageOption>& options);

  SttEngineKind kind() const { return m_kind; }
  bool loading() const { return m_loading; }
  bool starting() const { return m_starting; }
  bool listening() const { return m_listening; }
  const QString& transcript() const { return m_transcript; }
  const std::optional<QString>& testError() const { return m_testError; }
  const std::optional<QString>& selectedLocale() const { return m_selectedLocale; }
  const QList<SttLanguageOption>& options() const { return m_options; }
  std::optional<SttEngineKind> defaultKind() const { return m_defaultKind; }
  bool hasTestEngine() const { return m_testEngine != nullptr; }
  // The engine runs here: for whisper-cli, its program (still the one
  // verified) and its model are both set.
  bool ready() const;

  // The file chooser the program step opens (a file dialog unless set; tests).
  static void setProgramChooser(ProgramChooser chooser);

  void pickLocale(const QString& localeId);
  void makeDefault();
  QCoro::Task<> startTest();
  void stopTest();
  // Asks for whisper-cli, checks that it runs and keeps it, or says it did not.
  QCoro::Task<> chooseProgram();

private:
  QCoro::Task<> load();
  void disposeTestEngine();
  void render();
  QWidget* statusBlock();
  QWidget* languageBlock();
  QWidget* modelBlock();
  QWidget* programBlock();
  QCoro::Task<> readWhisperStatus();
  QWidget* testBlock();
  QWidget* defaultBlock();
  QString title() const;

  SttEngineKind m_kind;
  EngineBuilder m_build;
  VoiceSttService m_service;
  std::optional<SttEngineDescriptor> m_descriptor;
  bool m_loading = true;
  QList<SttLanguageOption> m_options;
  bool m_autoDetect = false;
  std::optional<QString> m_selectedLocale;
  std::optional<SttEngineKind> m_defaultKind;
  std::unique_ptr<SttEngine> m_testEngine;
  quint64 m_testGeneration = 0;
  bool m_starting = false;
  bool m_listening = false;
  QString m_transcript;
  std::optional<QString> m_testError;
  // Whisper-cli's program and model as set up; the program's path counts
  // only while it is still the one verified.
  std::optional<QString> m_whisperProgram;
  std::optional<QString> m_whisperModel;
  bool m_whisperProgramChanged = false;
  bool m_choosingProgram = false;
  std::optional<QString> m_programError;
  QVBoxLayout* m_column = nullptr;
};
