#pragma once

// The agent's scheduled requests: a form that gives the agent something to
// do at a chosen date and time (asking the user first when the agent needs
// a confirmation or an answer), the list of tasks with their outcome, and
// Cancel on the ones that have not run yet.

#include "features/qov_agent/domain/qov_agent_models.h"
#include "features/qov_agent/presentation/widgets/qov_tab_page.h"

#include <QDateTime>
#include <QPointer>

#include <optional>

class HalvixButton;
class HalvixTextField;
class QLabel;

namespace qov_agent {

// The form; it lives as long as the tab, across the list's rebuilds.
class TaskCreateCard final : public QWidget {
  Q_OBJECT
public:
  explicit TaskCreateCard(QWidget* parent = nullptr);
  QString request() const;
  const std::optional<QDateTime>& when() const { return m_when; }
  void setWhen(std::optional<QDateTime> when);
  void setSaving(bool saving);
  void reset();
  // The moment in the reader's date and clock form and digits.
  static QString formatWhen(const QDateTime& local, const QString& localeName);

Q_SIGNALS:
  void pickRequested();
  void scheduleRequested();

private:
  HalvixTextField* m_request = nullptr;
  QLabel* m_whenLabel = nullptr;
  HalvixButton* m_schedule = nullptr;
  std::optional<QDateTime> m_when;
};

class TasksTab final : public QovTabPage {
  Q_OBJECT
public:
  explicit TasksTab(QovAgentController* controller, QWidget* parent = nullptr);
  TaskCreateCard* createCard() const { return m_create; }
  // A task's time as its card shows it.
  static QString whenLabel(const ScheduledTask& task, const AppLocalizations& t);

protected:
  void build(QVBoxLayout* column) override;
  void showEvent(QShowEvent* event) override;

private:
  QCoro::Task<> pickWhen();
  QCoro::Task<> schedule();
  void onScheduled();
  void cancel(const QString& taskId);
  QWidget* taskCard(const ScheduledTask& task);

  QPointer<TaskCreateCard> m_create;
  bool m_askedForTasks = false;
};

}  // namespace qov_agent
