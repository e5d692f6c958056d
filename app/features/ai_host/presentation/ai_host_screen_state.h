#pragma once

// The state behind the "Local AI Host" page: the six switches as stored,
// which serve switch is busy, the engine whose models show, the job this
// page started, and the other-model field. It listens to the host's status
// and jobs; every change it makes or sees is announced by `changed`.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class AiHostService;

class AiHostScreenState : public QObject {
  Q_OBJECT
public:
  // The models offered for download, in this order.
  static const QStringList& suggestedModels();
  // `installed` holds `suggestion` itself or it with a tag ("llama3.1:8b" for "llama3.1").
  static bool isInstalled(const QStringList& installed, const QString& suggestion);
  // The row's name is the served model, or the served model with a tag.
  static bool isServed(const QString& row, const std::optional<QString>& active);

  explicit AiHostScreenState(QObject* parent = nullptr);
  ~AiHostScreenState() override;

  // Listens and reads the six stored switches together.
  void start();

  bool loading() const { return m_loading; }
  bool sharing() const { return m_sharing; }
  bool runInBackground() const { return m_runInBackground; }
  bool serveLlm() const { return m_serveLlm; }
  bool serveStt() const { return m_serveStt; }
  bool serveTts() const { return m_serveTts; }
  bool serveMcp() const { return m_serveMcp; }
  bool llmBusy() const { return m_llmBusy; }
  bool sttBusy() const { return m_sttBusy; }
  bool ttsBusy() const { return m_ttsBusy; }
  bool mcpBusy() const { return m_mcpBusy; }
  const std::optional<QString>& busyBackend() const { return m_busyBackend; }
  // The engine whose models show: the chosen one when it runs, else the first running one.
  QString selectedEngine() const;
  QStringList modelEngines() const;
  bool otherModelOpen() const { return m_otherModelOpen; }
  QString otherModelText() const { return m_otherModelText; }

  QCoro::Task<> toggle(bool on);
  QCoro::Task<> toggleBgService(bool on);
  QCoro::Task<> toggleLlm(bool on);
  QCoro::Task<> toggleStt(bool on);
  QCoro::Task<> toggleTts(bool on);
  QCoro::Task<> toggleMcp(bool on);
  QCoro::Task<> pullModel(QString engine, QString name);
  QCoro::Task<> activateModel(QString engine, QString model);
  QCoro::Task<> removeModel(QString engine, QString model);
  QCoro::Task<> connectCli(QString backend);
  QCoro::Task<> installEngine(QString backend);
  QCoro::Task<> installAndRun();
  void closeJob(const QString& backend);
  void selectEngine(const QString& engine);
  void setOtherModelOpen(bool open);
  void setOtherModelText(const QString& text) { m_otherModelText = text; }

Q_SIGNALS:
  void changed();
  // Only the host's jobs changed.
  void jobsChanged();
  // The host's status was published (perhaps the same again).
  void statusChanged();

private:
  enum class Serve { llm, stt, tts, mcp };
  QCoro::Task<> toggleServe(Serve which, bool on);
  void onTick();
  QPointer<AiHostService> m_host;
  bool m_loading = true;
  bool m_sharing = false;
  bool m_serveLlm = true;
  bool m_serveStt = false;
  bool m_serveTts = false;
  bool m_serveMcp = false;
  bool m_runInBackground = false;
  bool m_llmBusy = false;
  bool m_sttBusy = false;
  bool m_ttsBusy = false;
  bool m_mcpBusy = false;
  std::optional<QString> m_busyBackend;
  QString m_selectedEngine = QStringLiteral("ollama");
  bool m_otherModelOpen = false;
  QString m_otherModelText;
};
