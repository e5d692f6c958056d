#pragma once

// The device families the home screen lists besides the power strips: the
// three safety detectors, the sensor and actuator kinds and the covers, each
// one backend resource whose list, id and name keys derive from its name.
// Also the few cover readings a cover tile shows.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

struct DashboardDeviceKind {
  QString resource;  // upper camel case: "WaterFlow"
  QString listKey() const;  // "waterFlows"
  QString nameKey() const;  // "waterFlowName"
  QString pascalNameKey() const;  // "WaterFlowName"
};

namespace DashboardFamilies {

const QList<DashboardDeviceKind>& detectorKinds();  // flame, gas, smoke
const QList<DashboardDeviceKind>& sensorKinds();    // 26 kinds
const QList<DashboardDeviceKind>& coverKinds();     // curtain, garage door, window, door rail, blind

// The user's records of one kind; failures reach the caller.
QCoro::Task<QList<QJsonObject>> fetchByUser(DashboardDeviceKind kind, QString userId);

// Cover tiles.
QString coverIconAsset(const QString& resource);
QString coverLabel(const QString& resource, const AppLocalizations& l10n);
bool isGarageDoor(const QString& resource);
std::optional<int> readPosition(const QJsonObject& reading);
bool readObstruction(const QJsonObject& reading);
QString readState(const QJsonObject& reading);
QString coverStateLabel(const AppLocalizations& l10n, const QString& state);

}  // namespace DashboardFamilies
