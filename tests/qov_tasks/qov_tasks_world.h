/*
 * Lets tests run agent actions without a person at the dialogs, and read back what was asked and
 * sent. QovTasksWorld installs a ScriptedPrompts as the shared QovAgentPrompts instance in SetUp
 * and keeps a plain pointer to it, through which a test fills the queues before it starts an
 * action. The code under test then reaches the prompts through that shared instance, and each
 * confirm, clarify or file pick takes one entry from the front of its queue. The remaining helpers
 * load a controller, drive a coroutine to its end with a time limit, and look up recorded
 * requests.
 */
#pragma once

// The agent's tasks and rules on the loopback runtime: user "u1" with agent
// "a1", and prompts that answer the dialogs and pickers from a script and
// remember what they were asked.

#include "../qov_agent/qov_agent_world.h"

#include "features/qov_agent/presentation/widgets/agent_gates.h"

#include <QJsonDocument>

#include <deque>

class ScriptedPrompts : public qov_agent::QovAgentPrompts {
public:
  // The date and time are not used up: every pick returns the current value, and no value means
  // the picker was closed.
  std::optional<QDate> date;
  std::optional<QTime> time;
  // An entry without a value and an empty queue mean the same thing here: the dialog was closed
  // without an answer.
  std::deque<std::optional<bool>> confirms;
  std::deque<std::optional<qov_agent::AgentResolveAnswer>> clarifies;
  std::deque<std::optional<qov_agent::PickedRuleFile>> files;
  bool realDialogs = false;  // confirm and clarify show the real dialogs
  QList<qov_agent::ConfirmationRequired> confirmAsked;
  QList<qov_agent::NeedsClarification> clarifyAsked;
  QList<QStringList> fileTypesAsked;
  std::function<void()> onAsk;  // runs inside each dialog

  QCoro::Task<std::optional<QDate>> pickDate(QWidget*, QString, QDate, QDate, QDate) override { co_return date; }
  QCoro::Task<std::optional<QTime>> pickTime(QWidget*, QString, QTime) override { co_return time; }
  QCoro::Task<std::optional<bool>> confirm(QWidget* context, qov_agent::ConfirmationRequired c) override {
    // Recorded before onAsk runs, so the question is on record even if the hook destroys the
    // widget the dialog was meant for.
    confirmAsked.append(c);
    if (onAsk) onAsk();
    if (realDialogs) {
      std::optional<bool> shown = co_await qov_agent::showAgentConfirmDialog(context, c);
      co_return shown;
    }
    if (confirms.empty()) co_return std::nullopt;
    const std::optional<bool> next = confirms.front();
    confirms.pop_front();
    co_return next;
  }
  QCoro::Task<std::optional<qov_agent::AgentResolveAnswer>> clarify(QWidget* context,
                                                                    qov_agent::NeedsClarification n) override {
    clarifyAsked.append(n);
    if (onAsk) onAsk();
    if (realDialogs) {
      std::optional<qov_agent::AgentResolveAnswer> shown = co_await qov_agent::showAgentClarifyDialog(context, n);
      co_return shown;
    }
    if (clarifies.empty()) co_return std::nullopt;
    const auto next = clarifies.front();
    clarifies.pop_front();
    co_return next;
  }
  QCoro::Task<std::optional<qov_agent::PickedRuleFile>> pickFile(QWidget*, QStringList types) override {
    fileTypesAsked.append(types);
    // Unlike the dialogs, an empty queue here is a picker that fails. A picker the user closed has
    // to be scripted as an entry without a value.
    if (files.empty()) throw std::runtime_error("picker failed");
    const auto next = files.front();
    files.pop_front();
    co_return next;
  }
};

class QovTasksWorld : public QovAgentWorld {
protected:
  void SetUp() override {
    QovAgentWorld::SetUp();
    auto owned = std::make_unique<ScriptedPrompts>();
    // The pointer is taken before ownership moves to the shared instance. It is good until
    // TearDown replaces that instance.
    prompts = owned.get();
    qov_agent::QovAgentPrompts::setInstance(std::move(owned));
  }
  void TearDown() override {
    qov_agent::QovAgentPrompts::setInstance(nullptr);
    QovAgentWorld::TearDown();
  }

  std::unique_ptr<qov_agent::QovAgentController> live(qov_agent::QovAgentControllerPorts ports = {}) {
    seed();
    auto c = std::make_unique<qov_agent::QovAgentController>(std::move(ports));
    // Non-fatal checks, because gtest's ASSERT macros return without a value and this function has
    // to return the controller.
    EXPECT_TRUE(runTask(c->load(), Millis(10000)));
    EXPECT_EQ(c->dataSource(), qov_agent::QovAgentDataSource::live);
    return c;
  }
  static std::optional<QString> run(QCoro::Task<std::optional<QString>> task) {
    // No value is what a successful cancel returns, so a timeout needs a text of its own or it
    // would pass as success.
    return runTask(std::move(task), Millis(10000)).value_or(QStringLiteral("stalled"));
  }
  static qov_agent::AgentActionOutcome run(QCoro::Task<qov_agent::AgentActionOutcome> task) {
    return runTask(std::move(task), Millis(10000)).value_or(qov_agent::AgentActionOutcome::error("stalled"));
  }
  // The path is matched by a part of it, so "/tasks" also finds "/tasks/t1/confirm". Give a longer
  // part when counting one kind of request.
  QList<RecordedRequest> sent(const QString& method, const QString& pathPart) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == method && r.path.contains(pathPart)) out.append(r);
    return out;
  }
  static QJsonObject body(const RecordedRequest& r) { return QJsonDocument::fromJson(r.body).object(); }

  ScriptedPrompts* prompts = nullptr;  // held by the app root
};
