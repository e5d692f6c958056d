/*
 * Turns power readings into energy per socket and derives totals, charts and live values from it.
 * integrate() does the work once, on first use through energyBySocket(): it makes one entry per
 * socket and, beside it, notes the energy of each single reading. The total, live values, bars and
 * donut segments are built from the socket entries, hourlyWh() from the per-reading energies. Ids
 * stand in where a name is unknown, and the formatters write values for the given locale.
 */
#include "features/energy/domain/energy_models.h"

#include "core/shared/utils/number_text.h"

#include <algorithm>
#include <cmath>

namespace {

double nonNegative(double watts) { return watts > 0 ? watts : 0; }

// The number in the language's digits and decimal sign; the unit's symbol
// is the same in every language.
QString formatUnit(const QString& localeName, double value, const char* unit, const char* kiloUnit) {
  const QString zero = NumberText::decimal(localeName, 0, 0);
  if (std::isnan(value) || std::isinf(value)) return zero + QLatin1Char(' ') + QLatin1String(unit);
  if (value < 0) value = 0;
  const double rounded = std::round(value);
  if (value < 1000) return NumberText::decimal(localeName, rounded, 0) + QLatin1Char(' ') + QLatin1String(unit);
  // One decimal below ten kilo-units, none from there on: 1500 W gives 1.5 kW and 12345 W gives 12
  // kW.
  const double kilo = value / 1000;
  return NumberText::decimal(localeName, kilo, kilo < 10 ? 1 : 0) + QLatin1Char(' ') + QLatin1String(kiloUnit);
}

// Stable, so rows of equal value keep the order in which their sockets or devices first appeared
// in the readings.
template <typename Row, typename Value>
void sortHighestFirst(QList<Row>& rows, Value value) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return value(a) > value(b); });
}

}  // namespace

// Names are stored and looked up under this key, "d1:2" for socket "2" of device "d1"; both sides
// have to build it here.
QString energySocketKey(const QString& deviceId, const QString& socketId) {
  return deviceId + QLatin1Char(':') + socketId;
}

EnergyAnalytics::EnergyAnalytics(QList<EnergyReading> readings, QHash<QString, QString> deviceNames,
                                 QHash<QString, QString> socketNames)
    : m_readings(std::move(readings)), m_deviceNames(std::move(deviceNames)), m_socketNames(std::move(socketNames)) {}

QString EnergyAnalytics::socketNameOf(const QString& deviceId, const QString& socketId) const {
  return m_socketNames.value(energySocketKey(deviceId, socketId), socketId);
}

QString EnergyAnalytics::deviceNameOf(const QString& deviceId) const { return m_deviceNames.value(deviceId, deviceId); }

const QList<EnergyAnalytics::SocketEnergy>& EnergyAnalytics::energyBySocket() const {
  // integrate() also fills m_readingWh, so after this call both results are ready and later calls
  // reuse them.
  if (!m_energyBySocket) m_energyBySocket = integrate();
  return *m_energyBySocket;
}

QList<EnergyAnalytics::SocketEnergy> EnergyAnalytics::integrate() const {
  // Groups in order of first occurrence; a group's latest reading is the
  // first one (in server order) with its latest time.
  QHash<QString, qsizetype> index;
  // Pointers into m_readings, which must not change while they are in use.
  QList<QList<const EnergyReading*>> groups;
  QList<qsizetype> latest;
  for (qsizetype i = 0; i < m_readings.size(); ++i) {
    const EnergyReading& r = m_readings[i];
    const QString key = energySocketKey(r.deviceId, r.socketId);
    auto it = index.constFind(key);
    if (it == index.constEnd()) {
      it = index.insert(key, groups.size());
      groups.append(QList<const EnergyReading*>{});
      latest.append(i);
    } else if (r.dateTime > m_readings[latest[*it]].dateTime) {
      latest[*it] = i;
    }
    groups[*it].append(&r);
  }
  constexpr double msPerHour = 3'600'000.0;
  const double maxHours = std::chrono::duration<double>(maxGap).count() / 3600;
  const double lastHours = std::min(std::chrono::duration<double>(lastSampleSpan).count() / 3600, maxHours);
  QList<SocketEnergy> out;
  out.reserve(groups.size());
  m_readingWh = QList<double>(m_readings.size(), 0.0);
  for (qsizetype g = 0; g < groups.size(); ++g) {
    auto& group = groups[g];
    std::stable_sort(group.begin(), group.end(),
                     [](const EnergyReading* a, const EnergyReading* b) { return a->dateTime < b->dateTime; });
    SocketEnergy e{group.first()->deviceId, group.first()->socketId, 0, 0, latest[g]};
    for (qsizetype i = 0; i < group.size(); ++i) {
      const double p = nonNegative(group[i]->watts);
      // The power is held until the next reading, at most five minutes.
      const double hours = i + 1 < group.size()
                               ? std::clamp(group[i]->dateTime.msecsTo(group[i + 1]->dateTime) / msPerHour, 0.0, maxHours)
                               : lastHours;
      // 120 W with the next reading two minutes later counts 4 Wh; thirty minutes later it is held
      // for five and counts 10 Wh. Of two readings at the same time the first spans no time and
      // adds nothing.
      const double wh = p * hours;
      // The group is sorted by time, so the pointer's distance from the start of m_readings gives
      // back the reading's original position.
      m_readingWh[group[i] - m_readings.constData()] = wh;
      e.totalWh += wh;
      if (p <= standbyWatts) e.standbyWh += wh;
    }
    out.append(e);
  }
  return out;
}

