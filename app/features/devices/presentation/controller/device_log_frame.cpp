/*
 * Drives a log page for one kind of device: it lists the devices to choose from, holds the chosen
 * device and date range, and loads the matching records. init() reads the device list, settles the
 * selection and then hands over to reload(), which setKind(), preset() and selectDevice() also end
 * in. The day pickers and setRange() just change the range, so the caller has to ask for the
 * reload. Requests are coroutines that can outlive the frame or the kind they were sent for, so
 * members are touched after such an await only once a QPointer and the kind's key have been
 * checked. changed() tells the page to read the state again.
 */
#include "features/devices/presentation/controller/device_log_frame.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/json_read.h"
#include "features/devices/data/device_log_records.h"
#include "features/devices/data/device_logs_api.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

// The first name key whose value is neither missing nor null decides the name, and later keys are
// not tried even if that value gives no text; the id then stands in.
DeviceLogChoice DeviceLogChoice::from(const QJsonObject& device, const QStringList& nameKeys) {
  DeviceLogChoice choice;
  choice.id = JsonRead::firstPresent(device, {u"id", u"Id"}).value_or(QString());
  for (const QString& key : nameKeys) {
    const QJsonValue v = device.value(key);
    if (v.isUndefined() || v.isNull()) continue;
    choice.name = JsonRead::optString(v).value_or(QString());
    break;
  }
  if (choice.name.isEmpty()) choice.name = choice.id;
  // "IsActive" is looked at only when "isActive" is missing. A device with neither key counts as
  // active, while a null, a number or a text counts as inactive.
  QJsonValue active = device.value(QLatin1String("isActive"));
  if (active.isUndefined()) active = device.value(QLatin1String("IsActive"));
  choice.active = active.isUndefined() || (active.isBool() && active.toBool());
  return choice;
}

DeviceLogWindow DeviceLogWindow::dragged(double start, double end, double dataStart, double dataEnd, double dx,
                                         double chartWidth) {
  // The lower bound of 1 keeps a window of no width movable, and the one below keeps the division
  // valid on a chart 64 wide or narrower.
  const double span = std::max(end - start, 1.0);
  const double usable = std::max(chartWidth - 64, 1.0);
  // Pixels become data units with the sign turned. A window of 5000 to 9000 on a chart 464 wide
  // has 400 usable, so dx = 100 shifts it by -1000 to 4000 to 8000.
  const double shift = -dx * span / usable;
  double newStart = start + shift;
  double newEnd = end + shift;
  if (newStart < dataStart) {
    const double by = dataStart - newStart;
    newStart += by;
    newEnd += by;
  }
  // Both ends move by the same amount, which keeps the width. With data ending at 10000, a window
  // pushed to 7000 to 11000 comes back to 6000 to 10000.
  if (newEnd > dataEnd) {
    const double by = newEnd - dataEnd;
    newStart -= by;
    newEnd -= by;
  }
  return {qint64(std::trunc(newStart)), qint64(std::trunc(newEnd))};
}

