#pragma once

// What the home screen knows of each device family besides the power
// strips, the per-user cache entry it shows before the network answers, and
// the readers of backend records the load and the live updates share.

#include "core/shared/models/extension_model.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A map that iterates in the order keys were first inserted.
template <typename T>
class InsertionMap {
public:
  bool contains(const QString& key) const { return m_values.contains(key); }
  const T* find(const QString& key) const {
    auto it = m_values.constFind(key);
    return it == m_values.cend() ? nullptr : &it.value();
  }
  void insert(const QString& key, T value) {
    if (!m_values.contains(key)) m_keys.append(key);
    m_values.insert(key, std::move(value));
  }
  void clear() {
    m_keys.clear();
    m_values.clear();
  }
  qsizetype size() const { return m_keys.size(); }
  bool isEmpty() const { return m_keys.isEmpty(); }
  const QList<QString>& keys() const { return m_keys; }
  const T& at(const QString& key) const { return m_values.find(key).value(); }
  template <typename F>
  qsizetype countIf(F test) const {
    qsizetype n = 0;
    for (const T& v : m_values) n += test(v) ? 1 : 0;
    return n;
  }

private:
  QList<QString> m_keys;
  QHash<QString, T> m_values;
};

struct TempReading {
  std::optional<double> temperatureC;
  std::optional<double> humidityPercent;
  std::optional<QDateTime> lastUpdateUtc;
  std::optional<bool> isAlive;

  // An omitted temperature, humidity or time keeps the old one.
  TempReading copyWith(std::optional<double> temperature, std::optional<double> humidity,
                       std::optional<QDateTime> lastUpdate, std::optional<bool> alive) const;
  bool operator==(const TempReading&) const = default;
};

struct IrDevice {
  QString id;
  QString label = QStringLiteral("IR Device");
  QString brand;
  QString deviceType;
  QString controllerId;
  QString userId;

  static IrDevice fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
  bool operator==(const IrDevice&) const = default;
};

// A detector, sensor, cover or voice hub. `kind` is the backend resource
// ("GasDetector", "Curtain"; empty for voice hubs); it and the name never change.
struct FamilyDeviceState {
  QString kind;
  QString name;
  bool isAlive = false;
  QJsonObject reading;
  std::optional<QDateTime> lastUpdateUtc;

  FamilyDeviceState copyWith(bool alive, std::optional<QJsonObject> newReading = std::nullopt,
                             std::optional<QDateTime> lastUpdate = std::nullopt) const;
  bool operator==(const FamilyDeviceState&) const = default;
};

namespace DashboardRecords {

// "id", else "Id", as text.
QString recordId(const QJsonObject& record);
// "isAlive", else "IsAlive", else "isActive", else "IsActive"; only the boolean true counts.
bool recordAlive(const QJsonObject& record);
// The first text of `keys` that is not empty, else the empty text.
QString firstText(const QJsonObject& record, const QStringList& keys);
// The first timestamp key present decides, even with a null value.
std::optional<QDateTime> parseTimestamp(const QJsonObject& record);
// Every non-null entry; "last…" keys lose their prefix.
QJsonObject lastReadingFromRecord(const QJsonObject& record);

std::optional<double> doubleFromCacheValue(const QJsonValue& value);
QJsonObject tempReadingToMap(const TempReading& reading);
TempReading tempReadingFromMap(const QJsonObject& map);
QJsonObject socketToMap(const SocketModel& socket);
QJsonObject extensionToMap(const ExtensionModel& device);

}  // namespace DashboardRecords

// The cache entry "dashboard:<user id>". Reading keeps every part that has
// its expected shape and drops the rest, so one bad part costs only itself.
struct DashboardCacheEntry {
  QList<ExtensionModel> extensions;
  InsertionMap<TempReading> temps;
  InsertionMap<QString> tempNames;
  QList<IrDevice> irDevices;
  std::optional<QString> userName;
  std::optional<QString> pictureUrl;
  QStringList skippedParts;

  static QString key(const QString& userId);
  static DashboardCacheEntry fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};
