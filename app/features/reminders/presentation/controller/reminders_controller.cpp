/*
 * Holds the reminder list and the dialog's fields, and emits changed() so that a view can read
 * them again. init() finds the user and loads; submit() and remove() write to the backend and then
 * reload instead of patching the list themselves. The object may be deleted while a request is
 * pending, so each coroutine keeps a QPointer to it and tests that after an await before touching
 * members. A failed load is stored as text, whereas a failed write is thrown to the caller.
 */
#include "features/reminders/presentation/controller/reminders_controller.h"

#include "core/runtime/clock.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/reminders/data/reminders_api.h"
#include "l10n/keys/mcp.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

QDateTime remindersNow() { return Clock::instance().nowUtc().toLocalTime(); }

// The epoch stands in for an unreadable time, which puts such a reminder at the end of past()
// instead of dropping it from both lists.
QDateTime remindersMomentOrEpoch(const Reminder& r) {
  const std::optional<QDateTime> t = ReminderTime::parse(r.atUtc);
  return t ? *t : QDateTime::fromMSecsSinceEpoch(0);
}

QString remindersFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Nothing more is known of a failure that is no exception class.
    return AppLocalizations::of(nullptr).text(tx::mcpSrvUnknownError);
  }
}

}  // namespace

RemindersController::RemindersController(QObject* parent) : QObject(parent) {
  m_moment = remindersNow().addSecs(defaultLeadSecs);
}

QCoro::Task<> RemindersController::init() {
  QPointer<RemindersController> self(this);
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  // Without a signed-in user the id is empty; the load still runs, and submit() later refuses on
  // that empty id.
  m_userId = session.userId.value_or(QString());
  co_await load();
}

QCoro::Task<> RemindersController::load() {
  QPointer<RemindersController> self(this);
  // Each load takes a number so that only the newest may write its result. If load 1 answers after
  // load 2 has started, 1 no longer equals m_loadNumber and its answer or failure is dropped.
  const int number = ++m_loadNumber;
  m_loading = true;
  Q_EMIT changed();
  std::exception_ptr failure;
  QList<Reminder> loaded;
  try {
    loaded = co_await RemindersApi::list(m_userId);
    if (!self) co_return;
  } catch (...) {
    // Shown over the list, which keeps what the last good answer brought.
    failure = std::current_exception();
  }
  // The failure path also arrives here, possibly with the object gone. A superseded load leaves
  // m_loading alone, since the newer one clears it.
  if (!self || number != m_loadNumber) co_return;
  if (failure) {
    m_loadError = remindersFailureText(failure);
  } else {
    m_loadError.reset();
    m_reminders = std::move(loaded);
  }
  m_loading = false;
  Q_EMIT changed();
}

