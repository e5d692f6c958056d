#pragma once

// "Language models": the engines of this computer (the in-app Edge AI,
// Ollama, LM Studio, vLLM) each with its state, and the two command-line
// AIs. Opening an engine's page and coming back registers this computer
// again and probes the engines anew.

#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

enum class OnDeviceProvider;

class OnDeviceLlmHubScreen final : public QWidget {
  Q_OBJECT
public:
  struct EngineState {
    bool running = false;
    bool installed = false;
    int models = 0;
    bool present() const { return running || installed; }
  };

  explicit OnDeviceLlmHubScreen(QWidget* parent = nullptr);
  ~OnDeviceLlmHubScreen() override;

  EngineState engineStatus(const QString& backend) const;
  // The card's status text: not installed, the state, or the model count.
  QString statusText(const QString& backend) const;
  int edgeInstalled() const { return m_edgeInstalled; }
  int probes() const { return m_probes; }

  QCoro::Task<> openEngine(OnDeviceProvider provider);
  QCoro::Task<> openEdge();
  QCoro::Task<> probeEngines();
  QCoro::Task<> loadEdge();

private:
  void rebuild();

  QSet<QString> m_answered;
  int m_edgeInstalled = 0;
  int m_probes = 0;
  QWidget* m_cards = nullptr;
  QMetaObject::Connection m_statusListener;
};
