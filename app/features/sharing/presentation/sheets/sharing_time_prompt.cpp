/*
 * Asks for a day and then a time and joins them into one local date-time. Each question goes to a
 * replacement prompt if one is set and to the design's dialog otherwise. The replacements are
 * process-wide state, so whatever sets them has to clear them again with empty functions.
 */
#include "features/sharing/presentation/sheets/sharing_time_prompt.h"

#include "core/design_system/widgets/halvix_pickers.h"
#include "l10n/keys/common.h"

#include <QPointer>
#include <QWidget>

namespace {

// A function-local static is built on first use, which avoids any dependence on static
// initialisation order between source files.
SharingTimePrompt::DayPrompt& sharingDayPrompt() {
  static SharingTimePrompt::DayPrompt prompt;
  return prompt;
}

SharingTimePrompt::TimePrompt& sharingTimePrompt() {
  static SharingTimePrompt::TimePrompt prompt;
  return prompt;
}

}  // namespace

namespace SharingTimePrompt {

void setPrompts(DayPrompt day, TimePrompt time) {
  sharingDayPrompt() = std::move(day);
  sharingTimePrompt() = std::move(time);
}

QCoro::Task<std::optional<QDateTime>> pick(QWidget* context, QString title, QDateTime initial, QDateTime first, QDateTime last) {
  QPointer<QWidget> where(context);
  const QDateTime start = initial.toLocalTime();
  std::optional<QDate> day;
  // The prompt is copied into the coroutine, so calling setPrompts while the question is open
  // cannot destroy the callable being awaited.
  if (const DayPrompt prompt = sharingDayPrompt()) {
    day = co_await prompt(start.date(), first.toLocalTime().date(), last.toLocalTime().date());
  } else {
    const AppLocalizations& t = AppLocalizations::of(context);
    HalvixPickers::DayPick dayPick{title, t.text(tx::commonOk), start.date(),
                                   first.toLocalTime().date(), last.toLocalTime().date(),
                                   QStringLiteral("sharing-date-picker")};
    day = co_await HalvixPickers::pickDay(context, dayPick);
  }
  // The context may have been destroyed while the day dialog was open, and the time dialog needs
  // it as its parent.
  if (!day || !where) co_return std::nullopt;
  // Seconds are dropped: 14:35:50 starts the time question at 14:35.
  const QTime startTime(start.time().hour(), start.time().minute());
  std::optional<QTime> time;
  if (const TimePrompt prompt = sharingTimePrompt()) {
    time = co_await prompt(startTime);
  } else {
    const AppLocalizations& t = AppLocalizations::of(where);
    HalvixPickers::TimePick timePick{title, t.text(tx::commonOk), startTime,
                                     QStringLiteral("sharing-time-picker")};
    time = co_await HalvixPickers::pickTime(where, timePick);
  }
  if (!where) co_return std::nullopt;
  const QTime chosen = time ? QTime(time->hour(), time->minute()) : QTime(0, 0);
  // Only the day is held to the bounds. With a first of 10:00 on the 14th, picking the 14th and
  // 08:00 returns a moment before it.
  co_return QDateTime(*day, chosen, Qt::LocalTime);
}

QString shortText(const QDateTime& at) {
  return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace SharingTimePrompt
