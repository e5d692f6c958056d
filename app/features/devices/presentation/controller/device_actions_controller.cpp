#include "features/devices/presentation/controller/device_actions_controller.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "features/devices/data/device_control_api.h"
#include "l10n/keys/devices.h"
#include "platform/time_zone_name.h"

#include <QPointer>
#include <QScopeGuard>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

using namespace SocketSchedule;

namespace {

const QString kScheduleClipboardKey = QStringLiteral("scheduleClipboard");




QString scheduleAction(const QString& action) { return action == u"off" ? QStringLiteral("off") : QStringLiteral("on"); }

}  // namespace

DeviceActionsController::DeviceActionsController(DeviceActionsPrompts prompts, QObject* parent)
    : QObject(parent), m_prompts(std::move(prompts)) {}

QString DeviceActionsController::storageKey(const QString& deviceId, const QString& socketId) {
  return QStringLiteral("schedule:") + deviceId + u':' + socketId;
}

void DeviceActionsController::open(const QVariant& arguments) {
  if (m_opened) return;
  m_opened = true;
  if (arguments.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = arguments.toMap();
    auto field = [&map](const char* key) { return map.value(QLatin1String(key)).toString(); };
    m_deviceId = field("deviceId");
    m_socketId = field("socketId");
    m_deviceName = field("deviceName");
    m_socketName = field("socketName");
    m_socketIcon = field("socketIcon");
    m_withArguments = true;
    Q_EMIT changed();
  }
  fireAndForget(loadFromStorage(), QStringLiteral("schedule.local"));
  fireAndForget(loadFromBackend(), QStringLiteral("schedule.load"));
}

const DaySlots& DeviceActionsController::day(const QString& key) const {
  static const DaySlots none;
  const int i = dayIndex(key);
  return i < 0 ? none : m_schedule[size_t(i)];
}

bool DeviceActionsController::dayEnabled(const QString& key) const {
  const int i = dayIndex(key);
  return i < 0 || m_dayEnabled[size_t(i)];
}

Held DeviceActionsController::held(OrderedJson record) { return Held{m_nextRow++, std::move(record)}; }

DaySlots DeviceActionsController::heldList(const Records& records) {
  DaySlots out;
  for (const OrderedJson& r : records) out.append(held(r));
  return out;
}

void DeviceActionsController::markChanged(bool notify) {
  m_dirty = true;
  ++m_changes;
  if (notify) Q_EMIT changed();
}

void DeviceActionsController::message(const QString& value, bool error) {
  if (m_prompts.showMessage) {
    m_prompts.showMessage(value, error);
  } else if (error) {
    MessageService::showError(value);
  } else {
    MessageService::show(value);
  }
}

void DeviceActionsController::applyPlan(const Plan& plan, bool withEnabled) {
  for (int i = 0; i < kDayCount; ++i) m_schedule[size_t(i)] = heldList(plan.week[size_t(i)]);
  m_dayEnabled = plan.dayEnabled;
  m_oneTime = heldList(plan.oneTime);
  if (withEnabled && plan.enabled) m_enabled = *plan.enabled;
  m_dirty = false;
  Q_EMIT changed();
}

QCoro::Task<> DeviceActionsController::loadFromStorage() {
  if (m_deviceId.isEmpty() || m_socketId.isEmpty()) co_return;
  const std::optional<QString> stored = Preferences::instance().getString(storageKey(m_deviceId, m_socketId));
  if (!stored) co_return;
  const std::optional<Plan> plan = readLocalCopy(*stored);
  // The old copy never replaces the backend's plan or the user's changes.
  if (!plan || m_backendApplied || m_dirty) co_return;
  applyPlan(*plan, false);
}

QCoro::Task<> DeviceActionsController::loadFromBackend() { return backendLoad(true); }

QCoro::Task<> DeviceActionsController::refresh() { return backendLoad(false); }

