#pragma once

// Loads the names of the user's devices and sockets and the power readings
// of a window that ends now. It never fails: every error ends in fewer names
// or fewer readings.

#include "features/energy/domain/energy_models.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

using EnergyAnalyticsPtr = std::shared_ptr<const EnergyAnalytics>;

class EnergyRepository {
public:
  QCoro::Task<EnergyAnalyticsPtr> load(std::chrono::seconds window) const;

  struct Names {
    QHash<QString, QString> devices;
    QHash<QString, QString> sockets;  // keyed by energySocketKey
  };
  // Device ids from "deviceId", "id", "DeviceId", "Id"; names stored only when not empty.
  static void readNames(const QList<QJsonObject>& devices, Names& names);
  // Rows with a time, a readable power and both ids; any other row is skipped alone.
  static QList<EnergyReading> readingsFrom(const QJsonArray& rows);
};
