/*
 * Builds a scheduled message by asking for a day and then a time through two replaceable prompts,
 * and hands the combined local time to DmSendController::schedule(). The controller is held weakly
 * throughout, since it may be destroyed while a picker is open. Each early exit returns false and
 * leaves the composer's text alone.
 */
#include "features/messages/presentation/controller/dm_schedule_flow.h"

#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/clock.h"
#include "features/messages/presentation/controller/dm_send_controller.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

DmSchedulePrompts DmSchedulePrompts::dialogs(QWidget* context) {
  QPointer<QWidget> where(context);
  DmSchedulePrompts prompts;
  prompts.pickDay = [where](QDate today, QDate last) -> QCoro::Task<std::optional<QDate>> {
    // The host widget is tracked weakly. If it is gone when the prompt runs, the answer is the
    // same as for a dismissed picker.
    if (!where) co_return std::nullopt;
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    HalvixPickers::DayPick pick;
    pick.title = t.text(tx::msgScheduleButton);
    pick.confirm = t.text(tx::commonOk);
    pick.initial = today;
    pick.first = today;
    pick.last = last;
    pick.objectName = QStringLiteral("composer-schedule-day");
    co_return co_await HalvixPickers::pickDay(where, pick);
  };
  prompts.pickTime = [where](QTime initial) -> QCoro::Task<std::optional<QTime>> {
    if (!where) co_return std::nullopt;
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    HalvixPickers::TimePick pick;
    pick.title = t.text(tx::msgScheduleWhenLabel);
    pick.confirm = t.text(tx::commonOk);
    pick.initial = initial;
    pick.objectName = QStringLiteral("composer-schedule-time");
    co_return co_await HalvixPickers::pickTime(where, pick);
  };
  return prompts;
}

QCoro::Task<bool> dmScheduleComposerText(DmSendController& sender, DmSchedulePrompts prompts) {
  const QPointer<DmSendController> self(&sender);
  if (!sender.openPeer() || !sender.hasText() || sender.isEditing()) co_return false;
  // One clock reading serves both pickers, so the day range and the initial time agree even if
  // midnight passes while the first is open.
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  // 365 days of 86,400 s after now.
  const QDate last = now.addSecs(365LL * 24 * 3600).date();
  const std::optional<QDate> day = co_await prompts.pickDay(now.date(), last);
  if (!self || !day) co_return false;
  const std::optional<QTime> time = co_await prompts.pickTime(QTime(now.time().hour(), now.time().minute()));
  if (!self || !time) co_return false;
  // Seconds are dropped, so a pick of 14:37 means 14:37:00 local time; schedule() converts it to
  // UTC.
  const QDateTime when(*day, QTime(time->hour(), time->minute()), Qt::LocalTime);
  const bool taken = co_await self->schedule(when);
  co_return taken;
}
