/*
 * Runs a load as a coroutine: it raises the loading flag, awaits the repository, then stores the
 * outcome and emits changed(), followed by loadFailed() on failure.
 */
#include "features/energy/presentation/controller/energy_controller.h"

#include <QPointer>

EnergyController::EnergyController(EnergyRepository repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)) {}

QCoro::Task<> EnergyController::load(std::chrono::seconds window) {
  QPointer<EnergyController> self(this);
  m_loading = true;
  Q_EMIT changed();
  EnergyAnalyticsPtr loaded;
  bool failed = false;
  try {
    loaded = co_await m_repository.load(window);
  } catch (const std::exception&) {
    failed = true;  // the previous analytics stay
  }
  // The controller may be deleted during the await, so no member is touched before this check.
  if (!self) co_return;
  if (loaded) m_analytics = loaded;
  m_loading = false;
  m_lastLoadFailed = failed;
  Q_EMIT changed();
  if (failed) Q_EMIT loadFailed();
}