QList<Reminder> RemindersController::upcoming(const QDateTime& now) const {
  QList<std::pair<QDateTime, Reminder>> keyed;
  for (const Reminder& r : m_reminders) {
    const std::optional<QDateTime> t = ReminderTime::parse(r.atUtc);
    // Times are parsed once into the sort key. Unreadable ones are skipped here because past()
    // takes them, and a reminder exactly at `now` goes there too.
    if (t && *t > now) keyed.append({*t, r});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<Reminder> out;
  for (auto& [t, r] : keyed) out.append(std::move(r));
  return out;
}

QList<Reminder> RemindersController::past(const QDateTime& now) const {
  QList<std::pair<QDateTime, Reminder>> keyed;
  for (const Reminder& r : m_reminders) {
    const QDateTime t = remindersMomentOrEpoch(r);
    if (t <= now) keyed.append({t, r});
  }
  // The stable sort keeps the backend's order among equal times, including all the unreadable ones
  // that share the epoch.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<Reminder> out;
  for (auto& [t, r] : keyed) out.append(std::move(r));
  return out;
}

void RemindersController::revealPast() {
  if (m_showPast) return;
  m_showPast = true;
  Q_EMIT changed();
}

// Passing nothing starts a new reminder. Every field and refusal mark is overwritten, so nothing
// typed or refused in an earlier dialog carries over.
void RemindersController::openDialog(const std::optional<Reminder>& reminder) {
  m_editing = reminder;
  m_title = reminder ? reminder->title : QString();
  m_note = reminder ? reminder->note : QString();
  const std::optional<QDateTime> at = reminder ? ReminderTime::parse(reminder->atUtc) : std::nullopt;
  // A new reminder, or one with an unreadable time, is proposed 1800 seconds ahead: opened at
  // 14:00, it offers 14:30.
  m_moment = at ? *at : remindersNow().addSecs(defaultLeadSecs);
  m_titleMissing = false;
  m_titleTooLong = false;
  m_signInNeeded = false;
  Q_EMIT changed();
}

void RemindersController::closeDialog() {
  m_editing.reset();
  m_titleMissing = false;
  m_titleTooLong = false;
  m_signInNeeded = false;
  Q_EMIT changed();
}

// Trimmed because the body is sent trimmed, and counted in code points, so 120 emoji of two UTF-16
// units each still fit although QString::size() gives 240.
bool RemindersController::titleFits(const QString& title) {
  return title.trimmed().toUcs4().size() <= maxTitleLength;
}

void RemindersController::setTitleText(const QString& text) {
  m_title = text;
  // A shown refusal goes once the title is acceptable again.
  const bool tooLong = m_titleTooLong && !titleFits(text);
  // The text is stored either way, but changed() is emitted only when a refusal goes away. Typing
  // never raises the length refusal, only submit() does: once refused at 125 characters, it stays
  // at 121 and clears at 120.
  if (!m_titleMissing && tooLong == m_titleTooLong) return;
  m_titleMissing = false;
  m_titleTooLong = tooLong;
  Q_EMIT changed();
}

// The chosen day is held back until a time is chosen too, so cancelling either picker leaves the
// moment as it was.
QCoro::Task<> RemindersController::pickDateTime(DayPrompt day, TimePrompt time) {
  QPointer<RemindersController> self(this);
  const QDate today = remindersNow().date();
  const QDate last = today.addDays(pickerDays);
  // A past reminder's day lies before the first day offered: start on today.
  const QDate initial = std::clamp(m_moment.date(), today, last);
  const std::optional<QDate> pickedDay = co_await day(initial, today, last);
  if (!self || !pickedDay) co_return;
  // Seconds are dropped here and again from the answer, so a picked moment falls on a whole
  // minute.
  const QTime initialTime(m_moment.time().hour(), m_moment.time().minute());
  const std::optional<QTime> pickedTime = co_await time(initialTime);
  if (!self || !pickedTime) co_return;
  m_moment = QDateTime(*pickedDay, QTime(pickedTime->hour(), pickedTime->minute()), Qt::LocalTime);
  Q_EMIT changed();
}

QCoro::Task<RemindersController::SubmitResult> RemindersController::submit() {
  QPointer<RemindersController> self(this);
  // The checks run in order and stop at the first refusal, before any request or busy mark.
  if (m_title.trimmed().isEmpty()) {
    m_titleMissing = true;
    Q_EMIT changed();
    co_return SubmitResult::titleMissing;
  }
  if (!titleFits(m_title)) {
    m_titleTooLong = true;
    Q_EMIT changed();
    co_return SubmitResult::titleTooLong;
  }
  if (m_userId.isEmpty()) {
    m_signInNeeded = true;
    Q_EMIT changed();
    co_return SubmitResult::notSignedIn;
  }
  m_signInNeeded = false;
  // Copied because the dialog can be closed or reopened while the request runs; the id and busy
  // key must stay those of the reminder being saved.
  const std::optional<Reminder> edited = m_editing;
  const OrderedJson body =
      ReminderBody::make(m_userId, m_title, m_note, m_moment, edited ? edited->processed : false);
  // An edit is marked busy under the reminder's id and a new one under createKey, so a view can
  // ask about each separately.
  const QString key = edited ? edited->id : createKey;
  m_busy.insert(key);
  Q_EMIT changed();
  try {
    std::optional<QString> editedId;
    if (edited) editedId = edited->id;
    co_await RemindersApi::save(m_userId, editedId, body);
  } catch (...) {
    // The mark goes before the rethrow, or the button would stay busy after a failure. The caller
    // gets the exception even when the controller is gone.
    if (self) {
      m_busy.remove(key);
      Q_EMIT changed();
    }
    throw;
  }
  // The backend has already accepted the save, so it counts as saved although nobody is left to
  // reload.
  if (!self) co_return SubmitResult::saved;
  m_editing.reset();
  m_title.clear();
  m_note.clear();
  Q_EMIT changed();
  // The busy mark is held through the reload. load() keeps a request's failure in m_loadError, so
  // a failed reload does not make the finished save look failed.
  co_await load();
  if (self) {
    m_busy.remove(key);
    Q_EMIT changed();
  }
  co_return SubmitResult::saved;
}

// The entry stays in the list until the reload brings a fresh one, with its id marked busy
// meanwhile. If the reload fails, the removed entry remains shown next to the load error.
QCoro::Task<> RemindersController::remove(QString id) {
  QPointer<RemindersController> self(this);
  m_busy.insert(id);
  Q_EMIT changed();
  try {
    co_await RemindersApi::remove(m_userId, id);
  } catch (...) {
    if (self) {
      m_busy.remove(id);
      Q_EMIT changed();
    }
    throw;
  }
  if (!self) co_return;
  co_await load();
  if (self) {
    m_busy.remove(id);
    Q_EMIT changed();
  }
}
