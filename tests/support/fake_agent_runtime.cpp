#include "support/fake_agent_runtime.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

namespace {

FakeReply agentRuntimeError(int status, const QString& message) {
  return FakeReply::json(QJsonObject{{"error", message}}, status);
}

}  // namespace

FakeAgentRuntime::FakeAgentRuntime(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf)
    : m_backend(backend), m_userOf(userOf ? std::move(userOf) : bearerOf) {
  for (const char* method : {"GET", "POST", "PUT", "DELETE"})
    m_backend.on(QLatin1String(method), QStringLiteral("/api/agent/*"),
                 [this](const RecordedRequest& r) { return handle(r); });
}

QString FakeAgentRuntime::bearerOf(const RecordedRequest& request) {
  const QByteArray auth = request.header("Authorization");
  return QString::fromUtf8(auth.startsWith("Bearer ") ? auth.mid(7) : auth);
}

QJsonObject FakeAgentRuntime::seedAgent(const QString& user, const QString& id, const QString& state,
                                        const QJsonObject& config) {
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  QJsonObject agent{{"id", id},       {"tenantId", user}, {"ownerUserId", user}, {"state", state},
                    {"config", config.isEmpty() ? QJsonObject{{"name", "Qov Agent"}} : config},
                    {"createdAt", now}, {"updatedAt", now}};
  m_agents[user] = agent;
  return agent;
}

std::optional<QJsonObject> FakeAgentRuntime::agentOf(const QString& user) const {
  if (!m_agents.contains(user)) return std::nullopt;
  return m_agents.value(user);
}

FakeReply FakeAgentRuntime::handle(const RecordedRequest& request) {
  if (m_failStatus) return agentRuntimeError(*m_failStatus, QStringLiteral("agent runtime failure"));
  const QString user = m_userOf(request);
  const QString rest = request.path.mid(QStringLiteral("/api/agent").size());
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
      return FakeReply::json(m_agents.value(user), 201);
    }
  }
  if (parts == QStringList{QStringLiteral("hosts")} && method == u"GET")
    return FakeReply::json(QJsonObject{{"hosts", m_hosts}});
  if (parts == QStringList{QStringLiteral("providers")} && method == u"GET") return FakeReply::json(m_providers);
  if (parts.size() >= 2 && parts[0] == u"agents") {
    const QString id = QUrl::fromPercentEncoding(parts[1].toUtf8());
    // Only the caller's own agent is there for them.
    if (!m_agents.contains(user) || m_agents.value(user).value("id").toString() != id || parts.size() > 3)
      return agentRuntimeError(404, QStringLiteral("agent not found"));
    if (parts.size() == 2 && method == u"PUT") {
      QJsonObject agent = m_agents.value(user);
      QJsonObject config = agent.value("config").toObject();
      const QJsonObject sent = request.json();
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
