/*
 * Shows a form for scheduling a request and, below it, the list of scheduled tasks. The form only
 * collects input and emits signals; the tab answers them with coroutines that ask for a date and
 * time, save through the controller and walk through any confirmation the save calls for. One form
 * instance is moved into each rebuilt column, so typed text survives a refresh, while the task
 * cards are made anew. Because the tab or the controller can vanish during any wait, the
 * coroutines hold weak pointers and check them after each one.
 */
#include "features/qov_agent/presentation/widgets/tasks_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/message_format.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/services/message_service.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/agent_gates.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "features/qov_agent/presentation/widgets/qov_sample_texts.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace qov_agent {

namespace {

QColor taskStatusColor(ScheduledTaskStatus status, const HalvixColors& c) {
  // There is no default case, so a compiler can warn when a status is added. Canceled leaves the
  // switch and takes the muted colour.
  switch (status) {
    case ScheduledTaskStatus::pending: return c.info;
    case ScheduledTaskStatus::running: return c.primary;
    case ScheduledTaskStatus::done: return c.success;
    case ScheduledTaskStatus::failed: return c.alert;
    case ScheduledTaskStatus::canceled: break;
  }
  return c.textMuted;
}

QWidget* taskNote(const char* glyph, const QString& text, const QColor& color) {
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(QovUi::icon(QovUi::glyph(glyph, 16, color), 16), 0, Qt::AlignTop);
  line->addWidget(QovUi::text(text, color, 11.5), 1);
  auto* box = new HvSurface(inner);
  QColor tint = color;
  // Background and border share one faint tint of the text colour, so a note needs a single colour
  // from its caller.
  tint.setAlphaF(0.10f);
  box->setBackground(tint);
  box->setBorderColor(tint);
  box->setPadding(QMargins(10, 8, 10, 8));
  return box;
}

}  // namespace

// ---- The form ----

TaskCreateCard::TaskCreateCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qov-task-create"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  col->addWidget(QovUi::text(t.text(tx::aiQovScheduleRequest), c.text, 13, true));
  col->addWidget(QovUi::text(t.text(tx::aiQovScheduleRequestHint), c.textMuted, 11));

  HalvixTextFieldOptions options;
  options.label = t.text(tx::aiQovRequest);
  options.hint = t.text(tx::aiQovRequestHint);
  options.maxLines = 3;
  m_request = new HalvixTextField(options);
  m_request->setObjectName(QStringLiteral("qov-task-request"));
  col->addWidget(m_request);

  auto* whenInner = new QWidget;
  auto* whenLine = new QHBoxLayout(whenInner);
  whenLine->setContentsMargins(0, 0, 0, 0);
  whenLine->setSpacing(10);
  whenLine->addWidget(QovUi::icon(QovUi::glyph("grid", 18, c.primary), 18));
  m_whenLabel = QovUi::text(t.text(tx::aiQovPickDateTimeField), c.textMuted, 12);
  m_whenLabel->setObjectName(QStringLiteral("qov-task-when"));
  whenLine->addWidget(m_whenLabel, 1);
  whenLine->addWidget(QovUi::icon(QovUi::glyph("chevron-right", 16, c.textMuted), 16));
  auto* whenRow = new HvSurface(whenInner);
  whenRow->setObjectName(QStringLiteral("qov-task-pick-when"));
  whenRow->setPadding(QMargins(12, 10, 12, 10));
  // The tap and press callbacks are kept by child widgets, so they hold the form weakly and only
  // pass the event on as a signal. What happens next is decided by the tab.
  QPointer<TaskCreateCard> self(this);
  whenRow->setOnTap([self] {
    if (self) emit self->pickRequested();
  });
  col->addWidget(whenRow);

  m_schedule = new HalvixButton(t.text(tx::aiQovScheduleTask), [self] {
    if (self) emit self->scheduleRequested();
  });
  m_schedule->setObjectName(QStringLiteral("qov-task-schedule"));
  m_schedule->setIcon(QIcon(QovUi::glyph("refresh", 18, c.onPrimary)));
  m_schedule->setFullWidth(true);
  col->addWidget(m_schedule);

  auto* card = new HvSurface(inner);
  card->setPadding(QMargins(14, 14, 14, 14));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card);
}