QCoro::Task<> DeviceActionsController::backendLoad(bool opening) {
  QPointer<DeviceActionsController> self(this);
  if (m_deviceId.isEmpty() || m_socketId.isEmpty()) co_return;
  const QString deviceId = m_deviceId;
  const QString socketId = m_socketId;
  ++m_loads;
  const auto done = qScopeGuard([self] {
    if (self) --self->m_loads;
  });
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty()) co_return;
    const ApiResponse response = co_await DeviceControlApi::socketSchedule(userId, deviceId, socketId);
    if (!self) co_return;
    applyBackend(response.data.value_or(QJsonObject()), opening);
  } catch (...) {
    // A failed load keeps what is shown.
  }
}

bool DeviceActionsController::applyBackend(const QJsonObject& data, bool opening) {
  const std::optional<Plan> plan = readBackend(data);
  if (!plan) return false;
  // A slow first answer does not wipe what the user did since opening.
  if (opening && m_dirty) return false;
  m_backendApplied = true;
  applyPlan(*plan, true);
  return true;
}

OrderedJson DeviceActionsController::upsertBody(const QString& timezone) const {
  return SocketSchedule::upsertBody(m_deviceId, m_socketId, m_enabled, m_dayEnabled, m_schedule, m_oneTime, timezone);
}

QCoro::Task<> DeviceActionsController::save() {
  QPointer<DeviceActionsController> self(this);
  if (m_deviceId.isEmpty() || m_socketId.isEmpty() || m_saving) co_return;
  m_saving = true;
  Q_EMIT changed();
  std::optional<QString> failure;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty()) throw std::runtime_error("no user");
    const quint64 sentAt = m_changes;
    const ApiResponse response = co_await DeviceControlApi::saveSocketSchedule(
        userId, upsertBody(TimeZoneName::localAt(Clock::instance().nowUtc())));
    if (!self) co_return;
    const AppLocalizations& t = AppLocalizations::of(this);
    message(response.message.isEmpty() ? t.text(tx::devicesScheduleSaved) : response.message, false);
    // An edit made while the save ran is not in what was sent.
    if (m_changes == sentAt) m_dirty = false;
  } catch (const ApiException& e) {
    failure = e.message();
  } catch (...) {
    // A rate limit, no user or a broken session: the red snack bar says the save failed.
    failure = QString();
  }
  if (!self) co_return;
  if (failure) message(failure->isEmpty() ? AppLocalizations::of(this).text(tx::devicesScheduleSaveFailed) : *failure, true);
  m_saving = false;
  Q_EMIT changed();
}

QCoro::Task<> DeviceActionsController::clearAll() {
  QPointer<DeviceActionsController> self(this);
  bool yes = false;
  if (m_prompts.confirmClearAll) {
    QCoro::Task<bool> asked = m_prompts.confirmClearAll();
    yes = co_await std::move(asked);
  }
  if (!self || !yes) co_return;
  for (DaySlots& d : m_schedule) d.clear();
  m_dayEnabled.fill(true);
  m_oneTime.clear();
  markChanged();
  Preferences::instance().remove(storageKey(m_deviceId, m_socketId));
}

void DeviceActionsController::copyDay(const QString& key) {
  if (dayIndex(key) < 0) return;
  Preferences::instance().setString(kScheduleClipboardKey, clipboardText(key, day(key)));
}

void DeviceActionsController::pasteDay(const QString& key) {
  const int i = dayIndex(key);
  if (i < 0) return;
  const std::optional<QString> stored = Preferences::instance().getString(kScheduleClipboardKey);
  if (!stored) return;
  const std::optional<Records> items = readClipboard(*stored);
  if (!items) return;
  m_schedule[size_t(i)] = heldList(*items);
  markChanged();
}

