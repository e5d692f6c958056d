#pragma once

// The date and time pickers of the sharing sheets, behind a prompt that tests
// replace. A bound is picked as a day and then a time of day; a cancelled
// day picks nothing, a cancelled time gives midnight of the chosen day.

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace SharingTimePrompt {

using DayPrompt = std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QDate first, QDate last)>;
using TimePrompt = std::function<QCoro::Task<std::optional<QTime>>(QTime initial)>;

// Empty prompts restore the design's dialogs.
void setPrompts(DayPrompt day, TimePrompt time);

// The day between `first` and `last` (local dates), starting at
// `initial`, then the time starting at `initial`'s hour and minute.
QCoro::Task<std::optional<QDateTime>> pick(QWidget* context, QString title, QDateTime initial, QDateTime first, QDateTime last);

// Local "yyyy-MM-dd HH:mm".
QString shortText(const QDateTime& at);

}  // namespace SharingTimePrompt
