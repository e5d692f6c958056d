// The controller's scheduled tasks and the agent's rules.

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/clock.h"
#include "features/qov_agent/data/qov_agent_preview_data.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "l10n/keys/ai.h"

#include <QPointer>

#include <algorithm>

namespace qov_agent {

namespace {

// Looked up again at each use instead of being kept, so a sentence built after a wait comes from
// the localization current at that moment.
const AppLocalizations& taskTexts() { return AppLocalizationScope::instance().current(); }

QStringList previewInstructions() {
  return {QStringLiteral("Never turn the heating above 22°C."), QStringLiteral("Always ask me before spending any credits."),
          QStringLiteral("If a device goes offline for more than 10 minutes, notify me.")};
}

}  // namespace

// Reads each run time once up front, so the comparisons work on stored values. The sort is stable:
// tasks with the same run time, or with none, keep their incoming order. For example, tasks at
// none, 10:00 and 09:00 come out as 09:00, 10:00, none.
QList<ScheduledTask> QovAgentController::sortTasks(const QList<ScheduledTask>& tasks) {
  struct Keyed {
    std::optional<QDateTime> at;
    ScheduledTask task;
  };
  QList<Keyed> keyed;
  keyed.reserve(tasks.size());
  for (const ScheduledTask& t : tasks) keyed.append(Keyed{t.runAt(), t});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // The order of these two checks matters. When both times are missing this one answers false
    // whichever way round the pair is given, so the two count as equal, as std::stable_sort
    // requires; testing b first would put each before the other.
    if (!a.at) return false;
    if (!b.at) return true;
    return *a.at < *b.at;
  });
  QList<ScheduledTask> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.append(k.task);
  return out;
}

// Turns a failure into a sentence by its status: no status gives the general save message, 0 means
// no connection, and 400 carries the server's own reason when humanizeAgentServerReason finds a
// usable one. It is static, so a coroutine may still call it after its controller is gone.
QString QovAgentController::humanTaskError(const QovAgentApiUnavailable& failure) {
  const AppLocalizations& t = taskTexts();
  const std::optional<int> status = failure.status();
  if (!status) return t.text(tx::aiQovSaveFailed);
  switch (*status) {
    case 0: return t.text(tx::aiQovNoConnectionTryAgain);
    case 400: {
      const std::optional<QString> reason = humanizeAgentServerReason(failure.message());
      return reason ? t.text(tx::aiQovTaskNotAcceptedReason, *reason) : t.text(tx::aiQovTaskNotAccepted);
    }
    case 403: return t.text(tx::aiQovNoPermission);
    case 404: return t.text(tx::aiQovTasksNotAvailable);
    case 409: return t.text(tx::aiQovTaskAlreadyRan);
    case 500: case 502: case 503: case 504: return t.text(tx::aiQovServiceUnavailableLater);
    default: return t.text(tx::aiQovSaveFailed);
  }
}

// The checks run in the order text, time, agent, and the first that fails gives the sentence. A
// time equal to the present moment is refused too. saveTaskGated reads m_agent without a further
// check because passing here proves there is an agent with an id.
std::optional<QString> QovAgentController::validateSchedule(const QDateTime& when, const QString& request) const {
  const AppLocalizations& t = taskTexts();
  if (request.trimmed().isEmpty()) return t.text(tx::aiQovTypeWhatToDo);
  if (!when.isValid() || when.toUTC() <= Clock::instance().nowUtc()) return t.text(tx::aiQovPickFutureTime);
  if (!hasAgentId()) return t.text(tx::aiQovCreateAgentFirst);
  return std::nullopt;
}

ScheduledTask QovAgentController::makeLocalTask(const QString& agentId, const QDateTime& when, const QString& request) {
  const QDateTime now = Clock::instance().nowUtc();
  // Two tasks made within one clock reading still get their own ids.
  const qint64 micros = std::max(now.toMSecsSinceEpoch() * 1000, m_lastLocalTaskMicros + 1);
  // Remembering the last number keeps local ids rising. With the clock at 5 ms the first task gets
  // 5000 and a second one in the same millisecond gets 5001; if the clock is set back, counting
  // still goes on from the last number.
  m_lastLocalTaskMicros = micros;
  ScheduledTask task;
  task.id = QStringLiteral("task-local-") + QString::number(micros);
  task.agentId = agentId;
  task.tenantId = m_agent ? m_agent->tenantId : QStringLiteral("me");
  task.runAtUtc = agentUtcStamp(when);
  task.request = request.trimmed();
  task.status = ScheduledTaskStatus::pending;
  task.createdAt = agentUtcStamp(now);
  return task;
}

