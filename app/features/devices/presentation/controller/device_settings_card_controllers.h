#pragma once

// The controllers of the device page's two setting cards that edit values
// the backend keeps for a device: deep sleep (battery devices) and automatic
// firmware updates. Each holds the edited values and the stored ones; Save
// is offered only while they differ and nothing is being saved.

#include "features/devices/presentation/controller/device_config_card_context.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>

struct DeepSleepValues {
  bool enabled = false;
  int intervalMinutes = 30;
  int thresholdMinutes = 5;

  static constexpr int minInterval = 5;
  static constexpr int maxInterval = 1440;
  static constexpr int minThreshold = 1;
  static constexpr int maxThreshold = 120;

  // From a device record (camel or Pascal keys); numbers clamped, anything
  // else the defaults.
  static DeepSleepValues fromRecord(const QJsonObject& record);
  bool operator==(const DeepSleepValues&) const = default;
};

class DeepSleepCardController : public QObject {
  Q_OBJECT
public:
  static constexpr std::array<int, 4> presetIntervals{5, 15, 30, 60};

  explicit DeepSleepCardController(DeviceConfigCardContext context, QObject* parent = nullptr);
  // A new load: edited and stored values both become the record's.
  void setContext(DeviceConfigCardContext context);
  // The same device with other flags (frozen, ownership): the values stay.
  void updateFlags(DeviceConfigCardContext context);
  const DeviceConfigCardContext& context() const { return m_context; }

  // The record's own flag when it gives one, else the kind, else the route's type.
  static bool isBatteryCapable(const DeviceConfigCardContext& context);
  bool isBatteryCapable() const { return isBatteryCapable(m_context); }

  const DeepSleepValues& edited() const { return m_edited; }
  const DeepSleepValues& stored() const { return m_stored; }
  bool customInterval() const { return m_customInterval; }
  bool saving() const { return m_saving; }
  bool dirty() const { return m_edited != m_stored; }
  bool canSave() const { return !m_saving && dirty(); }
  // The number fields' texts; typing never rewrites them.
  QString intervalText() const { return m_intervalText; }
  QString thresholdText() const { return m_thresholdText; }

  void setEnabled(bool enabled);
  void choosePreset(int minutes);
  void chooseCustom();
  // A whole number sets the clamped value; other text changes nothing.
  void setIntervalText(const QString& text);
  void setThresholdText(const QString& text);

  QCoro::Task<> save();

Q_SIGNALS:
  void changed();

private:
  void apply();

  DeviceConfigCardContext m_context;
  DeepSleepValues m_edited;
  DeepSleepValues m_stored;
  bool m_customInterval = false;
  bool m_saving = false;
  QString m_intervalText;
  QString m_thresholdText;
};

class AutoUpdateCardController : public QObject {
  Q_OBJECT
public:
  explicit AutoUpdateCardController(DeviceConfigCardContext context, QObject* parent = nullptr);
  void setContext(DeviceConfigCardContext context);
  // The same device with other flags (frozen, ownership): the values stay.
  void updateFlags(DeviceConfigCardContext context);
  const DeviceConfigCardContext& context() const { return m_context; }

  bool enabled() const { return m_enabled; }
  int hour() const { return m_hour; }
  bool storedEnabled() const { return m_storedEnabled; }
  int storedHour() const { return m_storedHour; }
  bool saving() const { return m_saving; }
  bool dirty() const { return m_enabled != m_storedEnabled || m_hour != m_storedHour; }
  bool canSave() const { return !m_saving && dirty(); }

  void setEnabled(bool enabled);
  // Ignored while saving.
  void setHour(int hour);

  // Saves, then reloads the page.
  QCoro::Task<> save();

  // "02:00 – 03:00" for 2, "23:00 – 00:00" for 23.
  static QString windowLabel(int hour);

Q_SIGNALS:
  void changed();

private:
  DeviceConfigCardContext m_context;
  bool m_enabled = true;
  int m_hour = 2;
  bool m_storedEnabled = true;
  int m_storedHour = 2;
  bool m_saving = false;
};