double EnergyAnalytics::totalWh() const {
  double total = 0;
  for (const SocketEnergy& e : energyBySocket()) total += e.totalWh;
  return total;
}

QList<double> EnergyAnalytics::hourlyWh(const QDateTime& to, int hours) const {
  QList<double> buckets(std::max(hours, 0), 0.0);
  // Called for its side effect: m_readingWh is not filled until integrate() has run.
  energyBySocket();
  for (qsizetype i = 0; i < m_readings.size(); ++i) {
    // Whole hours back from `to`, the fraction dropped toward zero.
    const qint64 back = m_readings[i].dateTime.msecsTo(to) / 3'600'000;
    if (back < 0 || back > hours - 1) continue;
    // The last bucket is the newest hour. With hours = 24 a reading 90 minutes before `to` has
    // back = 1 and lands in bucket 22, with all its energy even if it was held into the next hour.
    buckets[hours - 1 - back] += m_readingWh[i];
  }
  return buckets;
}

QList<LivePower> EnergyAnalytics::livePower() const {
  QList<LivePower> rows;
  const QList<SocketEnergy>& sockets = energyBySocket();
  rows.reserve(sockets.size());
  for (const SocketEnergy& e : sockets)
    rows.append({socketNameOf(e.deviceId, e.socketId), nonNegative(m_readings[e.latest].watts)});
  sortHighestFirst(rows, [](const LivePower& p) { return p.watts; });
  return rows;
}

QList<SocketBar> EnergyAnalytics::socketBars() const {
  QList<SocketBar> bars;
  for (const SocketEnergy& e : energyBySocket())
    if (e.totalWh > 0) bars.append({socketNameOf(e.deviceId, e.socketId), e.totalWh, e.standbyWh});
  sortHighestFirst(bars, [](const SocketBar& b) { return b.totalWh; });
  return bars;
}

QList<EnergySegment> EnergyAnalytics::donutByDevice() const {
  QHash<QString, qsizetype> index;
  QList<EnergySegment> segments;
  for (const SocketEnergy& e : energyBySocket()) {
    // Checked before the lookup, so a device whose sockets used nothing gets no segment.
    if (!(e.totalWh > 0)) continue;
    auto it = index.constFind(e.deviceId);
    if (it == index.constEnd()) {
      index.insert(e.deviceId, segments.size());
      segments.append({deviceNameOf(e.deviceId), e.totalWh});
    } else {
      segments[*it].valueWh += e.totalWh;
    }
  }
  sortHighestFirst(segments, [](const EnergySegment& s) { return s.valueWh; });
  return segments;
}

QString formatEnergy(double wh, const QString& localeName) {
  return formatUnit(localeName, wh, "Wh", "kWh");
}

QString formatWatts(double watts, const QString& localeName) {
  return formatUnit(localeName, watts, "W", "kW");
}

// Seven colours: an index above 6 has none, so a caller with more segments has to limit or wrap
// it.
QList<QColor> energySegmentColors(const HalvixColors& colors) {
  return {colors.primary, colors.info, colors.success, colors.warning, colors.secondary, colors.accent, colors.alert};
}
