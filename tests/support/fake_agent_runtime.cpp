/*
 * Serves the "/api/agent" routes from in-memory maps and answers in JSON. Each request passes
 * through one dispatcher, which resolves the caller, splits the path and passes task, rule and
 * state changes on to their own methods. Agents are stored by user, while runs, tasks and rules
 * are stored by agent id, so the dispatcher checks that the id is the caller's own before using
 * those maps. Setters and seeding write the same maps that the routes read, so a test can prepare
 * state beforehand or inspect it afterwards.
 */
#include "support/fake_agent_runtime.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

namespace {

FakeReply agentRuntimeError(int status, const QString& message) {
  return FakeReply::json(QJsonObject{{"error", message}}, status);
}

}  // namespace

// The handlers registered here capture `this`, so this object has to outlive any request the
// backend still delivers to them.
FakeAgentRuntime::FakeAgentRuntime(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf)
    : m_backend(backend), m_userOf(userOf ? std::move(userOf) : bearerOf) {
  for (const char* method : {"GET", "POST", "PUT", "DELETE"})
    m_backend.on(QLatin1String(method), QStringLiteral("/api/agent/*"),
                 [this](const RecordedRequest& r) { return handle(r); });
}

// The prefix "Bearer " is seven characters, so "Bearer ann" gives "ann". A header without that
// exact prefix is returned whole and then serves as the user name.
QString FakeAgentRuntime::bearerOf(const RecordedRequest& request) {
  const QByteArray auth = request.header("Authorization");
  return QString::fromUtf8(auth.startsWith("Bearer ") ? auth.mid(7) : auth);
}

// Replaces any agent the user already has. Tasks, runs and rules are not touched, so seeding again
// with the same id finds the earlier ones still attached.
QJsonObject FakeAgentRuntime::seedAgent(const QString& user, const QString& id, const QString& state,
                                        const QJsonObject& config) {
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  QJsonObject agent{{"id", id},       {"tenantId", user}, {"ownerUserId", user}, {"state", state},
                    {"config", config.isEmpty() ? QJsonObject{{"name", "Qov Agent"}} : config},
                    {"createdAt", now}, {"updatedAt", now}};
  m_agents[user] = agent;
  return agent;
}

// The empty optional tells "no agent" apart from an agent object.
std::optional<QJsonObject> FakeAgentRuntime::agentOf(const QString& user) const {
  if (!m_agents.contains(user)) return std::nullopt;
  return m_agents.value(user);
}

