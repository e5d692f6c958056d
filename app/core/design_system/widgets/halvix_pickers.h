#pragma once

// A day picker and a time-of-day picker in the design's dialog. Each answers
// the chosen value on confirm and nothing on Cancel or a dismissal. Callers
// reach them through a prompt of their own, so tests answer without a modal
// loop.

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace HalvixPickers {

struct DayPick {
  QString title;
  QString confirm;
  QDate initial;
  QDate first;  // invalid: no limit
  QDate last;   // invalid: no limit
  QString objectName = QStringLiteral("halvix-date-picker");
};

struct TimePick {
  QString title;
  QString confirm;
  QTime initial;
  QString objectName = QStringLiteral("halvix-time-picker");
};

QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, DayPick pick);
// Hours and minutes in the locale's short time form, without seconds.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, TimePick pick);

}  // namespace HalvixPickers
