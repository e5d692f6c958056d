/*
 * Wraps the scanner in two coroutines: a support check that turns an exception into false, and a
 * time-bounded pass that collects results into a map and returns them sorted.
 */
#include "features/provisioning/services/ble_provisioning_service.h"

#include <QMap>

#include <algorithm>
#include <exception>
#include <utility>

// A null argument becomes a NullBleScanner, so m_scanner can be used without a check.
BleProvisioningService::BleProvisioningService(std::unique_ptr<BleScanner> scanner)
    : m_scanner(scanner ? std::move(scanner) : std::make_unique<NullBleScanner>()) {}

QCoro::Task<bool> BleProvisioningService::isAvailable() {
  // The coroutine holds its own reference, so the scanner survives if the service is destroyed
  // during the await.
  const std::shared_ptr<BleScanner> scanner = m_scanner;
  try {
    const bool supported = co_await scanner->isSupported();
    co_return supported;
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<QList<DiscoveredDevice>> BleProvisioningService::scan() {
  const std::shared_ptr<BleScanner> scanner = m_scanner;
  // The sink is dropped with the pass, so a late batch finds nobody.
  auto found = std::make_shared<QMap<QString, DiscoveredDevice>>();
  std::weak_ptr<QMap<QString, DiscoveredDevice>> sinkTarget = found;
  BleScanner::ResultSink sink = [sinkTarget](const QList<BleScanResult>& batch) {
    const auto map = sinkTarget.lock();
    if (!map) return;
    for (const BleScanResult& r : batch)
      if (!r.key.isEmpty()) map->insert(r.key, DiscoveredDevice{r.key, r.name, r.rssi});
  };
  co_await scanner->scan(std::move(sink), scanBound);
  QList<DiscoveredDevice> out = found->values();
  // Equal names fall back to the key: "Lamp" with key b comes after "lamp" with key a.
  std::stable_sort(out.begin(), out.end(), [](const DiscoveredDevice& a, const DiscoveredDevice& b) {
    const int byName = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    return byName != 0 ? byName < 0 : a.key < b.key;
  });
  co_return out;
}
