#pragma once

// The state of the model priority page: the models this computer can run,
// in the user's order (the top one is always the default), which of them
// are shared with the account's other devices, and which load or unload
// runs now. Owned by its page, with an inventory service of its own.

#include "features/ai_host/domain/model_inventory.h"
#include "features/ai_host/services/model_inventory_service.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ModelPriorityController final : public QObject {
  Q_OBJECT
public:
  explicit ModelPriorityController(ModelInventoryService service = ModelInventoryService(), QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  const std::optional<ModelInventory>& inventory() const { return m_inventory; }
  const QSet<QString>& sharedKeys() const { return m_shared; }
  // Each load or unload marks its own model until it ends.
  bool isBusy(const QString& key) const { return m_busy.contains(key); }
  const QSet<QString>& busyKeys() const { return m_busy; }
  // Only on-device and Ollama models load and unload from here.
  static bool canLoad(const InventoryModel& model);

  QCoro::Task<> load();
  // `newIndex` counts positions before the model is taken out.
  QCoro::Task<> reorder(int oldIndex, int newIndex);
  QCoro::Task<> toggleLoaded(InventoryModel model);
  void toggleShared(const QString& key, bool on);

Q_SIGNALS:
  void changed();

private:
  ModelInventoryService m_service;
  std::optional<ModelInventory> m_inventory;
  QSet<QString> m_shared;
  QSet<QString> m_busy;
  bool m_loading = true;
};
