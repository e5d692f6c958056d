#pragma once

// What the range log pages (detectors, covers, voice hubs, temperature
// sensors) share: the device chooser, the range with its presets and day
// pickers, one request for the whole range and its records, newest first.
//
// Every request carries its kind, device and range. An answer for a kind
// the page has left is dropped; a reload asked for while one runs with other
// choices runs once more when it ends, and one with the same choices (Apply
// pressed twice) is not sent again.

#include "core/runtime/clock.h"
#include "core/shared/utils/log_time.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct DeviceLogChoice {
  QString id;  // "all" for every device of the kind
  QString name;
  bool active = true;

  // From one device object: "id"/"Id" as text, the first name key with text
  // (else the id), and active unless "isActive"/"IsActive" is present and not
  // the JSON boolean true.
  static DeviceLogChoice from(const QJsonObject& device, const QStringList& nameKeys);
};

// What differs between the pages.
struct DeviceLogKind {
  // Changes with every kind the page shows; answers of another are dropped.
  QString key;
  QString path;   // "/FlameDetector/logs"
  QString idKey;  // "flameDetectorId"
  QStringList nameKeys;
  // Keys of a record's date, tried in order.
  QStringList timeKeys = {QStringLiteral("createdDate"), QStringLiteral("CreatedDate")};
  std::function<QCoro::Task<QList<QJsonObject>>(QString userId)> fetchDevices;
  // The log request; by default GET `path` with "from", "to" and `idKey`.
  std::function<QCoro::Task<QList<QJsonObject>>(QDateTime from, QDateTime to, std::optional<QString> deviceId)>
      fetchLogs;
  // The device list may take this long at most (none: as long as it takes).
  std::optional<Millis> deviceListLimit;
};

// A chart window moved by a horizontal drag of `dx` pixels on a chart
// `chartWidth` wide (dragging right shows earlier times): it keeps its width
// and stops at the data's ends, then is cut to whole milliseconds.
struct DeviceLogWindow {
  qint64 start = 0;
  qint64 end = 0;
  static DeviceLogWindow dragged(double start, double end, double dataStart, double dataEnd, double dx,
                                 double chartWidth);
};

// A day picker: the chosen day, or nullopt when cancelled.
using DeviceLogDayPrompt = std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QDate first, QDate last)>;

class DeviceLogFrame final : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxPresetDays = 90;
  static constexpr int kPickerDays = 365;

  explicit DeviceLogFrame(DeviceLogKind kind, QObject* parent = nullptr);

  // The range request: GET `path` with "from" and "to" in UTC
  // and the device under `idKey`; never kept offline (each range is new).
  static QCoro::Task<QList<QJsonObject>> fetchRange(QString path, QString idKey, QDateTime from, QDateTime to,
                                                    std::optional<QString> deviceId);

  const DeviceLogKind& kind() const { return m_kind; }
  const QList<DeviceLogChoice>& devices() const { return m_devices; }
  const QString& selectedDevice() const { return m_selected; }
  const QDateTime& from() const { return m_from; }
  const QDateTime& to() const { return m_to; }
  // The days of the preset the range was last set from (1 at the start);
  // none once a day was picked for either end.
  std::optional<int> presetDays() const { return m_presetDays; }
  bool starting() const { return m_starting; }
  bool busy() const { return m_busy; }
  // The records, newest first; a failed load keeps the previous ones.
  const QList<QJsonObject>& records() const { return m_records; }
  // Bumped whenever the records are replaced.
  int recordsRevision() const { return m_revision; }

  // The device the route named; it is selected when the list holds it, active.
  void preselect(const QString& deviceId) { m_preselect = deviceId; }
  // Another kind: "all", no devices, no records, and start-up again.
  QCoro::Task<> setKind(DeviceLogKind kind);

  // Start-up: the user's devices of the kind, then the records. A failed
  // device list leaves "All" alone and is rethrown after the records loaded.
  QCoro::Task<> init();
  QCoro::Task<> reload();
  // The last `days` days up to now, at most 90, then a reload.
  QCoro::Task<> preset(int days);
  QCoro::Task<> selectDevice(QString id);
  // The day picked keeps the hour and minute of the old value; the end may
  // instead become the day's last second. Neither reloads.
  QCoro::Task<> pickFrom(DeviceLogDayPrompt prompt);
  QCoro::Task<> pickTo(DeviceLogDayPrompt prompt, bool endOfDay = false);
  void setRange(const QDateTime& from, const QDateTime& to);
  void setTo(const QDateTime& to) { m_to = to; }

Q_SIGNALS:
  void changed();
  // A log request failed; the records stay as they were.
  void loadFailed();
  // The device list failed (or was late).
  void devicesFailed();

private:
  struct Request {
    QString kind;
    QString device;
    QDateTime from;
    QDateTime to;
    bool operator==(const Request&) const = default;
  };
  Request current() const { return {m_kind.key, m_selected, m_from, m_to}; }
  QDateTime now() const;

  DeviceLogKind m_kind;
  QList<DeviceLogChoice> m_devices;
  QString m_selected = QStringLiteral("all");
  std::optional<QString> m_preselect;
  QDateTime m_from;
  QDateTime m_to;
  std::optional<int> m_presetDays = 1;
  bool m_starting = true;
  bool m_busy = false;
  bool m_again = false;
  std::optional<Request> m_inFlight;
  QList<QJsonObject> m_records;
  int m_revision = 0;
};
