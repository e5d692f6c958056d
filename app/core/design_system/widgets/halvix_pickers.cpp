#include "core/design_system/widgets/halvix_pickers.h"

#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/a11y.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>
#include <QTimeEdit>
#include <QWidget>

#include <memory>
#include <utility>

namespace HalvixPickers {

QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, DayPick pick) {
  QPointer<QWidget> guard(context);
  auto picked = std::make_shared<QDate>(pick.initial);
  auto* calendar = new QCalendarWidget;
  calendar->setObjectName(pick.objectName);
  calendar->setAccessibleName(pick.title);
  // The weeks are laid out in the language in effect before any day is
  // chosen: a first weekday that changed once the calendar stood in the
  // dialog left the highlight one column beside the chosen day. A page keeps
  // the locale it was made in, so the calendar takes the one in effect now,
  // with its month and day names.
  calendar->setLocale(QLocale());
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  if (pick.first.isValid()) calendar->setMinimumDate(pick.first);
  if (pick.last.isValid()) calendar->setMaximumDate(pick.last);
  calendar->setSelectedDate(pick.initial);
  // Qt's own parts of the calendar carry no names: the month arrows, the
  // year editor and the grid of days, which a reader hears by the title.
  const AppLocalizations& t = HalvixTexts::current();
  const std::pair<const char*, QString> parts[] = {
      {"qt_calendar_prevmonth", t.text(tx::a11yPreviousMonth)},
      {"qt_calendar_nextmonth", t.text(tx::a11yNextMonth)},
      {"qt_calendar_yearedit", t.text(tx::a11yYear)},
      {"qt_calendar_calendarview", pick.title},
  };
  for (const auto& [name, said] : parts)
    if (auto* part = calendar->findChild<QWidget*>(QString::fromLatin1(name))) part->setAccessibleName(said);
  QObject::connect(calendar, &QCalendarWidget::selectionChanged, calendar,
                   [picked, calendar] { *picked = calendar->selectedDate(); });
  const std::optional<bool> ok =
      co_await HalvixDialog::show<bool>(context, std::move(pick.title), calendar, std::move(pick.confirm));
  if (!guard || !ok || !*ok) co_return std::nullopt;
  const QDate chosen = *picked;
  co_return chosen;
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, TimePick pick) {
  QPointer<QWidget> guard(context);
  auto picked = std::make_shared<QTime>(pick.initial);
  auto* editor = new QTimeEdit(pick.initial);
  editor->setObjectName(pick.objectName);
  // A reader hears what the time is for: the dialog's title.
  editor->setAccessibleName(pick.title);
  QString format = QLocale().timeFormat(QLocale::ShortFormat);
  format.remove(QStringLiteral(":ss"));
  editor->setDisplayFormat(format);
  QObject::connect(editor, &QTimeEdit::timeChanged, editor, [picked](QTime value) { *picked = value; });
  const std::optional<bool> ok =
      co_await HalvixDialog::show<bool>(context, std::move(pick.title), editor, std::move(pick.confirm));
  if (!guard || !ok || !*ok) co_return std::nullopt;
  const QTime chosen = *picked;
  co_return chosen;
}

}  // namespace HalvixPickers
