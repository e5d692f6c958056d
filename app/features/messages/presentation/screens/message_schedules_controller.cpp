/*
 * Keeps the list of scheduled messages and the fields for a new one, and carries out adding,
 * editing and deleting. Adding and editing check their input, send it and then reload, so the list
 * always comes from the backend's answer and is never patched locally. Field times are local text
 * without an offset, while requests carry UTC; readTime, fieldText and checkedTime convert between
 * them. Dialogs come in through m_prompt. The controller may be destroyed during a wait, so the
 * coroutines hold a QPointer to it and test that before touching members again.
 */
#include "features/messages/presentation/screens/message_schedules_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/connections/connections_api.h"
#include "features/messages/data/direct_messages_api.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/utils/json_number.h"
#include "core/shared/utils/utc_time.h"
#include "l10n/keys/msg.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPointer>
#include <QVariantMap>

#include <exception>

namespace {

// The second spelling is tried only when the first is absent: {"id": null, "Id": "7"} gives an
// empty string, because null counts as present. Numbers and booleans become text; objects and
// arrays give an empty string.
QString scheduleField(const QJsonObject& json, const char* camel, const char* pascal) {
  QJsonValue v = json.value(QLatin1String(camel));
  if (v.isUndefined()) v = json.value(QLatin1String(pascal));
  if (v.isUndefined() || v.isNull()) return {};
  if (v.isString()) return v.toString();
  if (v.isDouble()) return JsonNumber::text(v);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

QList<QJsonObject> scheduleObjects(const QJsonArray& list) {
  QList<QJsonObject> out;
  for (const QJsonValue& v : list)
    if (v.isObject()) out.append(v.toObject());
  return out;
}

}  // namespace

MessageScheduleItem MessageScheduleItem::fromJson(const QJsonObject& json) {
  return {scheduleField(json, "id", "Id"), scheduleField(json, "recipientUserId", "RecipientUserId"),
          scheduleField(json, "text", "Text"), scheduleField(json, "whenUtc", "WhenUtc")};
}

MessageSchedulesController::MessageSchedulesController(const QVariant& routeArguments, QObject* parent)
    : QObject(parent) {
  // Arguments that are not a map are ignored. An empty recipient leaves m_recipient unset, which
  // add and recipientLabel rely on to tell that nobody is chosen.
  if (routeArguments.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap map = routeArguments.toMap();
  const QString recipient = map.value(QStringLiteral("recipient")).toString();
  if (!recipient.isEmpty()) m_recipient = recipient;
  const QString text = map.value(QStringLiteral("text")).toString();
  if (!text.isEmpty()) m_messageText = text;
}

void MessageSchedulesController::show(const QString& text) const {
  if (m_prompt.show)
    m_prompt.show(text);
  else
    MessageService::show(text);
}

void MessageSchedulesController::setTimeText(const QString& text) { m_timeText = text; }

QString MessageSchedulesController::recipientLabel() const {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (!m_recipientEmail.isEmpty()) return m_recipientEmail;
  if (m_recipient) return t.text(tx::msgScheduleUserId, *m_recipient);
  return t.text(tx::msgScheduleSelectFromMessages);
}

// Unwraps up to two levels: first "data" or "Data", then a list under "value", "items" or "data".
// So {"data": [..]}, {"data": {"items": [..]}} and {"items": [..]} all work. Any other shape gives
// an empty list, not an error.
QList<QJsonObject> MessageSchedulesController::extractList(const std::optional<QJsonObject>& data) {
  const QJsonObject map = data.value_or(QJsonObject());
  QJsonValue candidate = QJsonValue(map);
  if (!map.isEmpty()) {
    if (map.contains(QStringLiteral("data")))
      candidate = map.value(QStringLiteral("data"));
    else if (map.contains(QStringLiteral("Data")))
      candidate = map.value(QStringLiteral("Data"));
  }
  if (candidate.isArray()) return scheduleObjects(candidate.toArray());
  if (!candidate.isObject()) return {};
  const QJsonObject inner = candidate.toObject();
  for (const char* key : {"value", "items", "data"}) {
    const QJsonValue list = inner.value(QLatin1String(key));
    if (list.isArray()) return scheduleObjects(list.toArray());
  }
  return {};
}

// Text without an offset is read as local time and text ending in Z as UTC, so callers convert
// before comparing. Empty or unreadable text gives nullopt.
std::optional<QDateTime> MessageSchedulesController::readTime(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
  if (!at.isValid()) return std::nullopt;
  return at;
}

QString MessageSchedulesController::titleOf(const MessageScheduleItem& item) {
  const auto at = readTime(item.whenUtc);
  // An unreadable time is shown as received, so the item still has a title.
  if (!at) return item.whenUtc;
  return ClockText::monthDayAndTime(*at, true);
}

// Writes no offset, so the value must already be local for readTime to read it back correctly.
// Seconds are dropped: 14:30:45 becomes 14:30.
QString MessageSchedulesController::fieldText(const QDateTime& local) {
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

QCoro::Task<> MessageSchedulesController::start() { co_await load(); }

// Collects into a local list and replaces m_schedules only once the whole answer has been read.
// Loading stays on through the e-mail lookup, so list and recipient label are announced together.
// A failure of the schedules request is passed to the caller.
QCoro::Task<> MessageSchedulesController::load() {
  const QPointer<MessageSchedulesController> self(this);
  m_loading = true;
  Q_EMIT changed();
  const QDateTime now = Clock::instance().nowUtc();
  QList<MessageScheduleItem> kept;
  try {
    const ApiResponse answer = co_await DirectMessagesApi::schedules();
    for (const QJsonObject& o : extractList(answer.data)) {
      const MessageScheduleItem item = MessageScheduleItem::fromJson(o);
      if (item.id.isEmpty()) continue;
      const auto at = readTime(item.whenUtc);
      // Items due at or before the moment the load began are left out. One with an unreadable time
      // is kept, so it can still be edited or deleted.
      if (at && at->toUTC() <= now) continue;
      kept.append(item);
    }
  } catch (...) {
    // The schedules shown stay; the caller decides what the failure means.
    if (self) {
      // Without this reset the page would stay in its loading state after a failure.
      m_loading = false;
      Q_EMIT changed();
    }
    throw;
  }
  if (!self) co_return;
  m_schedules = std::move(kept);
  if (m_recipient) {
    const QString recipient = *m_recipient;
    try {
      const QString kind = QStringLiteral("connected");
      const QList<ConnectionListItem> connections = co_await ConnectionsApi::list(kind);
      if (!self) co_return;
      for (const ConnectionListItem& c : connections)
        if (c.user.userId == recipient) {
          // A connection without an e-mail leaves this empty, and recipientLabel falls back to the
          // user id.
          m_recipientEmail = c.user.email.value_or(QString());
          break;
        }
    } catch (const std::exception&) {
      // Without an e-mail the recipient shows as "User" and its id.
    }
    if (!self) co_return;
  }
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> MessageSchedulesController::reloadAfterChange() {
  try {
    co_await load();
  } catch (const std::exception&) {
    // The change itself went through; a failed reload is only reported, as at start.
    AppErrors::reportCaught(QStringLiteral("schedules.reload"));
  }
}

std::optional<QDateTime> MessageSchedulesController::checkedTime(const QString& text) const {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const auto at = readTime(text);
  // A time already past would be sent and then never listed, so it could not be changed or deleted here.
  if (!at || at->toUTC() <= Clock::instance().nowUtc()) {
    show(t.text(tx::msgScheduleInvalidDateTime));
    return std::nullopt;
  }
  return at->toUTC();
}

// The checks run in a fixed order and stop at the first failure, so one message shows at a time.
// An empty time is tested apart from an invalid one to ask for a choice instead of reporting an
// error.
QCoro::Task<> MessageSchedulesController::add() {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (!m_recipient) {
    show(t.text(tx::msgScheduleSelectRecipient));
    co_return;
  }
  const QString text = m_messageText.trimmed();
  if (text.isEmpty()) {
    show(t.text(tx::msgScheduleEnterMessage));
    co_return;
  }
  if (m_timeText.trimmed().isEmpty()) {
    show(t.text(tx::msgScheduleSelectDateTime));
    co_return;
  }
  const auto when = checkedTime(m_timeText);
  if (!when) co_return;
  const QPointer<MessageSchedulesController> self(this);
  const QJsonObject body{{QStringLiteral("recipientUserId"), *m_recipient},
                         {QStringLiteral("text"), text},
                         {QStringLiteral("whenUtc"), UtcTime::format(*when)}};
  bool sent = false;
  try {
    (void)co_await DirectMessagesApi::schedule(body);
    sent = true;
  } catch (const std::exception&) {
    // Told below: a request that did not go through shows its failure text.
  }
  if (!self) co_return;
  // On failure the fields keep their contents, so the reader can try again without typing anew.
  if (!sent) {
    show(t.text(tx::msgScheduleFailed));
    co_return;
  }
  // Cleared before the reload, so that a failed reload can't leave an already scheduled message in
  // the fields, ready to be sent twice.
  m_messageText.clear();
  m_timeText.clear();
  Q_EMIT fieldsChanged();
  co_await reloadAfterChange();
}

// Takes the item by value, because a reload during a wait may replace the list it came from.
QCoro::Task<> MessageSchedulesController::edit(MessageScheduleItem item) {
  if (item.id.isEmpty() || !m_prompt.editSchedule) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QPointer<MessageSchedulesController> self(this);
  const auto at = readTime(item.whenUtc);
  // An unreadable time opens the editor with an empty time field.
  const QString whenText = at ? fieldText(at->toLocalTime()) : QString();
  // The callback is copied so that it outlives the wait even if m_prompt is replaced meanwhile.
  const auto editor = m_prompt.editSchedule;
  const std::optional<MessageScheduleEdit> saved = co_await editor(item, whenText);
  if (!self || !saved) co_return;
  const QString text = saved->text.trimmed();
  if (text.isEmpty()) {
    show(t.text(tx::msgScheduleEnterMessage));
    co_return;
  }
  // The time is checked even if only the text was edited, so a schedule that came due while the
  // editor was open is refused.
  const auto when = checkedTime(saved->when);
  if (!when) co_return;
  const QJsonObject body{{QStringLiteral("id"), item.id},
                         {QStringLiteral("text"), text},
                         {QStringLiteral("whenUtc"), UtcTime::format(*when)}};
  bool sent = false;
  try {
    co_await DirectMessagesApi::updateSchedule(body);
    sent = true;
  } catch (const std::exception&) {
    // Told below: a request that did not go through shows its failure text.
  }
  if (!self) co_return;
  if (!sent) {
    show(t.text(tx::msgScheduleUpdateFailed));
    co_return;
  }
  co_await reloadAfterChange();
}

// Unlike add and edit, this awaits load directly, so a failed reload reaches the caller.
QCoro::Task<> MessageSchedulesController::remove(QString id) {
  const QPointer<MessageSchedulesController> self(this);
  try {
    co_await DirectMessagesApi::deleteSchedule(id);
  } catch (const std::exception&) {
    if (self) show(AppLocalizations::of(nullptr).text(tx::msgScheduleDeleteFailed));
  }
  if (!self) co_return;
  // Also after a failure: the list shows what the backend holds.
  co_await load();
}

QCoro::Task<> MessageSchedulesController::pickAddTime() {
  if (!m_prompt.pickDate || !m_prompt.pickTime) co_return;
  const QPointer<MessageSchedulesController> self(this);
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  const QDate today = now.date();
  // 365 days of 86,400 seconds, counted from now, give the last day on offer.
  const QDate last = now.addSecs(365LL * 86'400).date();
  const auto pickDate = m_prompt.pickDate;
  const std::optional<QDate> day = co_await pickDate(today, last, today);
  if (!self || !day) co_return;
  const auto pickTime = m_prompt.pickTime;
  const QTime startAt = now.time();
  const std::optional<QTime> time = co_await pickTime(startAt);
  if (!self || !time) co_return;
  // The time picked may already be past if the day is today; add catches that through checkedTime.
  m_timeText = fieldText(QDateTime(*day, *time, Qt::LocalTime));
  Q_EMIT fieldsChanged();
}

// Returns the text instead of writing m_timeText, which belongs to the new message. nullopt means
// a picker is missing or was dismissed, or the controller is gone.
QCoro::Task<std::optional<QString>> MessageSchedulesController::pickEditTime(QString current) {
  if (!m_prompt.pickDate || !m_prompt.pickTime) co_return std::nullopt;
  const QPointer<MessageSchedulesController> self(this);
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  const auto at = readTime(current);
  // The pickers open at the schedule's own time, or at the present when the current text can't be
  // read.
  const QDateTime from = at ? at->toLocalTime() : now;
  const auto pickDate = m_prompt.pickDate;
  // The range starts a day back, but checkedTime still refuses a past time when the edit is saved.
  const QDate first = now.addSecs(-86'400).date();
  const QDate last = now.addSecs(365LL * 86'400).date();
  const QDate startDay = from.date();
  const std::optional<QDate> day = co_await pickDate(first, last, startDay);
  if (!self || !day) co_return std::nullopt;
  const auto pickTime = m_prompt.pickTime;
  const QTime startAt = from.time();
  const std::optional<QTime> time = co_await pickTime(startAt);
  if (!self || !time) co_return std::nullopt;
  co_return fieldText(QDateTime(*day, *time, Qt::LocalTime));
}
