#pragma once

// What the car reads of the home: the climate sensors as rows, the counts of
// sockets and devices with one spoken sentence ("summary"), and a short
// table with alerts ("overview"). Every text is fixed English; the head unit
// shows and speaks it as it is.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

struct HomeOverview {
  QVariantList rows;  // {"title", "detail"}
  QStringList alerts;
  QString spoken;
  QVariantMap toMap() const;
};

namespace CarHome {
// A number (integer or real) as a real; anything else, text included, none.
std::optional<double> carAsDouble(const QJsonValue& value);
// "smoke", "co2", "gas", "air", "humidity" or "temperature", by the record's type.
QString sensorKind(const QJsonObject& record);
// One sensor record as the car's row.
QVariantMap sensorRow(const QJsonObject& record);
QString sensorDetail(const QVariantMap& row);
HomeOverview buildHomeOverview(int offline, int on, const QVariantList& sensors, int total);
QString carConnectivitySummary(int connected, int offline);
// "online", "lan" or "offline".
QString connMode();

// The signed-in user's sensors as rows; empty on any failure.
QCoro::Task<QVariantList> loadClimate();
QCoro::Task<QVariantMap> homeSummary();
QCoro::Task<QVariantMap> homeOverview();
}  // namespace CarHome