QString TaskCreateCard::request() const { return m_request->text(); }

QString TaskCreateCard::formatWhen(const QDateTime& local, const QString& localeName) {
  // Digits are converted first and the finished text is then wrapped for left-to-right reading.
  // whenLabel() takes the same steps, so a time looks alike in the form and in the list.
  return MessageFormat::leftToRight(
      MessageFormat::localDigits(localeName, ClockText::dateTime(local)));
}

void TaskCreateCard::setWhen(std::optional<QDateTime> when) {
  m_when = std::move(when);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Text and colour switch together: a picked time is shown in the full text colour, and nullopt
  // brings back the muted prompt.
  m_whenLabel->setText(m_when ? formatWhen(*m_when, t.localeName()) : t.text(tx::aiQovPickDateTimeField));
  m_whenLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QovUi::css(m_when ? c.text : c.textMuted)));
}

void TaskCreateCard::setSaving(bool saving) {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Called on every rebuild with the controller's state, so it must set all three properties both
  // ways. Disabling the button keeps a second press from scheduling the same request twice while
  // the first is being saved.
  m_schedule->setLabel(saving ? t.text(tx::aiQovScheduling) : t.text(tx::aiQovScheduleTask));
  m_schedule->setLoading(saving);
  m_schedule->setEnabled(!saving);
}

void TaskCreateCard::reset() {
  m_request->setText(QString());
  // Goes through setWhen() so that the label returns to the prompt along with the stored value.
  setWhen(std::nullopt);
}

// ---- The tab ----

TasksTab::TasksTab(QovAgentController* controller, QWidget* parent) : QovTabPage(controller, parent) {
  setObjectName(QStringLiteral("qov-tasks-tab"));
  // The form has to exist before refresh() at the end, because build() puts it into the column. It
  // is created once and its signals are connected once; later rebuilds reuse it.
  m_create = new TaskCreateCard(this);
  QPointer<TasksTab> self(this);
  connect(m_create, &TaskCreateCard::pickRequested, this, [self] {
    if (self) fireAndForget(self->pickWhen(), QStringLiteral("qov_agent.pickWhen"));
  });
  connect(m_create, &TaskCreateCard::scheduleRequested, this, [self] {
    if (self) fireAndForget(self->schedule(), QStringLiteral("qov_agent.scheduleTask"));
  });
  refresh();
}

void TasksTab::showEvent(QShowEvent* event) {
  QovTabPage::showEvent(event);
  // Tasks are loaded the first time the tab is shown, not when it is constructed. The flag is set
  // before the timer fires, so hiding and showing the tab in between does not start a second load.
  if (m_askedForTasks) return;
  m_askedForTasks = true;
  // After the first frame.
  QPointer<TasksTab> self(this);
  // Both pointers are checked when the timer fires, since the controller can be gone by then even
  // if the tab is not.
  QTimer::singleShot(0, this, [self] {
    if (self && self->m_controller)
      fireAndForget(self->m_controller->loadTasks(), QStringLiteral("qov_agent.loadTasks"));
  });
}

QString TasksTab::whenLabel(const ScheduledTask& task, const AppLocalizations& t) {
  const std::optional<QDateTime> at = task.runAt();
  QString when;
  // A task whose time cannot be read falls back to its raw stored text, or to a dash when that is
  // empty, and skips the "runs at" and "was due" wording.
  if (at)
    when = MessageFormat::leftToRight(
        MessageFormat::localDigits(t.localeName(), ClockText::dateTime(*at)));
  else
    return task.runAtUtc.isEmpty() ? QStringLiteral("—") : task.runAtUtc;
  // Only a pending task still lies ahead; every other status, canceled included, is worded as
  // having been due.
  return task.status == ScheduledTaskStatus::pending ? t.text(tx::aiQovTaskRunsAt, when) : t.text(tx::aiQovTaskWasDue, when);
}

