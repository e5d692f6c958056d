/*
 * Loads the health report and switches auto-heal per device, emitting changed() whenever there is
 * something new to show. load() hands its answer to apply(), which replaces the groups and raises
 * the generation. toggleAutoHeal() uses that number to tell whether its indexes still mean the
 * same device after the wait.
 */
#include "features/provisioning/presentation/controller/device_diagnostics_controller.h"

#include "features/provisioning/data/diagnostics_api.h"
#include "features/provisioning/domain/device_diagnostics.h"
#include "l10n/keys/ext.h"

#include <QJsonValue>
#include <QLatin1String>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <utility>

Q_LOGGING_CATEGORY(lcDiagnostics, "halvix.diagnostics")

DeviceDiagnosticsController::DeviceDiagnosticsController(QObject* parent) : QObject(parent) {}

QCoro::Task<> DeviceDiagnosticsController::load() {
  QPointer<DeviceDiagnosticsController> self(this);
  m_loading = true;
  m_failed = false;
  emit changed();
  try {
    const QList<QJsonObject> loaded = co_await DiagnosticsApi::all();
    if (!self) co_return;
    apply(loaded);
    // apply() has already cleared both flags and emitted, so the lines after the catch serve
    // failures only. The earlier groups stay in place then.
    co_return;
  } catch (const std::exception& e) {
    if (!self) co_return;
    qCDebug(lcDiagnostics) << "[DeviceDiagnostics] load failed:" << e.what();
    m_failed = true;
  }
  m_loading = false;
  emit changed();
}

void DeviceDiagnosticsController::apply(const QList<QJsonObject>& locations) {
  QList<Group> groups;
  groups.reserve(locations.size());
  for (const QJsonObject& obj : locations) groups.append({obj, DiagnosticsLocation::fromJson(obj).devices});
  m_groups = std::move(groups);
  ++m_generation;
  m_failed = false;
  m_loading = false;
  emit changed();
}

QCoro::Task<> DeviceDiagnosticsController::toggleAutoHeal(int group, int device, bool enabled) {
  if (group < 0 || group >= m_groups.size() || device < 0 || device >= m_groups[group].devices.size()) co_return;
  QPointer<DeviceDiagnosticsController> self(this);
  const quint64 generation = m_generation;
  QJsonObject& target = m_groups[group].devices[device];
  // Copied before the wait, since a reload may replace m_groups and leave the reference dangling.
  const QString hwId = DiagnosticsDevice::fromJson(target).hwId;
  // The switch moves at once; success needs no further change, and failure puts the old value back
  // below.
  target.insert(QLatin1String("autoHealEnabled"), enabled);
  emit changed();
  bool ok = false;
  try {
    ok = co_await DiagnosticsApi::setAutoHeal(hwId, enabled);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!self || ok) co_return;
  // If a reload raised the generation from 3 to 4 meanwhile, the fresh report stands and nothing
  // is put back, but the user still gets the failure message.
  if (generation == m_generation)
    m_groups[group].devices[device].insert(QLatin1String("autoHealEnabled"), !enabled);
  emit changed();
  emit message(AppLocalizations::of(this).text(tx::extDiagAutoHealFailed));
}
