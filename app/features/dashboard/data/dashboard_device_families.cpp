#include "features/dashboard/data/dashboard_device_families.h"

#include "core/services/devices/device_kind_repository.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/utils/json_read.h"

namespace DashboardFamilies {

const QList<DashboardDeviceKind>& kinds(Family family) {
  static const QList<DashboardDeviceKind> detectors = [] {
    QList<DashboardDeviceKind> list;
    for (DetectorKind k : DetectorKindX::all())
      list.append({DetectorKindX::name(k), DetectorKindX::controller(k), DetectorKindX::listKey(k),
                   JsonRead::camel(DetectorKindX::controller(k)) + QStringLiteral("Name"),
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
      break;
  }
  return covers;
}

QString coverIconAsset(CoverKind kind) {
  switch (kind) {
    case CoverKind::garageDoor:
      return QStringLiteral("assets/icons/garage.svg");
    case CoverKind::window:
      return QStringLiteral("assets/icons/window.svg");
    case CoverKind::doorRail:
      return QStringLiteral("assets/icons/doorrail.svg");
    case CoverKind::blind:
      return QStringLiteral("assets/icons/blind.svg");
    case CoverKind::curtain:
      break;
  }
  return QStringLiteral("assets/icons/curtain.svg");
}

}  // namespace DashboardFamilies