void TasksTab::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QovAgentController* ctl = m_controller;
  m_create->setSaving(ctl->savingTask());
  // Adding the form here moves it out of the previous content, which refresh() has already marked
  // for deletion; left there, it would be destroyed with its text.
  column->addWidget(m_create);
  // Changing a widget's parent hides it, so the form has to be shown again after each move.
  m_create->show();

  const QList<ScheduledTask> tasks = ctl->tasks();
  auto* header = new QHBoxLayout;
  QLabel* title = QovUi::text(tasks.isEmpty() ? t.text(tx::aiQovYourScheduledTasks)
                                              : t.text(tx::aiQovYourScheduledTasksCount, static_cast<int>(tasks.size())),
                              c.textMuted, 10, true, false);
  title->setObjectName(QStringLiteral("qov-tasks-header"));
  header->addWidget(title, 1);
  // The spinner takes the place of the reload button, so a second load cannot be started from here
  // while one is running.
  if (ctl->tasksLoading()) {
    header->addWidget(new HalvixSpinner(16));
  } else {
    QPointer<TasksTab> self(this);
    auto* reload = new HalvixButton(QString(), [self] {
      if (self && self->m_controller)
        fireAndForget(self->m_controller->loadTasks(true), QStringLiteral("qov_agent.loadTasks"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    reload->setIcon(QIcon(QovUi::glyph("refresh", 16, c.textMuted)));
    reload->setObjectName(QStringLiteral("qov-tasks-refresh"));
    header->addWidget(reload);
  }
  column->addLayout(header);

  // Known tasks come first: a reload that is running or has failed leaves the list on screen. The
  // failure and empty states appear only when there is nothing to list.
  if (!tasks.isEmpty()) {
    for (const ScheduledTask& task : tasks) column->addWidget(taskCard(task));
  } else if (ctl->tasksLoading()) {
    // The first load: nothing until it answers.
  } else if (ctl->tasksLoadFailed()) {
    auto* failed = new HalvixEmptyState(t.text(tx::aiQovCouldNotLoadTasks), std::nullopt,
                                        QIcon(QovUi::glyph("error", 40, c.alert)));
    failed->setObjectName(QStringLiteral("qov-tasks-load-failed"));
    column->addWidget(failed);
  } else {
    auto* empty = new HalvixEmptyState(t.text(tx::aiQovNoScheduledTasks), t.text(tx::aiQovNoScheduledTasksMsg),
                                       QIcon(QovUi::glyph("refresh", 40, c.textMuted)));
    empty->setObjectName(QStringLiteral("qov-tasks-empty"));
    column->addWidget(empty);
  }
}

QWidget* TasksTab::taskCard(const ScheduledTask& stored) {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Only preview data is put into the reader's language; tasks from another source are shown as
  // stored. The translation leaves the id alone, so the object names and the cancel call below
  // still refer to the stored task.
  const ScheduledTask task =
      m_controller->dataSource() == QovAgentDataSource::preview ? qovSampleTask(t, stored) : stored;
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* top = new QHBoxLayout;
  QLabel* request = QovUi::text(task.request.isEmpty() ? t.text(tx::aiQovNoRequest) : task.request, c.text, 12.5, true);
  request->setObjectName(QStringLiteral("qov-task-request-") + task.id);
  top->addWidget(request, 1);
  QWidget* pill = QovUi::pill(QovL10n::localizedLabel(task.status, t), taskStatusColor(task.status, c), false, 9);
  pill->setObjectName(QStringLiteral("qov-task-status-") + task.id);
  top->addWidget(pill, 0, Qt::AlignTop);
  col->addLayout(top);
  auto* whenLine = new QHBoxLayout;
  whenLine->setSpacing(6);
  whenLine->addWidget(QovUi::icon(QovUi::glyph("grid", 14, c.textMuted), 14));
  QLabel* when = QovUi::text(whenLabel(task, t), c.textMuted, 11);
  when->setObjectName(QStringLiteral("qov-task-when-") + task.id);
  whenLine->addWidget(when, 1);
  col->addLayout(whenLine);
  // The two notes are independent of each other and of the status: a task with both a result and
  // an error shows both.
  if (!task.result.isEmpty()) col->addWidget(taskNote("check", task.result, c.success));
  if (!task.error.isEmpty()) col->addWidget(taskNote("error", task.error, c.alert));
  // Canceling is offered only while the task is still waiting to run.
  if (task.status == ScheduledTaskStatus::pending) {
    QPointer<TasksTab> self(this);
    // The press comes after this method has returned, so the handler needs its own copy of the id.
    const QString id = task.id;
    auto* cancel = new HalvixButton(t.text(tx::commonCancel), [self, id] {
      if (self) self->cancel(id);
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    cancel->setIcon(QIcon(QovUi::glyph("close", 16, c.text)));
    cancel->setObjectName(QStringLiteral("qov-task-cancel-") + id);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    col->addLayout(row);
  }
  auto* card = new HvSurface(inner);
  card->setObjectName(QStringLiteral("qov-task-card-") + task.id);
  card->setPadding(QMargins(14, 12, 14, 12));
  return card;
}

QCoro::Task<> TasksTab::pickWhen() {
  QPointer<TasksTab> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  // The dialogs open at the time picked before, or an hour from now. At 23:30 that hour falls on
  // the next day, and so does the proposed date.
  const QDateTime start = m_create->when().value_or(now.addSecs(3600));
  const QDate today = now.date();
  // An earlier pick may have passed in the meantime; today is proposed then, because the date
  // range begins with today.
  const QDate initial = start < now ? today : start.date();
  const QString dateHelp = t.text(tx::aiQovRunOnHelp);
  const QDate last = now.addDays(365).date();
  const std::optional<QDate> day = co_await QovAgentPrompts::instance().pickDate(this, dateHelp, today, last, initial);
  // No date means the dialog was dismissed, and the form keeps the time it had. The tab is checked
  // too, since it may have been closed while the dialog was open.
  if (!day || !self) co_return;
  // The texts are looked up again through the checked pointer instead of using the reference taken
  // before the wait.
  const QString timeHelp = AppLocalizations::of(self.data()).text(tx::aiQovRunAtHelp);
  // Seconds are dropped here and set to zero in the result, so a task is always set to a whole
  // minute.
  const QTime startTime(start.time().hour(), start.time().minute());
  const std::optional<QTime> time = co_await QovAgentPrompts::instance().pickTime(self.data(), timeHelp, startTime);
  if (!time || !self || !self->m_create) co_return;
  self->m_create->setWhen(QDateTime(*day, QTime(time->hour(), time->minute(), 0), Qt::LocalTime));
}

void TasksTab::onScheduled() {
  // Reached both from a save that succeeds at once and from one completed through the gates, so
  // the two end alike: an empty form and the same message.
  m_create->reset();
  MessageService::show(AppLocalizations::of(this).text(tx::aiQovTaskScheduled));
}

QCoro::Task<> TasksTab::schedule() {
  QPointer<TasksTab> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!m_controller) co_return;
  // Checked before anything is sent; the time is dereferenced below without another check.
  if (!m_create->when()) {
    MessageService::show(t.text(tx::aiQovPickDateTime));
    co_return;
  }
  // A weak pointer of its own, apart from the tab's, because the callbacks further down need the
  // controller but not the tab.
  QPointer<QovAgentController> ctl = m_controller;
  try {
    // The request and the time are copied out of the form before the first wait, so later edits do
    // not change what is being saved.
    const QString request = m_create->request();
    const QDateTime when = *m_create->when();
    const AgentActionOutcome outcome = co_await ctl->saveTaskGated(request, when);
    if (!self) co_return;
    const AppLocalizations& texts = AppLocalizations::of(self.data());
    switch (outcome.status) {
      case AgentActionStatus::error:
        // The outcome's own message is preferred and the general sentence fills in for an empty
        // one. The form is left as it is, so the user can try again without typing the request
        // anew.
        MessageService::show(outcome.message.isEmpty() ? texts.text(tx::aiQovCouldNotSchedule) : outcome.message);
        co_return;
      case AgentActionStatus::ok: self->onScheduled(); co_return;
      // Both statuses need an answer from the user and go on to the gates below.
      case AgentActionStatus::needsClarification:
      case AgentActionStatus::confirmationRequired: break;
    }
    const QString taskId = outcome.task ? outcome.task->id : QString();
    // The gates confirm or resolve a task by its id; without one there is nothing to refer to, so
    // the user is told and the form stays filled.
    if (taskId.isEmpty()) {
      MessageService::show(texts.text(tx::aiQovNeedsInfoNoTask));
      co_return;
    }
    // A coroutine lambda finds its captures in the lambda object, not in its own frame. This one
    // and the next are held in locals here, so they stay alive while the gates are awaited.
    AgentConfirmCall confirm = [ctl, taskId](bool approve) -> QCoro::Task<AgentActionOutcome> {
      // The controller may go away while a gate is open; the gate then gets an error without text,
      // and the check after the gates ends the coroutine silently.
      if (!ctl) co_return AgentActionOutcome::error(QString());
      AgentActionOutcome answer = co_await ctl->confirmTask(taskId, approve);
      co_return answer;
    };
    AgentResolveCall resolve = [ctl, taskId](AgentResolveAnswer answer) -> QCoro::Task<AgentActionOutcome> {
      if (!ctl) co_return AgentActionOutcome::error(QString());
      AgentActionOutcome next = co_await ctl->resolveTask(taskId, answer);
      co_return next;
    };
    const AgentGateResolution resolution = co_await runAgentActionGates(self.data(), outcome, confirm, resolve);
    if (!self || !ctl) co_return;
    const bool force = true;
    // The list is loaded again before the result is announced, and it happens for every result,
    // since the answers given may have changed the task.
    co_await ctl->loadTasks(force);
    if (!self) co_return;
    const AppLocalizations& after = AppLocalizations::of(self.data());
    switch (resolution.result) {
      case AgentGateResult::completed: self->onScheduled(); break;
      case AgentGateResult::error:
        // As with a failed save, the form keeps its contents.
        MessageService::show(resolution.message.isEmpty() ? after.text(tx::aiQovCouldNotComplete) : resolution.message);
        break;
      case AgentGateResult::denied:
        MessageService::show(after.text(tx::aiQovCanceledNothing));
        // A refusal is a final answer, so the form is cleared. Canceled differs: it says nothing
        // and leaves the request and the time in place.
        self->m_create->reset();
        break;
      case AgentGateResult::canceled: break;
    }
  } catch (const std::exception& e) {
    // The failure is reported even when the tab is gone; only the message needs a living tab.
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("qov_agent.scheduleTask"));
    if (self) MessageService::show(AppLocalizations::of(self.data()).text(tx::aiQovCouldNotSchedule));
  }
}

void TasksTab::cancel(const QString& taskId) {
  if (!m_controller) return;
  // Follows the path of the schedule tab's saves: runAction() waits for the controller and shows
  // the sentence it answers, if there is one.
  fireAndForget(runAction(this, m_controller->cancelTask(taskId), QStringLiteral("qov_agent.cancelTask")),
                QStringLiteral("qov_agent.cancelTask"));
}

}  // namespace qov_agent
