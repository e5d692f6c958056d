#pragma once

// The energy of the user's sockets over a window: the readings, and the
// three views built from them (latest power per plug, energy per socket
// split into active and standby, energy per device). Energy is in Wh, power
// in W, times are UTC.

#include "core/design_system/halvix_tokens.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

struct EnergyReading {
  QString deviceId;
  QString socketId;
  double watts = 0;  // as sent; the views take a negative value as 0
  QDateTime dateTime;
};

struct LivePower {
  QString label;
  double watts = 0;
};

struct SocketBar {
  QString label;
  double totalWh = 0;
  double standbyWh = 0;
};

struct EnergySegment {
  QString label;
  double valueWh = 0;
};

class EnergyAnalytics {
public:
  static constexpr double standbyWatts = 2.0;
  static constexpr std::chrono::seconds lastSampleSpan{60};
  static constexpr std::chrono::seconds maxGap{300};

  // Socket names are keyed by device id, ":" and socket id.
  EnergyAnalytics(QList<EnergyReading> readings, QHash<QString, QString> deviceNames = {},
                  QHash<QString, QString> socketNames = {});

  const QList<EnergyReading>& readings() const { return m_readings; }
  bool isEmpty() const { return m_readings.isEmpty(); }
  bool isNotEmpty() const { return !m_readings.isEmpty(); }
  QString socketNameOf(const QString& deviceId, const QString& socketId) const;
  QString deviceNameOf(const QString& deviceId) const;

  // The energy of every socket together over the window, in Wh: the figure
  // the energy page and the home screen's card both show.
  double totalWh() const;
  // The same energy per hour for the `hours` hours up to `to`, oldest first:
  // a reading's energy counts in the hour it was taken (one up to an hour
  // ahead of `to` in the last); readings outside those hours are left out.
  QList<double> hourlyWh(const QDateTime& to, int hours = 24) const;

  // Highest first.
  QList<LivePower> livePower() const;
  QList<SocketBar> socketBars() const;
  QList<EnergySegment> donutByDevice() const;

private:
  struct SocketEnergy {
    QString deviceId;
    QString socketId;
    double totalWh = 0;
    double standbyWh = 0;
    qsizetype latest = 0;  // index of the socket's latest reading in `readings`
  };
  // Integrated once, on first use, and shared by the views (the latest
  // reading of each socket is found in the same pass).
  const QList<SocketEnergy>& energyBySocket() const;
  QList<SocketEnergy> integrate() const;

  QList<EnergyReading> m_readings;
  QHash<QString, QString> m_deviceNames;
  QHash<QString, QString> m_socketNames;
  mutable std::optional<QList<SocketEnergy>> m_energyBySocket;
  mutable QList<double> m_readingWh;  // by index in `readings`, filled by integrate()
};

QString energySocketKey(const QString& deviceId, const QString& socketId);

// "999 Wh", "1.5 kWh", "12 kWh"; not a number: "0 Wh". The number is in the
// digits and decimal sign of `localeName` ("1,5 kWh" in German, "۱٫۵ kWh" in
// Persian).
QString formatEnergy(double wh, const QString& localeName = QStringLiteral("en"));
// "230 W", "2.4 kW"; not a number: "0 W".
QString formatWatts(double watts, const QString& localeName = QStringLiteral("en"));
// The seven colours that tell devices and plugs apart; row i takes i % 7.
QList<QColor> energySegmentColors(const HalvixColors& colors);