QCoro::Task<> DeviceActionsController::pickAddTime() {
  QPointer<DeviceActionsController> self(this);
  if (!m_prompts.pickTime) co_return;
  QCoro::Task<std::optional<QTime>> asked = m_prompts.pickTime(m_addTime);
  const std::optional<QTime> picked = co_await std::move(asked);
  if (!self || !picked || !picked->isValid()) co_return;
  m_addTime = QTime(picked->hour(), picked->minute());
  Q_EMIT changed();
}

void DeviceActionsController::setAddAction(const QString& action) {
  m_addAction = scheduleAction(action);
  Q_EMIT changed();
}

void DeviceActionsController::setSimpleDay(const QString& key) {
  m_simpleDay = dayIndex(key) < 0 ? everyday() : key;
  Q_EMIT changed();
}

void DeviceActionsController::toggleAddDay(const QString& key) {
  if (dayIndex(key) < 0) return;
  if (m_addDays.contains(key)) {
    m_addDays.removeAll(key);
  } else {
    m_addDays.append(key);
  }
  markChanged();
}

bool DeviceActionsController::addTo(int i, const QString& time, const QString& action) {
  DaySlots list = m_schedule[size_t(i)];
  if (holdsKey(list, time + u'|' + action)) return false;
  const QString id = freshId([&list](const QString& candidate) { return holdsId(list, candidate); });
  list.append(held(SocketSchedule::slot(id, time, action, true)));
  sortByTime(list);
  m_schedule[size_t(i)] = list;
  return true;
}

void DeviceActionsController::addSlotForDay(const QString& key) {
  if (!m_enabled) return;
  const QString time = timeText(m_addTime);
  if (key == everyday()) {
    for (int i = 0; i < kDayCount; ++i) addTo(i, time, m_addAction);
    markChanged();
    return;
  }
  const int i = dayIndex(key);
  if (i < 0 || !addTo(i, time, m_addAction)) return;
  markChanged();
}

void DeviceActionsController::addSlot() {
  if (!m_enabled) return;
  const QString time = timeText(m_addTime);
  for (const QString& key : m_addDays)
    if (const int i = dayIndex(key); i >= 0) addTo(i, time, m_addAction);
  markChanged();
}

bool DeviceActionsController::addSlotWith(const QString& key, const QTime& time, const QString& action) {
  const int i = dayIndex(key);
  if (!m_enabled || i < 0 || !addTo(i, timeText(time), scheduleAction(action))) return false;
  markChanged();
  return true;
}

QCoro::Task<> DeviceActionsController::addSlotForDaySheet(QString key) {
  QPointer<DeviceActionsController> self(this);
  if (!m_prompts.slotSheet || dayIndex(key) < 0) co_return;
  QCoro::Task<std::optional<ScheduleSheetResult>> asked =
      m_prompts.slotSheet(ScheduleSheet{ScheduleSheet::Kind::addToDay, key, m_addTime, m_addAction});
  const std::optional<ScheduleSheetResult> result = co_await std::move(asked);
  if (!self || !result) co_return;
  addSlotWith(key, result->time, result->action);
}

void DeviceActionsController::updateSlot(const QString& key, quint64 row, const OrderedJson& changes) {
  const int i = dayIndex(key);
  if (!m_enabled || i < 0 || !changes.is_object()) return;
  DaySlots list = m_schedule[size_t(i)];
  const auto it = std::find_if(list.begin(), list.end(), [row](const Held& h) { return h.row == row; });
  if (it == list.end()) return;
  OrderedJson copy = it->record;
  for (auto c = changes.begin(); c != changes.end(); ++c) copy[c.key()] = c.value();
  it->record = std::move(copy);
  m_schedule[size_t(i)] = list;
  const bool onlyEnabled = changes.size() == 1 && changes.contains("enabled");
  markChanged(!onlyEnabled);
  if (onlyEnabled) Q_EMIT slotEnabledChanged(key, row, flag(changes, "enabled"));
}