// Replaces the task with the same id or appends a new one, then sorts again because the run time
// may differ from the one held before. It does not emit changed() itself; callers lower their busy
// flag afterwards, and that announces the new list.
void QovAgentController::upsertTask(const ScheduledTask& task) {
  QList<ScheduledTask> next = m_tasks;
  bool replaced = false;
  for (ScheduledTask& t : next)
    if (t.id == task.id) {
      t = task;
      replaced = true;
      break;
    }
  if (!replaced) next.append(task);
  m_tasks = sortTasks(next);
  m_tasksLoaded = true;
}

QCoro::Task<> QovAgentController::loadTasks(bool force) {
  if (m_tasksLoading) co_return;
  if (m_tasksLoaded && !force) co_return;
  // The controller may be destroyed while this coroutine is suspended. After a co_await, self has
  // to be checked before any member is touched; the same pattern recurs in the other coroutines
  // here.
  QPointer<QovAgentController> self(this);
  Busy busy(*this, &QovAgentController::m_tasksLoading);
  {
    if (m_dataSource == QovAgentDataSource::preview) {
      // The sample tasks are filled in once. A forced reload in preview keeps the list as it
      // stands, so tasks added, confirmed or canceled on this device are not overwritten by the
      // samples.
      if (!m_tasksLoaded) m_tasks = QovAgentPreviewData::tasks();
      m_tasksLoadFailed = false;
    } else if (hasAgentId()) {
      const QString id = m_agent->id;
      try {
        const QList<ScheduledTask> read = co_await m_ports.getTasks(id);
        if (!self) co_return;
        m_tasks = sortTasks(read);
        m_tasksLoadFailed = false;
      } catch (const QovAgentApiUnavailable&) {
        // Reported by the client; the list stays as it was and says it is stale.
        if (!self) co_return;
        m_tasksLoadFailed = true;
      }
    }
  }
  // Set after a failed read as well, so an unforced call does not try again; m_tasksLoadFailed
  // tells the two cases apart. It is set before the busy flag drops, so listeners to that change
  // see the finished state.
  m_tasksLoaded = true;
  busy.done();
}

// The arguments are taken by value because the coroutine still needs them after suspending, when a
// caller's own strings may be gone. Preview builds the task locally, while live sends it and lets
// the runtime's outcome decide what is shown.
QCoro::Task<AgentActionOutcome> QovAgentController::saveTaskGated(QString request, QDateTime when) {
  const QString trimmed = request.trimmed();
  if (const std::optional<QString> refusal = validateSchedule(when, trimmed))
    co_return AgentActionOutcome::error(*refusal);
  // Nothing suspends between this test and raising the flag below, so two saves cannot both pass
  // it. confirmTask and resolveTask raise the same flag, so a new task is also turned away while
  // one of those is waiting for its answer.
  if (m_savingTask) co_return AgentActionOutcome::error(taskTexts().text(tx::aiQovAlreadySaving));
  QPointer<QovAgentController> self(this);
  const QString agentId = m_agent->id;
  Busy busy(*this, &QovAgentController::m_savingTask);
  if (m_dataSource == QovAgentDataSource::preview) {
    const ScheduledTask local = makeLocalTask(agentId, when, trimmed);
    upsertTask(local);
    busy.done();
    co_return AgentActionOutcome::ok(local);
  }
  AgentActionOutcome outcome;
  try {
    const QDateTime utc = when.toUTC();
    outcome = co_await m_ports.saveTask(agentId, utc, trimmed);
    if (!self) co_return outcome;
    // The list takes the task only from an ok outcome. Any other status goes back to the caller
    // unchanged, with the list untouched, so that the screen can put the question or the error to
    // the user.
    if (outcome.status == AgentActionStatus::ok && outcome.task) upsertTask(*outcome.task);
  } catch (const QovAgentApiUnavailable& e) {
    outcome = AgentActionOutcome::error(humanTaskError(e));
  }
  if (!self) co_return outcome;
  busy.done();
  co_return outcome;
}