DeviceLogFrame::DeviceLogFrame(DeviceLogKind kind, QObject* parent) : QObject(parent), m_kind(std::move(kind)) {
  // The starting range is the last 24 hours, which agrees with m_presetDays starting at 1. m_from
  // is derived from m_to, so the clock is read once.
  m_to = now();
  m_from = m_to.addSecs(-86'400);
  m_devices = {{QStringLiteral("all"), QString(), true}};
}

QDateTime DeviceLogFrame::now() const { return Clock::instance().nowUtc().toLocalTime(); }

QCoro::Task<QList<QJsonObject>> DeviceLogFrame::fetchRange(QString path, QString idKey, QDateTime from, QDateTime to,
                                                           std::optional<QString> deviceId) {
  // Every Apply asks for another range: an offline copy would never be read.
  const ApiResponse response =
      co_await DeviceLogsApi::range(std::move(path), std::move(idKey), std::move(from), std::move(to), std::move(deviceId));
  co_return DeviceLogRecords::rangeList(response);
}

// The kind is replaced before init() runs, so a request still running for the old kind finds
// another key when it returns and drops its answer. The date range is kept across the change.
QCoro::Task<> DeviceLogFrame::setKind(DeviceLogKind kind) {
  m_kind = std::move(kind);
  m_selected = QStringLiteral("all");
  m_devices = {{QStringLiteral("all"), QString(), true}};
  m_records.clear();
  ++m_revision;
  Q_EMIT changed();
  co_await init();
}

QCoro::Task<> DeviceLogFrame::init() {
  QPointer<DeviceLogFrame> self(this);
  m_starting = true;
  Q_EMIT changed();
  // Copied because setKind() can replace m_kind during the awaits below; the copy also serves for
  // the comparison afterwards.
  const DeviceLogKind kind = m_kind;
  bool listFailed = false;
  QList<QJsonObject> objects;
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (kind.deviceListLimit) {
      // Shared ownership lets a fetch that is still running when the limit passes write its result
      // without touching this coroutine's locals.
      auto result = std::make_shared<std::optional<QList<QJsonObject>>>();
      auto failure = std::make_shared<bool>(false);
      // The lambda captures nothing and takes its data by value, so everything the coroutine needs
      // lives in its own frame.
      auto fetch = [](DeviceLogKind k, QString user, std::shared_ptr<std::optional<QList<QJsonObject>>> out,
                      std::shared_ptr<bool> failed) -> QCoro::Task<> {
        try {
          *out = co_await k.fetchDevices(std::move(user));
        } catch (...) {
          // The page shows its failure line with Retry; the reason adds nothing there.
          *failed = true;
        }
      };
      std::vector<QCoro::Task<>> tasks;
      tasks.push_back(fetch(kind, userId, result, failure));
      const bool inTime = co_await waitAllWithin(std::move(tasks), *kind.deviceListLimit);
      // Running out of time, an exception and a missing result all count as a failed list.
      if (!inTime || *failure || !*result) listFailed = true;
      else objects = **result;
    } else {
      objects = co_await kind.fetchDevices(userId);
    }
  } catch (...) {
    // An unreadable device list leaves "all" as the only choice and says so.
    listFailed = true;
  }
  if (!self) co_return;
  if (kind.key != m_kind.key) co_return;  // another kind took over meanwhile
  QList<DeviceLogChoice> choices = {{QStringLiteral("all"), QString(), true}};
  for (const QJsonObject& device : objects) {
    DeviceLogChoice choice = DeviceLogChoice::from(device, kind.nameKeys);
    // Devices without an id or marked inactive are not offered, so a preselected one among them
    // falls back to "all" below.
    if (!choice.id.isEmpty() && choice.active) choices.append(std::move(choice));
  }
  if (!listFailed) m_devices = choices;
  // The preselection is used once; after the reset a later init() starts from the current
  // selection.
  if (m_preselect && !m_preselect->isEmpty()) m_selected = *m_preselect;
  m_preselect.reset();
  const bool listed = std::any_of(m_devices.begin(), m_devices.end(),
                                  [&](const DeviceLogChoice& c) { return c.id == m_selected; });
  if (!listed) m_selected = QStringLiteral("all");
  // A failed list ends start-up here, without a log request.
  if (listFailed) {
    m_starting = false;
    Q_EMIT changed();
    Q_EMIT devicesFailed();
    co_return;
  }
  co_await reload();
  if (!self) co_return;
  m_starting = false;
  Q_EMIT changed();
}