void DeviceActionsController::removeSlot(const QString& key, quint64 row) {
  const int i = dayIndex(key);
  if (!m_enabled || i < 0) return;
  DaySlots list = m_schedule[size_t(i)];
  list.removeIf([row](const Held& h) { return h.row == row; });
  m_schedule[size_t(i)] = list;
  markChanged();
}

QCoro::Task<> DeviceActionsController::editSlotSheet(QString key, quint64 row) {
  QPointer<DeviceActionsController> self(this);
  const DaySlots& list = day(key);
  const auto it = std::find_if(list.begin(), list.end(), [row](const Held& h) { return h.row == row; });
  if (!m_prompts.slotSheet || it == list.end()) co_return;
  const QString time = text(it->record, "time");
  const ScheduleSheet sheet{ScheduleSheet::Kind::edit, key, parseTimeOfDay(time.isEmpty() ? QStringLiteral("00:00") : time),
                            scheduleAction(text(it->record, "action"))};
  QCoro::Task<std::optional<ScheduleSheetResult>> asked = m_prompts.slotSheet(sheet);
  const std::optional<ScheduleSheetResult> result = co_await std::move(asked);
  if (!self || !result) co_return;
  OrderedJson changes = OrderedJson::object();
  changes["time"] = utf8(timeText(result->time));
  changes["action"] = utf8(scheduleAction(result->action));
  updateSlot(key, row, changes);
  if (const int i = dayIndex(key); i >= 0) {
    sortByTime(m_schedule[size_t(i)]);
    Q_EMIT changed();
  }
}

DeviceActionsController::EverydayState DeviceActionsController::everydayState(const QString& key) const {
  bool all = true;
  bool any = false;
  for (const DaySlots& d : m_schedule)
    for (const Held& h : d)
      if (keyOf(h.record) == key) {
        const bool on = flag(h.record, "enabled");
        all = all && on;
        any = any || on;
      }
  if (!any) return EverydayState::none;
  return all ? EverydayState::all : EverydayState::some;
}

void DeviceActionsController::toggleEveryday(const QString& key) {
  const bool enable = everydayState(key) == EverydayState::none;
  for (DaySlots& d : m_schedule) {
    DaySlots list = d;
    for (Held& h : list)
      if (keyOf(h.record) == key) {
        OrderedJson copy = h.record;
        copy["enabled"] = enable;
        h.record = std::move(copy);
      }
    d = list;
  }
  markChanged();
}

void DeviceActionsController::moveEveryday(const QString& key, const QTime& time, const QString& action) {
  const QString newTime = timeText(time);
  const QString newAction = scheduleAction(action);
  const QString newKey = newTime + u'|' + newAction;
  if (newKey == key) return;
  for (DaySlots& d : m_schedule) {
    DaySlots list = d;
    if (holdsKey(list, newKey)) {
      list.removeIf([&key](const Held& h) { return keyOf(h.record) == key; });
    } else {
      for (Held& h : list)
        if (keyOf(h.record) == key) {
          OrderedJson copy = h.record;
          copy["time"] = utf8(newTime);
          copy["action"] = utf8(newAction);
          h.record = std::move(copy);
        }
    }
    sortByTime(list);
    d = list;
  }
  markChanged();
}

QCoro::Task<> DeviceActionsController::editEverydaySheet(QString key) {
  QPointer<DeviceActionsController> self(this);
  if (!m_prompts.slotSheet) co_return;
  const qsizetype bar = key.indexOf(u'|');
  const ScheduleSheet sheet{ScheduleSheet::Kind::everydayEdit, everyday(),
                            parseTimeOfDay(bar < 0 ? key : key.left(bar)),
                            scheduleAction(bar < 0 ? QString() : key.mid(bar + 1))};
  QCoro::Task<std::optional<ScheduleSheetResult>> asked = m_prompts.slotSheet(sheet);
  const std::optional<ScheduleSheetResult> result = co_await std::move(asked);
  if (!self || !result) co_return;
  moveEveryday(key, result->time, result->action);
}