// In preview, approving sets the task to pending and declining sets it to canceled, and changed()
// is emitted directly since no busy flag is raised on that path. An unknown id changes nothing
// there and still answers ok. Live, a task that comes back with the outcome is shown whatever the
// status.
QCoro::Task<AgentActionOutcome> QovAgentController::confirmTask(QString taskId, bool approve) {
  if (!hasAgentId()) co_return AgentActionOutcome::error(taskTexts().text(tx::aiQovCreateAgentFirst));
  if (m_dataSource == QovAgentDataSource::preview) {
    QList<ScheduledTask> next = m_tasks;
    bool found = false;
    for (ScheduledTask& t : next)
      if (t.id == taskId) {
        t = t.copyWith(approve ? ScheduledTaskStatus::pending : ScheduledTaskStatus::canceled);
        found = true;
      }
    if (found) {
      m_tasks = sortTasks(next);
      emit changed();
    }
    co_return AgentActionOutcome::ok();
  }
  QPointer<QovAgentController> self(this);
  const QString agentId = m_agent->id;
  Busy busy(*this, &QovAgentController::m_savingTask);
  AgentActionOutcome outcome;
  try {
    outcome = co_await m_ports.confirmTask(agentId, taskId, approve);
    if (!self) co_return outcome;
    if (outcome.task) upsertTask(*outcome.task);
  } catch (const QovAgentApiUnavailable& e) {
    outcome = AgentActionOutcome::error(humanTaskError(e));
  }
  if (!self) co_return outcome;
  busy.done();
  co_return outcome;
}

QCoro::Task<AgentActionOutcome> QovAgentController::resolveTask(QString taskId, AgentResolveAnswer answer) {
  if (!hasAgentId()) co_return AgentActionOutcome::error(taskTexts().text(tx::aiQovCreateAgentFirst));
  if (m_dataSource == QovAgentDataSource::preview) co_return AgentActionOutcome::ok();
  QPointer<QovAgentController> self(this);
  const QString agentId = m_agent->id;
  Busy busy(*this, &QovAgentController::m_savingTask);
  AgentActionOutcome outcome;
  try {
    outcome = co_await m_ports.resolveTask(agentId, taskId, answer);
    if (!self) co_return outcome;
    if (outcome.status == AgentActionStatus::ok && outcome.task) upsertTask(*outcome.task);
  } catch (const QovAgentApiUnavailable& e) {
    outcome = AgentActionOutcome::error(humanTaskError(e));
  }
  if (!self) co_return outcome;
  busy.done();
  co_return outcome;
}

// Does nothing, and answers no sentence, when there is no agent or the id is not in the list. A
// task that is not pending is refused before anything on screen changes, so there is nothing to
// put back in that case.
QCoro::Task<std::optional<QString>> QovAgentController::cancelTask(QString taskId) {
  if (!hasAgentId()) co_return std::nullopt;
  qsizetype at = -1;
  for (qsizetype i = 0; i < m_tasks.size(); ++i)
    if (m_tasks[i].id == taskId) {
      at = i;
      break;
    }
  if (at < 0) co_return std::nullopt;
  const ScheduledTask before = m_tasks[at];
  if (before.status != ScheduledTaskStatus::pending) co_return taskTexts().text(tx::aiQovOnlyPendingCancel);
  QList<ScheduledTask> next = m_tasks;
  next[at] = before.copyWith(ScheduledTaskStatus::canceled, std::nullopt, std::nullopt,
                             agentUtcStamp(Clock::instance().nowUtc()));
  m_tasks = next;
  emit changed();
  if (m_dataSource == QovAgentDataSource::preview) co_return std::nullopt;
  QPointer<QovAgentController> self(this);
  const QString agentId = m_agent->id;
  // Whatever goes wrong, the task shows as it was.
  const auto restore = [this, before] {
    // Searches the current list by id instead of using the earlier position, since a reload or
    // another change may have moved or dropped tasks during the wait. If the task is no longer
    // listed, nothing is put back. The lambda uses this, so callers must check self first.
    QList<ScheduledTask> back = m_tasks;
    for (ScheduledTask& t : back)
      if (t.id == before.id) t = before;
    m_tasks = back;
    emit changed();
  };
  std::optional<QovAgentApiUnavailable> failure;
  try {
    co_await m_ports.cancelTask(agentId, taskId);
    co_return std::nullopt;
  } catch (const QovAgentApiUnavailable& e) {
    failure = e;
  } catch (...) {
    // Failures other than QovAgentApiUnavailable also undo the early change, then travel on to the
    // caller, because no sentence is made for them here.
    if (self) restore();
    throw;
  }
  if (!self) co_return std::nullopt;
  restore();
  const QString sentence = humanTaskError(*failure);
  co_return sentence;
}

