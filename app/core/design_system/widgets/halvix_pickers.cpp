#include "core/design_system/widgets/halvix_pickers.h"

#include "core/design_system/widgets/halvix_overlays.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>
#include <QTimeEdit>

#include <memory>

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
