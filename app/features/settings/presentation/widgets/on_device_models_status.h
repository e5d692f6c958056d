#pragma once

// The catalogue's on-device models on one collapsible card: whether each
// is ready here, not installed, short of free memory now or too large,
// sorted by that, with quick actions (use, test, speak). Each card has its
// own on-device scope and so reads the catalogue anew; the files on disk,
// the memory and the default model are each read once per card.
//
// openOnDeviceModels: the one way these pages choose a slot's on-device
// model. Switches on-device AI on, opens the picker on the slot's model
// and stores what the user picks.

#include "core/local_ai/model_catalog.h"
#include "features/local_ai/domain/model_entry.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;
class UseAiProviderCard;
namespace localai {
class LocalAiScope;
}

// notHere: an on-device language model, which this computer has no engine for.
enum class OnDeviceHealth { ready, available, lowMemory, wontRun, notHere };

class OnDeviceModelsStatus : public QFrame {
  Q_OBJECT
public:
  // Where the card's figures come from; each part falls back to the app's own.
  struct Sources {
    std::function<QList<localai::ModelEntry>()> catalogue;  // may throw
    std::function<QCoro::Task<QSet<QString>>()> installedFilenames;
    std::function<std::pair<std::optional<qint64>, std::optional<qint64>>()> ram;  // total, free MB
    std::function<QCoro::Task<bool>(QString voiceId, QString text)> speak;
  };

  explicit OnDeviceModelsStatus(std::optional<QList<ModelTask>> filter = std::nullopt, Sources sources = {},
                                QWidget* parent = nullptr);
  ~OnDeviceModelsStatus() override;

  static OnDeviceHealth health(qint64 needMb, bool installed, std::optional<qint64> totalMb,
                               std::optional<qint64> freeMb);
  static int rank(OnDeviceHealth h) { return int(h); }
  static QString speakSample(const QString& voiceId);

  // The kept models in the order shown.
  QList<localai::ModelEntry> sortedModels() const;
  bool installedLoaded() const { return m_installedLoaded; }
  std::optional<QString> defaultKey() const { return m_defaultKey; }
  int installedProbes() const { return m_probes; }

  QCoro::Task<> useModel(localai::ModelEntry model);
  QCoro::Task<bool> speak(localai::ModelEntry model);
  void useVoice(const localai::ModelEntry& model);
  // Runs the three reads (the memory only after the first frame).
  QCoro::Task<> loadAll();

private:
  QCoro::Task<> loadInstalled(QList<localai::ModelEntry> models);
  void loadRam();
  void loadDefault();
  void rebuild();
  QWidget* row(const localai::ModelEntry& model);
  OnDeviceHealth healthOf(const localai::ModelEntry& model) const;

  std::optional<QList<ModelTask>> m_filter;
  Sources m_sources;
  localai::LocalAiScope* m_scope = nullptr;
  QList<localai::ModelEntry> m_models;
  bool m_hasCatalogue = false;
  QHash<QString, bool> m_installed;
  bool m_installedLoaded = false;
  int m_probes = 0;
  std::optional<qint64> m_totalMb;
  std::optional<qint64> m_freeMb;
  std::optional<QString> m_defaultKey;
  QString m_shown;
  UseAiProviderCard* m_card = nullptr;
  QVBoxLayout* m_layout = nullptr;
};

// The picker's answer: a model id, or none when it closed without one.
using OnDeviceModelPicker = std::function<QCoro::Task<std::optional<QString>>(
    QWidget* context, std::optional<QString> current, ModelTask task, QString slot, QList<ModelTask> extraTasks)>;

// Completes once the picker closed and the choice is stored. The picker
// defaults to the app's on-device model picker page.
QCoro::Task<> openOnDeviceModels(QWidget* context, ModelTask task, QString slot,
                                 QList<ModelTask> extraTasks = QList<ModelTask>(),
                                 OnDeviceModelPicker picker = OnDeviceModelPicker());