// ---- Rules ----

bool QovAgentController::canReorderInstructions() const {
  // Depends on the last load alone. A change kept on screen after a transient failure does not
  // turn this off; reorderInstructions then fetches the list itself through resyncInstructions
  // before sending anything.
  return m_dataSource == QovAgentDataSource::preview || !m_instructionsLoadFailed;
}

QCoro::Task<> QovAgentController::loadInstructions() {
  // The loaded flag is set after a failed read too, so a later call returns here without fetching.
  // From then on resyncInstructions does the fetching, ahead of a change by position.
  if (m_instructionsLoading || m_instructionsLoaded) co_return;
  QPointer<QovAgentController> self(this);
  Busy busy(*this, &QovAgentController::m_instructionsLoading);
  {
    if (m_dataSource == QovAgentDataSource::preview) {
      m_instructions = previewInstructions();
      m_instructionsInSync = true;
      m_instructionsLoadFailed = false;
    } else if (hasAgentId()) {
      const QString id = m_agent->id;
      try {
        const QStringList read = co_await m_ports.getInstructions(id);
        if (!self) co_return;
        m_instructions = read;
        m_instructionsInSync = true;
        m_instructionsLoadFailed = false;
      } catch (const QovAgentApiUnavailable&) {
        // Reported by the client; the section says the list could not be read.
        if (!self) co_return;
        m_instructionsInSync = false;
        m_instructionsLoadFailed = true;
      }
    }
  }
  m_instructionsLoaded = true;
  busy.done();
}

// Callers must have checked hasAgentId() first, since m_agent is read directly. Suppose the screen
// shows A, B, C while the runtime holds B, C: removing position 1 would mean B here but C there.
// The fetched list differs, so the change is refused and the user sees B, C before choosing again.
QCoro::Task<std::optional<QString>> QovAgentController::resyncInstructions() {
  if (m_dataSource == QovAgentDataSource::preview || m_instructionsInSync) co_return std::nullopt;
  QPointer<QovAgentController> self(this);
  const QStringList shown = m_instructions;
  const QString id = m_agent->id;
  Busy busy(*this, &QovAgentController::m_savingInstructions);
  std::optional<QString> refusal;
  try {
    const QStringList read = co_await m_ports.getInstructions(id);
    // No sentence here does not mean the change may go ahead, as the controller is gone. Callers
    // therefore test self after this returns, before using the list.
    if (!self) co_return std::nullopt;
    m_instructions = read;
    m_instructionsInSync = true;
    m_instructionsLoadFailed = false;
    m_instructionsLoaded = true;
    // The change was meant for the list on screen; a different list means
    // the positions may name other rules now.
    if (read != shown) refusal = taskTexts().text(tx::aiQovRulesRefreshed);
  } catch (const QovAgentApiUnavailable& e) {
    if (!self) co_return std::nullopt;
    // The sync flag stays false, so the next change by position tries the fetch again.
    refusal = humanError(e);
  }
  busy.done();
  co_return refusal;
}

// Shows next at once, then runs the call. A list in the answer replaces what is shown, as the
// runtime has the last word; an answer without one leaves next in place. Preview stops after
// showing next and does not run the call.
QCoro::Task<std::optional<QString>> QovAgentController::mutateInstructions(QovAgentControllerPorts::InstructionCall call,
                                                                          QStringList next, QStringList previous) {
  QPointer<QovAgentController> self(this);
  m_instructions = next;
  m_instructionsLoaded = true;
  Busy busy(*this, &QovAgentController::m_savingInstructions);
  if (m_dataSource == QovAgentDataSource::preview) {
    busy.done();
    co_return std::nullopt;
  }
  std::optional<QovAgentApiUnavailable> failure;
  try {
    const std::optional<QStringList> answered = co_await call();
    if (!self) co_return std::nullopt;
    if (answered) {
      m_instructions = *answered;
      m_instructionsInSync = true;
    }
    busy.done();
    co_return std::nullopt;
  } catch (const QovAgentApiUnavailable& e) {
    failure = e;
  }
  if (!self) co_return std::nullopt;
  if (isTransient(*failure)) {
    // Kept on screen, but the runtime may not have it: the next change by
    // position fetches the list first.
    m_instructionsInSync = false;
  } else {
    // The runtime refused the change, so the list from before it returns. In both branches the
    // user gets a sentence, even when the change stays on screen.
    m_instructions = previous;
  }
  busy.done();
  const QString sentence = humanError(*failure);
  co_return sentence;
}

