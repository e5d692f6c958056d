#pragma once

// The device families the home screen lists besides the power strips, as one
// list per family of the registry's kinds: a kind's value name, the record
// key of a device's name, and its fetch.

#include "core/shared/models/device_kinds/cover_kind.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

struct DashboardDeviceKind {
  QString name;      // the kind's value name: "gas", "wallSwitch", "garageDoor"
  QString resource;  // the backend resource: "GasDetector"
  QString listKey;   // "gasDetectors"
  QString nameKey;   // "gasDetectorName" (its Pascal form is read too)
  std::function<QCoro::Task<QList<QJsonObject>>(QString userId)> fetchByUser;
};

namespace DashboardFamilies {

enum class Family { detectors, sensors, covers };

const QList<DashboardDeviceKind>& kinds(Family family);

}  // namespace DashboardFamilies
