#pragma once

// One catalogue model in a card, shared by the inline model list and the
// model picker: its name (with a check when it is the task's model and a
// cloud mark when it did not come with the app), the description, fact
// chips (size, memory, context, publisher, gated, modalities) and the
// install actions, which follow the model's install state in the page's
// scope: Download (and License), the download's progress, Use or In use
// with Delete, or the failure with Retry and, for a refused gated model, the
// step that grants access. Outside texts are shown as plain text.

#include "features/local_ai/domain/model_entry.h"
#include "features/local_ai/services/install_status.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace localai {

class LocalAiScope;

// Opens `screen` (a route's screen name) on the navigator `from` stands in:
// the local engines ("OnDeviceLlmHubScreen") or the cloud AI ("AiHubScreen").
void openOnward(QWidget* from, const QString& screen);

class ModelRow : public QWidget {
  Q_OBJECT
public:
  ModelRow(ModelEntry entry, bool isActive, std::function<void()> onSelect, std::optional<qint64> measuredRuntimeMb,
           LocalAiScope& scope, QWidget* parent = nullptr);
  ~ModelRow() override;

  const ModelEntry& entry() const { return m_entry; }
  bool isActive() const { return m_active; }
  InstallStatusNotifier* notifier() const { return m_notifier; }

  // What a model that cannot run here shows instead of its actions: that
  // it is not available on this computer, and the ways that work (the
  // local engines, the cloud AI), opened from `owner`'s page.
  static QWidget* notHere(QWidget* owner);

  // "512 MB", "1.5 GB", "9.9 GB", "12 GB".
  static QString formatSize(qint64 mb);
  // The texts of the fact chips, in their order.
  static QStringList chipTexts(const ModelEntry& entry, std::optional<qint64> measuredRuntimeMb);

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void renderActions();
  QWidget* buildProgress(const InstallStatus& status);
  QWidget* buildFailure(const InstallStatus& status);
  // An on-device language model: not on this computer, and where to go.
  QWidget* buildNotHere();
  void install();
  void remove();

  ModelEntry m_entry;
  bool m_active;
  std::function<void()> m_onSelect;
  std::optional<qint64> m_measured;
  InstallStatusNotifier* m_notifier = nullptr;
  QWidget* m_actions = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_description = nullptr;
  bool m_refreshed = false;
};

}  // namespace localai
