#pragma once

// The user's reminders on the backend ("/Reminder"): the list, a new or
// changed one, and a removal. Failures reach the caller.

#include "core/shared/utils/ordered_json.h"
#include "features/reminders/domain/reminder.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace RemindersApi {

// Entries without an id are left out.
QCoro::Task<QList<Reminder>> list(QString userId);
// Adds `body` as a new reminder, or replaces the one with `editedId`.
QCoro::Task<> save(QString userId, std::optional<QString> editedId, OrderedJson body);
QCoro::Task<> remove(QString userId, QString id);

}  // namespace RemindersApi