// Routes by path parts, from the general checks to the specific ones; whatever matches no branch
// ends in the 404 at the bottom. A status set by `failWith` wins before the caller is even worked
// out, so no state changes while it is set.
FakeReply FakeAgentRuntime::handle(const RecordedRequest& request) {
  if (m_failStatus) return agentRuntimeError(*m_failStatus, QStringLiteral("agent runtime failure"));
  const QString user = m_userOf(request);
  const QString rest = request.path.mid(QStringLiteral("/api/agent").size());
  // Empty parts are dropped: "/api/agent/agents/a1/tasks/" becomes {agents, a1, tasks}, the same
  // as without the last slash.
  const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
  const QString method = request.method.toUpper();
  if (parts == QStringList{QStringLiteral("agents")}) {
    if (method == u"GET") {
      QJsonArray list;
      if (m_agents.contains(user)) list.append(m_agents.value(user));
      return FakeReply::json(QJsonObject{{"agents", list}});
    }
    if (method == u"POST") {
      // One agent per user: asking again gives the one there is.
      if (!m_agents.contains(user))
        seedAgent(user, QStringLiteral("agent-%1").arg(++m_created), QStringLiteral("created"),
                  QJsonObject{{"name", request.json().value("name").toString(QStringLiteral("Qov Agent"))}});
      // The status is 201 whether the agent was just made or already there. `m_created` rises only
      // for a new one, so the made ids run agent-1, agent-2 across users.
      return FakeReply::json(m_agents.value(user), 201);
    }
  }
  if (parts == QStringList{QStringLiteral("hosts")} && method == u"GET")
    return FakeReply::json(QJsonObject{{"hosts", m_hosts}});
  if (parts == QStringList{QStringLiteral("providers")} && method == u"GET") return FakeReply::json(m_providers);
  if (parts.size() >= 2 && parts[0] == u"agents") {
    // Decoding comes after the split, so a "%2F" still in the path stays inside the id and doesn't
    // add a part.
    const QString id = QUrl::fromPercentEncoding(parts[1].toUtf8());
    // Only the caller's own agent is there for them.
    if (!m_agents.contains(user) || m_agents.value(user).value("id").toString() != id)
      return agentRuntimeError(404, QStringLiteral("agent not found"));
    // Tasks and instructions come before the length check because they alone have longer paths.
    // They must also precede the `control` call below, which would take a POST to "tasks" for an
    // unknown action.
    if (parts.size() >= 3 && parts[2] == u"tasks") return tasks(request, id, parts.mid(3));
    if (parts.size() >= 3 && parts[2] == u"instructions") return instructions(request, id, parts.mid(3));
    if (parts.size() > 3) return agentRuntimeError(404, QStringLiteral("no such route"));
    if (parts.size() == 2 && method == u"PUT") {
      QJsonObject agent = m_agents.value(user);
      QJsonObject config = agent.value("config").toObject();
      const QJsonObject sent = request.json();
      // Only these two keys can be changed; anything else in the body is ignored. A sent key
      // replaces its old value whole, with no deep merge, and a key left out keeps what it had.
      for (const char* key : {"hostPreferences", "schedule"})
        if (sent.contains(QLatin1String(key))) config.insert(QLatin1String(key), sent.value(QLatin1String(key)));
      agent.insert("config", config);
      agent.insert("updatedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
      m_agents[user] = agent;
      return FakeReply::json(agent);
    }
    if (parts.size() == 2 && method == u"GET") return FakeReply::json(m_agents.value(user));
    if (parts.size() == 3 && parts[2] == u"runs" && method == u"GET")
      return FakeReply::json(QJsonObject{{"runs", m_runs.value(id)}});
    if (parts.size() == 3 && method == u"POST") return control(user, id, parts[2]);
  }
  return agentRuntimeError(404, QStringLiteral("no such route"));
}

// Each action has one target state and a list of states it may start from. Pausing a running agent
// stores "paused"; pausing it again gives 409 with "invalid transition paused -> paused" and
// leaves the agent as it was.
FakeReply FakeAgentRuntime::control(const QString& user, const QString&, const QString& action) {
  QJsonObject agent = m_agents.value(user);
  const QString from = agent.value("state").toString();
  QString to;
  QStringList allowed;
  if (action == u"start") {
    to = QStringLiteral("running");
    allowed = {QStringLiteral("created"), QStringLiteral("paused"), QStringLiteral("stopped")};
  } else if (action == u"pause") {
    to = QStringLiteral("paused");
    allowed = {QStringLiteral("running")};
  } else if (action == u"stop") {
    to = QStringLiteral("stopped");
    allowed = {QStringLiteral("running"), QStringLiteral("paused")};
  } else {
    return agentRuntimeError(404, QStringLiteral("no such route"));
  }
  if (!allowed.contains(from)) return agentRuntimeError(409, QStringLiteral("invalid transition %1 -> %2").arg(from, to));
  agent.insert("state", to);
  m_agents[user] = agent;
  return FakeReply::json(agent);
}

FakeReply FakeAgentRuntime::tasks(const RecordedRequest& request, const QString& id, const QStringList& rest) {
  const QString method = request.method.toUpper();
  // A reference into the map, so the changes below are stored directly. The first request for an
  // agent creates its empty list.
  QJsonArray& list = m_tasks[id];
  const auto find = [&list](const QString& taskId) {
    for (qsizetype i = 0; i < list.size(); ++i)
      if (list[i].toObject().value("id").toString() == taskId) return i;
    // The cast gives both returns the same type, which the lambda's deduced return type requires.
    return qsizetype(-1);
  };
  if (rest.isEmpty() && method == u"GET") return FakeReply::json(QJsonObject{{"tasks", list}});
  // A scripted outcome answers before the path or task id is looked at, so it also serves a
  // confirm for an unknown task. It is used up by that one POST, and no task is added or changed.
  const bool scripted = method == u"POST" && !m_outcomes.isEmpty();
  if (scripted) return FakeReply::json(m_outcomes.takeFirst());
  if (rest.isEmpty() && method == u"POST") {
    const QJsonObject sent = request.json();
    // The sequence is shared by all agents, so task ids don't repeat between them. The body's
    // "runAt" is stored as "runAtUtc"; a key missing from the body is missing from the task too.
    const QJsonObject task{{"id", QStringLiteral("task-%1").arg(++m_taskSeq)},
                           {"agentId", id},
                           {"runAtUtc", sent.value("runAt")},
                           {"request", sent.value("request")},
                           {"status", "pending"},
                           {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    list.append(task);
    return FakeReply::json(QJsonObject{{"status", "ok"}, {"task", task}});
  }
  if (rest.isEmpty()) return agentRuntimeError(404, QStringLiteral("no such route"));
  const QString taskId = QUrl::fromPercentEncoding(rest[0].toUtf8());
  const qsizetype at = find(taskId);
  if (at < 0) return agentRuntimeError(404, QStringLiteral("task not found"));
  QJsonObject task = list[at].toObject();
  if (rest.size() == 1 && method == u"DELETE") {
    // A canceled task stays in the list with its new status, so a second DELETE finds it and gets
    // 409, not 404.
    if (task.value("status").toString() != u"pending") return agentRuntimeError(409, QStringLiteral("task already ran"));
    task.insert("status", "canceled");
    list[at] = task;
    return FakeReply::json(QJsonObject{{"ok", true}});
  }
  if (rest.size() == 2 && rest[1] == u"confirm" && method == u"POST") {
    // A missing or non-boolean "approve" counts as false and cancels the task.
    task.insert("status", request.json().value("approve").toBool() ? "pending" : "canceled");
    list[at] = task;
    return FakeReply::json(QJsonObject{{"status", "ok"}, {"task", task}});
  }
  // Resolve hands back the stored task unchanged.
  if (rest.size() == 2 && rest[1] == u"resolve" && method == u"POST")
    return FakeReply::json(QJsonObject{{"status", "ok"}, {"task", task}});
  return agentRuntimeError(404, QStringLiteral("no such route"));
}

FakeReply FakeAgentRuntime::instructions(const RecordedRequest& request, const QString& id, const QStringList& rest) {
  const QString method = request.method.toUpper();
  QStringList& rules = m_instructions[id];
  // Captures the rules by reference, so each answer shows the list as it stands after the change.
  const auto answer = [&rules] { return FakeReply::json(QJsonObject{{"instructions", QJsonArray::fromStringList(rules)}}); };
  if (rest.isEmpty() && method == u"GET") return answer();
  // Counts every request except the list GET, and the planned failures are keyed by this count.
  // After two changes, `failInstructionChange(1, 500)` stores key 3; the next change raises the
  // count to 3, takes that entry and answers 500 before any rule is touched. Taking it means the
  // failure happens once.
  ++m_ruleChanges;
  if (m_ruleFailures.contains(m_ruleChanges)) {
    const int status = m_ruleFailures.take(m_ruleChanges);
    return agentRuntimeError(status, QStringLiteral("rule change refused"));
  }
  const QString text = request.json().value("text").toString();
  if (rest.isEmpty() && method == u"POST") {
    rules.append(text);
    return answer();
  }
  if (rest.isEmpty() && method == u"PUT") {
    // A PUT on the list itself replaces all rules at once, and a body without "instructions"
    // empties it.
    QStringList next;
    for (const QJsonValue& v : request.json().value("instructions").toArray()) next.append(v.toString());
    rules = next;
    return answer();
  }
  bool isIndex = false;
  // With an empty path `value(0)` is an empty string, which fails to parse and so gets the 404
  // below. With two rules, only 0 and 1 pass.
  const int index = rest.value(0).toInt(&isIndex);
  if (rest.size() != 1 || !isIndex || index < 0 || index >= rules.size())
    return agentRuntimeError(404, QStringLiteral("no such rule"));
  if (method == u"PUT") {
    rules[index] = text;
    return answer();
  }
  if (method == u"DELETE") {
    // Later rules move down one place: after deleting 0 from {a, b, c}, index 0 is b.
    rules.removeAt(index);
    return answer();
  }
  return agentRuntimeError(404, QStringLiteral("no such route"));
}
