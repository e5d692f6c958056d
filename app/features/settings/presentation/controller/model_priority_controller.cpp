/*
 * Reads the model inventory through the service, keeps the saved default equal to the first model,
 * and writes order, sharing and loaded state back. reorder() and toggleLoaded() finish by running
 * load() again, so the page shows what the service reports; toggleShared() updates its own set
 * instead.
 */
#include "features/settings/presentation/controller/model_priority_controller.h"

#include "core/observability/app_errors.h"

#include <QPointer>
#include <QStringList>

#include <exception>
#include <utility>

ModelPriorityController::ModelPriorityController(ModelInventoryService service, QObject* parent)
    : QObject(parent), m_service(std::move(service)) {}

bool ModelPriorityController::canLoad(const InventoryModel& model) {
  return model.engine == ModelEngine::edge || model.engine == ModelEngine::ollama;
}

QCoro::Task<> ModelPriorityController::load() {
  const QPointer<ModelPriorityController> self(this);
  ModelInventory inventory;
  try {
    inventory = co_await m_service.load();
  } catch (const std::exception&) {
    // An unreadable inventory shows as no models.
    AppErrors::reportCaught(QStringLiteral("model_priority.load"));
    inventory = ModelInventory();
  }
  if (!self) co_return;
  const QStringList shared = m_service.sharedToAccountKeys();
  // The top model is always the default.
  if (inventory.isNotEmpty()) {
    const QString top = inventory.models().first().key();
    // Written only when it differs, so a plain reload does not store the same default again.
    if (m_service.savedDefaultKey() != top) m_service.setDefault(top);
  }
  m_inventory = inventory;
  m_shared = QSet<QString>(shared.begin(), shared.end());
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> ModelPriorityController::reorder(int oldIndex, int newIndex) {
  if (!m_inventory) co_return;
  // Taking the model out shifts later positions down by one: moving 0 to 3 becomes 0 to 2, while
  // moving 3 to 1 stays as it is.
  if (oldIndex < newIndex) --newIndex;
  const QStringList keys = m_inventory->reordered(oldIndex, newIndex);
  m_service.saveOrder(keys);
  if (!keys.isEmpty()) m_service.setDefault(keys.first());
  co_await load();
}

// The model is taken by value, since a reload may replace the inventory while the engine works.
// Its `loaded` flag at the time of the call picks the direction.
QCoro::Task<> ModelPriorityController::toggleLoaded(InventoryModel model) {
  const QPointer<ModelPriorityController> self(this);
  const QString key = model.key();
  m_busy.insert(key);
  Q_EMIT changed();
  try {
    (void)co_await m_service.setLoaded(model, !model.loaded);
  } catch (const std::exception&) {
    // The badge shows what the engine reports after the reload.
    AppErrors::reportCaught(QStringLiteral("model_priority.set_loaded"));
  }
  if (!self) co_return;
  // Cleared before the reload, whose signal then shows the new state and the end of the work
  // together.
  m_busy.remove(key);
  co_await load();
}

void ModelPriorityController::toggleShared(const QString& key, bool on) {
  m_service.setSharedToAccount(key, on);
  if (on)
    m_shared.insert(key);
  else
    m_shared.remove(key);
  Q_EMIT changed();
}