void DeviceActionsController::removeEveryday(const QString& key) {
  for (DaySlots& d : m_schedule) {
    DaySlots list = d;
    list.removeIf([&key](const Held& h) { return keyOf(h.record) == key; });
    d = list;
  }
  markChanged();
}

void DeviceActionsController::setEnabled(bool enabled) {
  m_enabled = enabled;
  markChanged();
}

void DeviceActionsController::setDayEnabled(const QString& key, bool enabled) {
  const int i = dayIndex(key);
  if (i < 0) return;
  m_dayEnabled[size_t(i)] = enabled;
  markChanged();
}

QCoro::Task<> DeviceActionsController::pickOneTime() {
  QPointer<DeviceActionsController> self(this);
  if (!m_prompts.pickDate || !m_prompts.pickTime) co_return;
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  const QDateTime initial = m_oneTimeAt.value_or(now);
  QCoro::Task<std::optional<QDate>> dateAsked =
      m_prompts.pickDate(now.addSecs(-60).date(), now.addDays(365).date(), initial.date());
  const std::optional<QDate> date = co_await std::move(dateAsked);
  if (!self || !date || !date->isValid()) co_return;
  QCoro::Task<std::optional<QTime>> timeAsked = m_prompts.pickTime(QTime(initial.time().hour(), initial.time().minute()));
  const std::optional<QTime> time = co_await std::move(timeAsked);
  if (!self || !time || !time->isValid()) co_return;
  setOneTimeAt(QDateTime(*date, QTime(time->hour(), time->minute())));
}

void DeviceActionsController::setOneTimeAt(const std::optional<QDateTime>& local) {
  m_oneTimeAt = local;
  m_oneTimeInPast = false;
  Q_EMIT changed();
}

void DeviceActionsController::setOneTimeAction(const QString& action) {
  m_oneTimeAction = scheduleAction(action);
  Q_EMIT changed();
}

void DeviceActionsController::addOneTime() {
  if (!m_enabled || !m_oneTimeAt) return;
  // A moment gone by would never run: it is refused, not kept to be dropped.
  if (m_oneTimeAt->toUTC() <= Clock::instance().nowUtc()) {
    m_oneTimeInPast = true;
    Q_EMIT changed();
    return;
  }
  const QString at = oneTimeInstant(*m_oneTimeAt);
  const bool known = std::any_of(m_oneTime.begin(), m_oneTime.end(), [&](const Held& h) {
    return text(h.record, "atUtc") == at && text(h.record, "action") == m_oneTimeAction;
  });
  if (!known) {
    DaySlots list = m_oneTime;
    OrderedJson entry = OrderedJson::object();
    entry["id"] = utf8(freshId([&list](const QString& id) { return holdsId(list, id); }));
    entry["atUtc"] = utf8(at);
    entry["action"] = utf8(m_oneTimeAction);
    entry["enabled"] = true;
    list.append(held(std::move(entry)));
    std::stable_sort(list.begin(), list.end(),
                     [](const Held& a, const Held& b) { return text(a.record, "atUtc") < text(b.record, "atUtc"); });
    m_oneTime = list;
  }
  m_oneTimeAt.reset();
  markChanged();
}

void DeviceActionsController::setOneTimeEnabled(quint64 row, bool enabled) {
  if (!m_enabled) return;
  DaySlots list = m_oneTime;
  const auto it = std::find_if(list.begin(), list.end(), [row](const Held& h) { return h.row == row; });
  if (it == list.end()) return;
  OrderedJson copy = it->record;
  copy["enabled"] = enabled;
  it->record = std::move(copy);
  m_oneTime = list;
  markChanged();
}

void DeviceActionsController::removeOneTime(quint64 row) {
  if (!m_enabled) return;
  m_oneTime.removeIf([row](const Held& h) { return h.row == row; });
  markChanged();
}
