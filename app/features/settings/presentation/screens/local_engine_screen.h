#pragma once

// One engine of this computer on a page of its own: its controls, the
// curated models that fit this device and those hidden as too big, a test
// of its model, and a button that makes that model the account's AI.

#include "features/ai_host/domain/device_resources.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class EngineControlSection;
class InlineModelTestPanel;
class QVBoxLayout;

enum class OnDeviceProvider { edge, ollama, lmstudio, vllm };

struct OnDeviceProviderMeta {
  QString backend;
  QString title;
  QString glyph;
  QString blurb;
  std::optional<QString> helpUrl;
};

struct CuratedModel {
  const char* name;
  qint64 sizeMb;
  qint64 ramMb;
};

class LocalEngineScreen final : public QWidget {
  Q_OBJECT
public:
  explicit LocalEngineScreen(OnDeviceProvider provider, QWidget* parent = nullptr);
  ~LocalEngineScreen() override;

  static OnDeviceProviderMeta meta(OnDeviceProvider provider);
  static const QList<CuratedModel>& curatedModels();
  // For Ollama: the curated names that fit `sample`, and those that do not
  // with the gate's reason; empty for the other engines.
  static QStringList gatedCurated(OnDeviceProvider provider, const DeviceResources& sample);
  static QList<std::pair<QString, QString>> blockedCurated(OnDeviceProvider provider, const DeviceResources& sample);

  std::optional<QString> testModel() const;
  // Saves this engine's model as the account's local AI on this computer.
  QCoro::Task<bool> useForChat();

private:
  void rebuild();

  OnDeviceProvider m_provider;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_dynamic = nullptr;
  QPointer<EngineControlSection> m_section;
  QWidget* m_blockedBox = nullptr;
  QList<std::pair<QString, QString>> m_blockedShown;
  InlineModelTestPanel* m_testPanel = nullptr;
  bool m_built = false;
  QMetaObject::Connection m_monitorListener;
  QMetaObject::Connection m_statusListener;
};
