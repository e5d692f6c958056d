#pragma once

// The dialog that adds or edits a reminder: title (focused), note, the
// chosen moment with its picker button, Cancel and Create or Save. It stays
// open until a save succeeds or the user leaves it, and follows the
// controller's state while open (errors, the moment, writes in progress).

#include "features/reminders/presentation/controller/reminders_controller.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace ReminderDialog {

inline constexpr int contentWidth = 360;

// The controller's dialog must already be opened (openDialog); completes
// when the dialog closes, the edited reminder cleared.
QCoro::Task<> show(QWidget* context, RemindersController* controller, RemindersController::DayPrompt day,
                   RemindersController::TimePrompt time);

}  // namespace ReminderDialog
