#pragma once

// One reminder in the list: its title, note, moment and whether it was
// processed, with an edit and a delete button. While the reminder is being
// written both buttons are off and the bin turns into a spinner.

#include "core/design_system/hv_surface.h"
#include "features/reminders/domain/reminder.h"

#include <functional>

class ReminderCard final : public HvSurface {
  Q_OBJECT
public:
  ReminderCard(const Reminder& reminder, bool busy, std::function<void()> onEdit, std::function<void()> onDelete,
               QWidget* parent = nullptr);

  // The moment as the card writes it: the reminder's, or now when unreadable.
  static QString momentText(const Reminder& reminder);
  // A moment in the card's form as it goes into a sentence: the language's
  // digits, kept left to right inside right-to-left text.
  static QString shownMoment(const QString& momentText);
  // A title as the page shows it: one the backend kept longer than a title
  // may now be is cut with "…" (the whole of it is the card's tooltip).
  static QString shownTitle(const QString& title);

protected:
  void changeEvent(QEvent* event) override;

private:
  // Texts start on the reading side, also when they are written in another script.
  void alignTexts();
};