QCoro::Task<> DeviceLogFrame::reload() {
  if (m_busy) {
    // Apply twice: nothing new to ask. Other choices: once more at the end.
    if (!m_inFlight || !(current() == *m_inFlight)) m_again = true;
    co_return;
  }
  QPointer<DeviceLogFrame> self(this);
  m_busy = true;
  Q_EMIT changed();
  do {
    // Cleared before the choices are read, so a change made during the await sets it again and
    // leads to another round.
    m_again = false;
    const Request request = current();
    m_inFlight = request;
    const DeviceLogKind kind = m_kind;
    std::optional<QString> device;
    if (request.device != QLatin1String("all")) device = request.device;
    bool failed = false;
    QList<QJsonObject> loaded;
    try {
      // Two statements: g++ 12 evaluates both arms of a conditional holding co_await.
      if (kind.fetchLogs) loaded = co_await kind.fetchLogs(request.from, request.to, device);
      else loaded = co_await fetchRange(kind.path, kind.idKey, request.from, request.to, device);
    } catch (...) {
      // Ends in the page's failure line and its Retry, never in an empty list.
      failed = true;
    }
    if (!self) co_return;
    // In a do-while loop continue jumps to the condition, so a reload asked for meanwhile still
    // runs after a dropped or failed answer.
    if (request.kind != m_kind.key) continue;  // the page left that kind: not its records
    if (failed) {
      Q_EMIT loadFailed();
      continue;
    }
    const QStringList keys = kind.timeKeys;
    // The first time key that is present decides a record's place, even if its text cannot be read
    // as a time. A record with none of the keys gives no time.
    DeviceLogRecords::sortNewestFirst(loaded, [&keys](const QJsonObject& r) {
      for (const QString& key : keys) {
        const QJsonValue v = r.value(key);
        if (v.isUndefined() || v.isNull()) continue;
        return LogTime::parse(JsonRead::optString(v).value_or(QString()));
      }
      return std::optional<LogTime>();
    });
    m_records = std::move(loaded);
    ++m_revision;
    Q_EMIT changed();
  } while (m_again);
  // Reached when no further round is wanted. m_inFlight is compared only while m_busy is set, so
  // both end together.
  m_inFlight.reset();
  m_busy = false;
  Q_EMIT changed();
}

QCoro::Task<> DeviceLogFrame::preset(int days) {
  const QDateTime at = now();
  // The cast comes before the multiplication because 30000 days are 2,592,000,000 seconds, more
  // than an int holds.
  QDateTime from = at.addSecs(-qint64(days) * 86'400);
  const QDateTime earliest = at.addSecs(-qint64(kMaxPresetDays) * 86'400);
  // A longer preset is cut to 90 days, but m_presetDays keeps the number asked for: preset(120)
  // loads 90 days and reports 120.
  if (from < earliest) from = earliest;
  m_from = from;
  m_to = at;
  m_presetDays = days;
  Q_EMIT changed();
  co_await reload();
}

// The id is taken as given, without a look at m_devices. If a load is running, reload() notes the
// new choice and asks again when that load ends.
QCoro::Task<> DeviceLogFrame::selectDevice(QString id) {
  m_selected = std::move(id);
  Q_EMIT changed();
  co_await reload();
}

void DeviceLogFrame::setRange(const QDateTime& from, const QDateTime& to) {
  m_from = from;
  m_to = to;
  m_presetDays.reset();
  Q_EMIT changed();
}

QCoro::Task<> DeviceLogFrame::pickFrom(DeviceLogDayPrompt prompt) {
  QPointer<DeviceLogFrame> self(this);
  const QDateTime at = now();
  const std::optional<QDate> day =
      co_await prompt(m_from.toLocalTime().date(), at.addSecs(-qint64(kPickerDays) * 86'400).date(), at.date());
  if (!self || !day) co_return;
  // The time is read after the prompt has closed, so it belongs to the value held now. Seconds are
  // dropped: 14:35:20 becomes 14:35:00 on the new day.
  const QTime was = m_from.toLocalTime().time();
  m_from = QDateTime(*day, QTime(was.hour(), was.minute()));
  m_presetDays.reset();
  Q_EMIT changed();
}

QCoro::Task<> DeviceLogFrame::pickTo(DeviceLogDayPrompt prompt, bool endOfDay) {
  QPointer<DeviceLogFrame> self(this);
  const QDateTime at = now();
  const std::optional<QDate> day =
      co_await prompt(m_to.toLocalTime().date(), at.addSecs(-qint64(kPickerDays) * 86'400).date(), at.date());
  // A cancelled prompt leaves the end of the range and the preset mark as they were.
  if (!self || !day) co_return;
  const QTime was = m_to.toLocalTime().time();
  m_to = endOfDay ? QDateTime(*day, QTime(23, 59, 59)) : QDateTime(*day, QTime(was.hour(), was.minute()));
  m_presetDays.reset();
  Q_EMIT changed();
}
