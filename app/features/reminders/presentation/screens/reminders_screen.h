#pragma once

// The reminders page: the upcoming reminders soonest first, the past ones
// behind "Load past reminders", a failed load's message with Try again over
// the list it kept, and the floating button that adds a reminder.

#include "features/reminders/presentation/controller/reminders_controller.h"

#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class QVBoxLayout;

class RemindersScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  // The pickers the dialog asks; tests answer them without a dialog. Empty
  // restores the design's pickers.
  static void setPrompts(RemindersController::DayPrompt day, RemindersController::TimePrompt time);

  // Reads the user and loads.
  explicit RemindersScreen(QWidget* parent = nullptr);
  // Shows `controller`'s state as it stands; loads only when asked.
  explicit RemindersScreen(RemindersController* controller, QWidget* parent = nullptr);

  RemindersController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  // Opens the dialog for a new reminder or for `reminder`; completes when it closes.
  QCoro::Task<> openDialog(std::optional<Reminder> reminder);
  // Asks before deleting `reminder`; deletes only on an explicit yes.
  QCoro::Task<> confirmRemove(Reminder reminder);

private:
  void build();
  void scheduleRender();
  void render();
  QWidget* errorCard();

  RemindersController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  bool m_renderPending = false;
};
