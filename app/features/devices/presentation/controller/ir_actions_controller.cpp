#include "features/devices/presentation/controller/ir_actions_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/number_text.h"
#include "features/devices/data/device_control_api.h"
#include "l10n/keys/devices.h"
#include "platform/time_zone_name.h"

#include <QJsonArray>
#include <QPointer>
#include <QTime>
#include <QVariantMap>

#include <algorithm>

using namespace SocketSchedule;

namespace {

// The language the time is typed in, for its digits.
QString typingLocale() { return AppLocalizationScope::instance().current().localeName(); }

OrderedJson irScheduleSlot(const QString& id, const QString& time, const QString& key) {
  OrderedJson s = OrderedJson::object();
  s["id"] = utf8(id);
  s["time"] = utf8(time);
  s["key"] = utf8(key);
  return s;
}

}  // namespace

IRActionsController::IRActionsController(IRActionsPrompts prompts, QObject* parent)
    : QObject(parent), m_prompts(std::move(prompts)) {}

QString IRActionsController::readIrId(const QVariant& arguments) {
  if (arguments.typeId() != QMetaType::QVariantMap) return {};
  return arguments.toMap().value(QStringLiteral("irId")).toString();
}

std::optional<QString> IRActionsController::normalizedTime(const QString& value, const QString& localeName) {
  // Hours and minutes in the reader's digits ("١٢:٣٠", "۷:۳۰", full-width
  // ones from an input method), each part a plain count: no sign, no decimal
  // sign, no grouping.
  QString typed = value.trimmed();
  typed.replace(QChar(0xFF1A), u':');
  const qsizetype colon = typed.indexOf(u':');
  if (colon < 0 || typed.indexOf(u':', colon + 1) >= 0) return std::nullopt;
  auto part = [&localeName](const QString& digits, qsizetype shortest, qsizetype longest) -> std::optional<int> {
    if (digits.isEmpty() || digits.size() > longest || digits.front().isSpace() || digits.back().isSpace()) return std::nullopt;
    const NumberText::Reading r = NumberText::read(localeName, digits);
    if (!r.ok() || r.signTyped || r.decimalSign || r.whole.size() != digits.size() || r.whole.size() < shortest)
      return std::nullopt;
    return r.whole.toInt();
  };
  const std::optional<int> hour = part(typed.left(colon), 1, 2);
  const std::optional<int> minute = part(typed.mid(colon + 1), 2, 2);
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return timeText(QTime(*hour, *minute));
}

void IRActionsController::init(const QVariant& arguments) {
  m_irId = readIrId(arguments);
  fireAndForget(load(), QStringLiteral("ir-schedule.load"));
}

const DaySlots& IRActionsController::day(const QString& key) const {
  static const DaySlots none;
  const int i = dayIndex(key);
  return i < 0 ? none : m_schedule[size_t(i)];
}

bool IRActionsController::dayEnabled(const QString& key) const {
  const int i = dayIndex(key);
  return i < 0 || m_dayEnabled[size_t(i)];
}

QCoro::Task<> IRActionsController::load() {
  QPointer<IRActionsController> self(this);
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  try {
    const ApiResponse response = co_await DeviceControlApi::irDevice(m_irId);
    if (!self) co_return;
    const QJsonObject data = response.data.value_or(QJsonObject());
    const std::optional<QString> label = JsonRead::firstPresent(data, {u"label", u"Label"});
    m_label = label.value_or(QStringLiteral("IR Device"));
    m_keys.clear();
    const QJsonValue keys = JsonRead::field(data, u"keys");
    if (keys.isArray())
      for (const QJsonValue& k : keys.toArray()) m_keys.append(readText(k));
    m_key = m_keys.isEmpty() ? QStringLiteral("power") : m_keys.first();
    // A plan stored with the device is what a save would replace.
    if (JsonRead::has(data, u"schedule") && JsonRead::has(data, u"dayEnabled") && JsonRead::has(data, u"enabled")) {
      const QJsonObject week = JsonRead::field(data, u"schedule").toObject();
      const QJsonObject days = JsonRead::field(data, u"dayEnabled").toObject();
      for (int i = 0; i < kDayCount; ++i) {
        DaySlots list;
        const QJsonValue v = week.value(dayKeys().at(i));
        for (const QJsonValue& e : v.toArray()) {
          if (!e.isObject()) continue;
          const QJsonObject o = e.toObject();
          QString id = readText(JsonRead::field(o, u"id"));
          if (id.isEmpty()) id = freshId([&list](const QString& c) { return holdsId(list, c); });
          const QString time = readText(JsonRead::field(o, u"time"));
          list.append({m_nextRow++, irScheduleSlot(id, normalizedTime(time).value_or(time), readText(JsonRead::field(o, u"key")))});
        }
        sortByTime(list);
        m_schedule[size_t(i)] = list;
        m_dayEnabled[size_t(i)] = readFlag(days.value(dayKeys().at(i)), true);
      }
      m_enabled = readFlag(JsonRead::field(data, u"enabled"), true);
      m_storedPlan = true;
    }
  } catch (...) {
    // Offline or refused: the error line says the device did not load.
    if (!self) co_return;
    m_error = IRActionsError::loadFailed;
  }
  m_loading = false;
  Q_EMIT changed();
}