// Needs no resync, unlike the other rule changes: appending names no position, so a differing list
// on the runtime cannot make it hit the wrong rule.
QCoro::Task<std::optional<QString>> QovAgentController::addInstruction(QString text) {
  const QString rule = text.trimmed();
  if (rule.isEmpty()) co_return taskTexts().text(tx::aiQovTypeRule);
  if (!hasAgentId()) co_return taskTexts().text(tx::aiQovCreateAgentFirst);
  const QString id = m_agent->id;
  QStringList next = m_instructions;
  next.append(rule);
  // The port is copied into the call, along with the id and the rule, so the request does not
  // depend on the controller's members while it is under way.
  const auto port = m_ports.addInstruction;
  QovAgentControllerPorts::InstructionCall call = [port, id, rule] { return port(id, rule); };
  // The current list is copied into the last parameter before mutateInstructions overwrites the
  // member, which is what makes going back possible.
  std::optional<QString> sentence = co_await mutateInstructions(std::move(call), next, m_instructions);
  co_return sentence;
}

QCoro::Task<std::optional<QString>> QovAgentController::editInstruction(int index, QString text) {
  const QString rule = text.trimmed();
  if (rule.isEmpty()) co_return taskTexts().text(tx::aiQovRuleCannotBeEmpty);
  if (index < 0 || index >= m_instructions.size()) co_return std::nullopt;
  if (!hasAgentId()) co_return taskTexts().text(tx::aiQovCreateAgentFirst);
  QPointer<QovAgentController> self(this);
  if (std::optional<QString> refusal = co_await resyncInstructions()) co_return refusal;
  // The range is checked a second time because the list may have become shorter during the wait;
  // the test at the top covered the list as it was then.
  if (!self || index >= m_instructions.size()) co_return std::nullopt;
  const QString id = m_agent->id;
  QStringList next = m_instructions;
  next[index] = rule;
  const auto port = m_ports.editInstruction;
  QovAgentControllerPorts::InstructionCall call = [port, id, index, rule] { return port(id, index, rule); };
  std::optional<QString> sentence = co_await mutateInstructions(std::move(call), next, m_instructions);
  co_return sentence;
}

QCoro::Task<std::optional<QString>> QovAgentController::removeInstruction(int index) {
  if (index < 0 || index >= m_instructions.size()) co_return std::nullopt;
  if (!hasAgentId()) co_return taskTexts().text(tx::aiQovCreateAgentFirst);
  QPointer<QovAgentController> self(this);
  if (std::optional<QString> refusal = co_await resyncInstructions()) co_return refusal;
  if (!self || index >= m_instructions.size()) co_return std::nullopt;
  const QString id = m_agent->id;
  QStringList next = m_instructions;
  next.removeAt(index);
  const auto port = m_ports.deleteInstruction;
  QovAgentControllerPorts::InstructionCall call = [port, id, index] { return port(id, index); };
  std::optional<QString> sentence = co_await mutateInstructions(std::move(call), next, m_instructions);
  co_return sentence;
}

QCoro::Task<std::optional<QString>> QovAgentController::reorderInstructions(int from, int to) {
  if (from < 0 || from >= m_instructions.size()) co_return std::nullopt;
  if (!hasAgentId()) co_return taskTexts().text(tx::aiQovCreateAgentFirst);
  QPointer<QovAgentController> self(this);
  // The whole list replaces the runtime's: never one that did not come from it.
  if (std::optional<QString> refusal = co_await resyncInstructions()) co_return refusal;
  if (!self || from >= m_instructions.size()) co_return std::nullopt;
  const QString id = m_agent->id;
  QStringList next = m_instructions;
  const QString moved = next.takeAt(from);
  // The target is the position after the rule has been taken out. With A, B, C, D, moving 0 to 2
  // gives B, C, A, D. Three rules remain after the removal, so 3 is the highest valid insert
  // position, which is the old size less one; a target of 9 becomes 3 and a negative one 0.
  next.insert(qBound(0, to, static_cast<int>(m_instructions.size()) - 1), moved);
  const auto port = m_ports.replaceInstructions;
  QovAgentControllerPorts::InstructionCall call = [port, id, next] { return port(id, next); };
  std::optional<QString> sentence = co_await mutateInstructions(std::move(call), next, m_instructions);
  co_return sentence;
}

}  // namespace qov_agent
