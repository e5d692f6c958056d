/*
 * Builds one table of device kinds per family, so that the dashboard can list and fetch devices
 * without knowing the kinds' enums. A row joins a kind's names and keys with a function that
 * fetches one user's devices of that kind. The first call to kinds builds the tables, and later
 * calls return references to the same lists.
 */
#include "features/dashboard/data/dashboard_device_families.h"

#include "core/services/devices/device_kind_repository.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"

namespace DashboardFamilies {

const QList<DashboardDeviceKind>& kinds(Family family) {
  static const QList<DashboardDeviceKind> detectors = [] {
    QList<DashboardDeviceKind> list;
    // The fetch function captures k by value because it is called after this loop variable is
    // gone.
    for (DetectorKind k : DetectorKindX::all())
      list.append({DetectorKindX::name(k), DetectorKindX::controller(k), DetectorKindX::listKey(k),
                   DetectorKindX::nameKey(k),
                   [k](QString userId) { return DeviceKindRepository::byUser(k, std::move(userId)); }});
    return list;
  }();
  static const QList<DashboardDeviceKind> sensors = [] {
    QList<DashboardDeviceKind> list;
    for (SensorKind k : SensorKindX::all())
      list.append({SensorKindX::name(k), SensorKindX::controller(k), SensorKindX::listKey(k), SensorKindX::nameKey(k),
                   [k](QString userId) { return DeviceKindRepository::byUser(k, std::move(userId)); }});
    return list;
  }();
  static const QList<DashboardDeviceKind> covers = [] {
    QList<DashboardDeviceKind> list;
    for (CoverKind k : CoverKindX::all())
      list.append({CoverKindX::name(k), CoverKindX::controller(k), CoverKindX::listKey(k), CoverKindX::nameKey(k),
                   [k](QString userId) { return DeviceKindRepository::byUser(k, std::move(userId)); }});
    return list;
  }();
  switch (family) {
    case Family::detectors:
      return detectors;
    case Family::sensors:
      return sensors;
    case Family::covers:
      // Covers leave the switch for the return below, so the function returns a list on every
      // path.
      break;
  }
  return covers;
}

}  // namespace DashboardFamilies