OrderedJson IRActionsController::upsertBody(const QString& timezone) const {
  OrderedJson body = OrderedJson::object();
  body["irDeviceId"] = utf8(m_irId);
  body["enabled"] = m_enabled;
  OrderedJson days = OrderedJson::object();
  OrderedJson schedule = OrderedJson::object();
  for (int i = 0; i < kDayCount; ++i) {
    const std::string d = utf8(dayKeys().at(i));
    days[d] = m_dayEnabled[size_t(i)];
    OrderedJson items = OrderedJson::array();
    for (const Held& h : m_schedule[size_t(i)])
      items.push_back(irScheduleSlot(text(h.record, "id"), text(h.record, "time"), text(h.record, "key")));
    schedule[d] = std::move(items);
  }
  body["dayEnabled"] = std::move(days);
  body["schedule"] = std::move(schedule);
  body["timezone"] = utf8(timezone);
  return body;
}

QCoro::Task<> IRActionsController::save() {
  QPointer<IRActionsController> self(this);
  QString userId;
  try {
    const AuthSession session = co_await AuthStorage::read();
    userId = session.userId.value_or(QString());
  } catch (...) {
    // An unreadable session counts as nobody signed in.
  }
  if (!self) co_return;
  if (userId.isEmpty()) {
    m_error = IRActionsError::notLoggedIn;
    Q_EMIT changed();
    co_return;
  }
  if (!m_storedPlan) {
    bool yes = false;
    if (m_prompts.confirmReplace) {
      QCoro::Task<bool> asked = m_prompts.confirmReplace();
      yes = co_await std::move(asked);
    }
    if (!self || !yes) co_return;
  }
  bool ok = true;
  try {
    co_await DeviceControlApi::saveIrSchedule(userId, upsertBody(TimeZoneName::localAt(Clock::instance().nowUtc())));
  } catch (...) {
    // Any failure of the save shows in the error line.
    ok = false;
  }
  if (!self) co_return;
  if (ok) {
    m_storedPlan = true;
    m_error.reset();
    const QString saved = AppLocalizations::of(this).text(tx::devicesIrScheduleSaved);
    if (m_prompts.showMessage) {
      m_prompts.showMessage(saved);
    } else {
      MessageService::show(saved);
    }
  } else {
    m_error = IRActionsError::saveFailed;
  }
  Q_EMIT changed();
}

void IRActionsController::setAllDays(bool everyday) {
  m_addDays = everyday ? dayKeys() : QStringList{"Mon", "Tue", "Wed", "Thu", "Fri"};
  Q_EMIT changed();
}

void IRActionsController::setTime(const QString& value) {
  m_time = value;
  Q_EMIT timeEdited();
}

void IRActionsController::setKey(const QString& key) {
  m_key = key;
  Q_EMIT changed();
}

bool IRActionsController::canAdd() const { return !m_key.isEmpty() && normalizedTime(m_time, typingLocale()).has_value(); }

void IRActionsController::addSlot() {
  const std::optional<QString> time = normalizedTime(m_time, typingLocale());
  if (!time || m_key.isEmpty()) return;
  for (const QString& key : m_addDays) {
    const int i = dayIndex(key);
    if (i < 0) continue;
    DaySlots list = m_schedule[size_t(i)];
    const bool known = std::any_of(list.begin(), list.end(), [&](const Held& h) {
      return text(h.record, "time") == *time && text(h.record, "key") == m_key;
    });
    if (known) continue;
    list.append({m_nextRow++, irScheduleSlot(freshId([&list](const QString& c) { return holdsId(list, c); }), *time, m_key)});
    sortByTime(list);
    m_schedule[size_t(i)] = list;
  }
  Q_EMIT changed();
}

void IRActionsController::removeSlot(const QString& key, quint64 row) {
  const int i = dayIndex(key);
  if (i < 0) return;
  m_schedule[size_t(i)].removeIf([row](const Held& h) { return h.row == row; });
  Q_EMIT changed();
}

void IRActionsController::setEnabled(bool enabled) {
  m_enabled = enabled;
  Q_EMIT changed();
}

void IRActionsController::setDayEnabled(const QString& key, bool enabled) {
  const int i = dayIndex(key);
  if (i < 0) return;
  m_dayEnabled[size_t(i)] = enabled;
  Q_EMIT changed();
}
