/*
 * Turns typed agent calls into HTTP requests and their JSON answers into domain objects. A public
 * call builds its path, sending ids through idPath, then awaits request, which alone decides on
 * refreshing, reporting and throwing. An id that idPath refuses ends the call in the same way,
 * before anything is sent. Lists arrive under varying keys, so list and instructionsOrNull search
 * for them. The class keeps no state between calls.
 */
#include "features/qov_agent/data/qov_agent_api.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_id_segment.h"

#include <QJsonArray>
#include <QVariantMap>

namespace qov_agent {

// m_what is built once here so that what() can return a lasting pointer without allocating.
// Members initialize in declaration order, and toString() reads the other two, so m_what has to
// stay declared last.
QovAgentApiUnavailable::QovAgentApiUnavailable(QString message, std::optional<int> status)
    : m_message(std::move(message)), m_status(status), m_what(toString().toStdString()) {}

QString QovAgentApiUnavailable::toString() const {
  return QStringLiteral("QovAgentApiUnavailable(%1): %2")
      .arg(m_status ? QString::number(*m_status) : QStringLiteral("null"), m_message);
}

// One trailing slash is cut and none is inserted, so the path must bring its own: " /api/agent/ "
// with "/agents" gives "/api/agent/agents".
QString QovAgentApi::fullPath(const QString& base, const QString& path) {
  QString b = base.trimmed();
  if (b.endsWith(u'/')) b.chop(1);
  return b + path;
}

// Refusals of the request itself, such as 404, rank as errors, and sign-in or permission refusals
// only as info. A missing status, 0 and the 5xx codes end up as warnings.
QString QovAgentApi::levelFor(std::optional<int> status) {
  if (!status) return QStringLiteral("warning");
  switch (*status) {
    case 400: case 404: case 409: return QStringLiteral("error");
    case 401: case 403: return QStringLiteral("info");
    default: return QStringLiteral("warning");
  }
}

// A missing status and 0 share the first text. A code without a diagnosis, such as 500, falls
// through to "see status".
QString QovAgentApi::likelyCause(std::optional<int> status) {
  if (!status || *status == 0) return QStringLiteral("no response — transport/connectivity failure before the API answered");
  if (*status == 404) return QStringLiteral("agent runtime does not serve this route — deployed build is behind the app");
  if (*status == 502 || *status == 503 || *status == 504)
    return QStringLiteral("API host could not reach an upstream — backend restarting/down (the whole API 5xxs in this "
                          "window), not this route specifically");
  return QStringLiteral("see status");
}

// A missing status is written as "no-status" in the text but as 0 in the extra map, so only the
// text tells it apart from a real 0.
void QovAgentApi::report(const QString& method, const QString& path, std::optional<int> status, const QString& message) {
  const QString code = status ? QString::number(*status) : QStringLiteral("no-status");
  const QString text = QStringLiteral("Agent API %1 %2 failed: %3 %4").arg(method, path, code, message);
  const QVariantMap extra{{QStringLiteral("method"), method},
                          {QStringLiteral("path"), path},
                          {QStringLiteral("basePath"), QString::fromLatin1(basePath)},
                          {QStringLiteral("status"), status.value_or(0)},
                          {QStringLiteral("likelyCause"), likelyCause(status)}};
  AppErrors::message(text, QStringLiteral("qov_agent_api"), levelFor(status), extra);
}

// The parameters are taken by value because the coroutine can suspend after the caller's
// temporaries are gone; the frame then still owns its path, method and body.
QCoro::Task<ApiResponse> QovAgentApi::request(QString path, QString method, std::optional<OrderedJson> body) {
  ApiRequestOptions options;
  options.method = method;
  // With the client's own 401 handling and retries off, the loop below is the only place that
  // decides to send again, and with its reports off a failure is not reported a second time.
  options.autoHandleUnauthorized = false;
  options.allowRetry = false;
  options.reportFailures = false;
  options.cacheOffline = false;
  if (body) options.body = ApiBody(*body);
  const QString full = fullPath(QString::fromLatin1(basePath), path);
  // Limits the loop to two passes. After a 401 and a successful refresh the request goes out
  // again; a second 401 finds this flag set and goes straight to the report and the throw.
  bool refreshed = false;
  for (;;) {
    // The failure is copied into locals because C++ does not allow co_await inside a catch
    // handler, and the refresh has to be awaited. They are declared inside the loop so that a
    // second pass starts without the first one's failure.
    std::optional<int> status;
    QString message;
    bool apiFailure = false;
    try {
      ApiResponse answer = co_await ApiClient::request(full, options);
      co_return answer;
    } catch (const ApiException& e) {
      apiFailure = true;
      status = e.status();
      message = e.message();
    } catch (const std::exception& e) {
      // apiFailure stays false here, so the exception thrown below carries no status and no token
      // refresh is tried.
      message = QString::fromUtf8(e.what());
    }
    // An access token that ran out: one refresh and one more try.
    if (apiFailure && status == 401 && !refreshed) {
      // Set before the refresh is awaited, so a refresh that fails or throws also uses up the
      // single attempt.
      refreshed = true;
      RefreshOutcome outcome = RefreshOutcome::failed;
      try {
        outcome = co_await ApiClient::tryRefreshToken();
      } catch (const std::exception& e) {
        // A refresh that throws is reported under its own source and leaves outcome at failed; the
        // original 401 is then reported and thrown below.
        AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("qov_agent_api.refresh"));
      }
      if (outcome == RefreshOutcome::refreshed) continue;
    }
    report(method, path, status, message);
    throw QovAgentApiUnavailable(message, apiFailure ? status : std::nullopt);
  }
}

// Checks an id before it becomes part of a path. A refused id is reported with the raw path and
// thrown as QovAgentApiUnavailable without a status, so callers handle it like a failed request.
QString QovAgentApi::idPath(const QString& method, const QString& prefix, const QString& id, const QString& suffix) {
  QString segment;
  try {
    segment = ApiPath::idSegment(id);
  } catch (const ApiException& e) {
    report(method, prefix + id + suffix, std::nullopt, e.message());
    throw QovAgentApiUnavailable(e.message(), std::nullopt);
  }
  return prefix + segment + suffix;
}

QList<QJsonObject> QovAgentApi::list(const ApiResponse& response, const QStringList& keys) {
  QList<QJsonObject> out;
  if (!response.data) return out;
  const QJsonObject& data = *response.data;
  QJsonValue value;
  // The first key that is present and not null ends the search even if it holds no array:
  // {"value": 5, "agents": [...]} gives an empty list. The caller's own keys therefore count only
  // when "value" and "data" are absent or null.
  for (const QString& key : QStringList{QStringLiteral("value"), QStringLiteral("data")} + keys) {
    const QJsonValue v = data.value(key);
    if (!v.isUndefined() && !v.isNull()) {
      value = v;
      break;
    }
  }
  if (!value.isArray()) return out;
  // Elements that are not objects are skipped rather than failing the whole list.
  for (const QJsonValue& v : value.toArray())
    if (v.isObject()) out.append(v.toObject());
  return out;
}

// Keeps "no list in the answer" apart from "an empty list": an empty array is passed on to
// strList, while an answer without an array gives nullopt.
std::optional<QStringList> QovAgentApi::instructionsOrNull(const ApiResponse& response) {
  if (!response.data) return std::nullopt;
  const QJsonObject& data = *response.data;
  QJsonValue value;
  for (const char* key : {"instructions", "Instructions", "value", "data"}) {
    const QJsonValue v = data.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) {
      value = v;
      break;
    }
  }
  // Unlike in list, a hit that is no array does not end the search: {"data": {}, "config":
  // {"instructions": ["a"]}} still finds the nested array. The capitalized "Config" is tried only
  // when "config" is no object.
  if (!value.isArray()) {
    QJsonValue config = data.value(QLatin1String("config"));
    if (!config.isObject()) config = data.value(QLatin1String("Config"));
    if (config.isObject()) {
      const QJsonObject c = config.toObject();
      value = c.contains(QLatin1String("instructions")) ? c.value(QLatin1String("instructions"))
                                                         : c.value(QLatin1String("Instructions"));
    }
  }
  if (!value.isArray()) return std::nullopt;
  return QovJson::strList(value);
}

// Records without an id are dropped, because the calls that change or control an agent address it
// by id.
QCoro::Task<QList<AgentRecord>> QovAgentApi::getAgents() {
  const ApiResponse response = co_await request(QStringLiteral("/agents"), QStringLiteral("GET"), std::nullopt);
  QList<AgentRecord> agents;
  for (const QJsonObject& o : list(response, {QStringLiteral("agents")})) {
    AgentRecord agent = AgentRecord::fromJson(o);
    if (!agent.id.isEmpty()) agents.append(agent);
  }
  co_return agents;
}

QCoro::Task<AgentRecord> QovAgentApi::createAgent() {
  OrderedJson body = OrderedJson::object();
  body["name"] = "Qov Agent";
  const ApiResponse response = co_await request(QStringLiteral("/agents"), QStringLiteral("POST"), body);
  // An answer without data is parsed as an empty object, so it yields whatever record fromJson
  // makes of no fields instead of an exception.
  co_return AgentRecord::fromJson(response.data.value_or(QJsonObject()));
}

QCoro::Task<AgentRecord> QovAgentApi::updateAgent(QString id, std::optional<QList<HostPreference>> hostPreferences,
                                                  std::optional<AgentSchedule> schedule) {
  const QString path = idPath(QStringLiteral("PUT"), QStringLiteral("/agents/"), id);
  OrderedJson body = OrderedJson::object();
  // An absent option leaves the key out, while a present but empty list is sent as
  // "hostPreferences": []. Callers must not swap one for the other.
  if (hostPreferences) {
    OrderedJson prefs = OrderedJson::array();
    for (const HostPreference& p : *hostPreferences) prefs.push_back(p.toJson());
    body["hostPreferences"] = prefs;
  }
  if (schedule) body["schedule"] = schedule->toJson();
  const ApiResponse response = co_await request(path, QStringLiteral("PUT"), body);
  co_return AgentRecord::fromJson(response.data.value_or(QJsonObject()));
}

// Shared by start, pause and stop, which differ only in the last path segment; "pause" posts to
// the agent's path plus "/pause", without a body.
QCoro::Task<AgentRecord> QovAgentApi::control(QString id, QString action) {
  const QString path = idPath(QStringLiteral("POST"), QStringLiteral("/agents/"), id, u'/' + action);
  const ApiResponse response = co_await request(path, QStringLiteral("POST"), std::nullopt);
  co_return AgentRecord::fromJson(response.data.value_or(QJsonObject()));
}

QCoro::Task<AgentRecord> QovAgentApi::start(QString id) { return control(std::move(id), QStringLiteral("start")); }
QCoro::Task<AgentRecord> QovAgentApi::pause(QString id) { return control(std::move(id), QStringLiteral("pause")); }
QCoro::Task<AgentRecord> QovAgentApi::stop(QString id) { return control(std::move(id), QStringLiteral("stop")); }

QCoro::Task<QList<AgentHost>> QovAgentApi::getHosts() {
  const ApiResponse response = co_await request(QStringLiteral("/hosts"), QStringLiteral("GET"), std::nullopt);
  QList<AgentHost> hosts;
  for (const QJsonObject& o : list(response, {QStringLiteral("hosts")})) {
    AgentHost host = AgentHost::fromJson(o);
    if (!host.id.isEmpty()) hosts.append(host);
  }
  co_return hosts;
}

// The answer is one object rather than a list, so its data goes to the parser whole, without a key
// search.
QCoro::Task<ProviderInfo> QovAgentApi::getProviders() {
  const ApiResponse response = co_await request(QStringLiteral("/providers"), QStringLiteral("GET"), std::nullopt);
  co_return ProviderInfo::fromJson(response.data.value_or(QJsonObject()));
}

// The id is checked before the request, so a refused one reaches the caller as an exception with
// nothing sent. Entries without an id are left out of the result.
QCoro::Task<QList<AgentRun>> QovAgentApi::getRuns(QString agentId) {
  const QString path = idPath(QStringLiteral("GET"), QStringLiteral("/agents/"), agentId, QStringLiteral("/runs"));
  const ApiResponse response = co_await request(path, QStringLiteral("GET"), std::nullopt);
  QList<AgentRun> runs;
  for (const QJsonObject& o : list(response, {QStringLiteral("runs")})) {
    AgentRun run = AgentRun::fromJson(o);
    if (!run.id.isEmpty()) runs.append(run);
  }
  co_return runs;
}

QCoro::Task<QList<ScheduledTask>> QovAgentApi::getTasks(QString agentId) {
  const QString path = idPath(QStringLiteral("GET"), QStringLiteral("/agents/"), agentId, QStringLiteral("/tasks"));
  const ApiResponse response = co_await request(path, QStringLiteral("GET"), std::nullopt);
  QList<ScheduledTask> tasks;
  for (const QJsonObject& o : list(response, {QStringLiteral("tasks")})) {
    ScheduledTask task = ScheduledTask::fromJson(o);
    if (!task.id.isEmpty()) tasks.append(task);
  }
  co_return tasks;
}

// The common end of saveTask, confirmTask and resolveTask: it posts the body and parses the
// outcome. A failed request does not become an outcome; it still leaves as an exception.
QCoro::Task<AgentActionOutcome> QovAgentApi::taskAction(QString path, std::optional<OrderedJson> body) {
  const ApiResponse response = co_await request(path, QStringLiteral("POST"), body);
  co_return AgentActionOutcome::fromJson(response.data.value_or(QJsonObject()));
}

QCoro::Task<AgentActionOutcome> QovAgentApi::saveTask(QString agentId, QDateTime runAt, QString request) {
  const QString path = idPath(QStringLiteral("POST"), QStringLiteral("/agents/"), agentId, QStringLiteral("/tasks"));
  OrderedJson body = OrderedJson::object();
  // The time is sent as the text agentUtcStamp makes of it. toStdString gives UTF-8, so request
  // text in any script keeps its characters.
  body["runAt"] = agentUtcStamp(runAt).toStdString();
  body["request"] = request.toStdString();
  const std::optional<OrderedJson> sent = body;
  AgentActionOutcome outcome = co_await taskAction(path, sent);
  co_return outcome;
}

// The path is built in two steps so that both ids are checked: the first gives
// "/agents/<agent>/tasks/", which becomes the prefix for the task id and "/confirm". Approval and
// refusal use the same route and differ only in the boolean.
QCoro::Task<AgentActionOutcome> QovAgentApi::confirmTask(QString agentId, QString taskId, bool approve) {
  const QString prefix = idPath(QStringLiteral("POST"), QStringLiteral("/agents/"), agentId, QStringLiteral("/tasks/"));
  const QString path = idPath(QStringLiteral("POST"), prefix, taskId, QStringLiteral("/confirm"));
  OrderedJson body = OrderedJson::object();
  body["approve"] = approve;
  const std::optional<OrderedJson> sent = body;
  AgentActionOutcome outcome = co_await taskAction(path, sent);
  co_return outcome;
}

QCoro::Task<AgentActionOutcome> QovAgentApi::resolveTask(QString agentId, QString taskId, AgentResolveAnswer answer) {
  const QString prefix = idPath(QStringLiteral("POST"), QStringLiteral("/agents/"), agentId, QStringLiteral("/tasks/"));
  const QString path = idPath(QStringLiteral("POST"), prefix, taskId, QStringLiteral("/resolve"));
  // The answer object supplies the whole body, so what a resolution sends is decided in its
  // toJson.
  const std::optional<OrderedJson> sent = answer.toJson();
  AgentActionOutcome outcome = co_await taskAction(path, sent);
  co_return outcome;
}

// Returning normally is the only sign of success, since the answer's content is dropped; a failed
// request throws.
QCoro::Task<> QovAgentApi::cancelTask(QString agentId, QString taskId) {
  const QString prefix = idPath(QStringLiteral("DELETE"), QStringLiteral("/agents/"), agentId, QStringLiteral("/tasks/"));
  const QString path = idPath(QStringLiteral("DELETE"), prefix, taskId);
  (void)co_await request(path, QStringLiteral("DELETE"), std::nullopt);
}

// An answer without a list is flattened to an empty one here, so a reader cannot tell the two
// apart; the changing calls below keep that difference.
QCoro::Task<QStringList> QovAgentApi::getInstructions(QString agentId) {
  const QString path =
      idPath(QStringLiteral("GET"), QStringLiteral("/agents/"), agentId, QStringLiteral("/instructions"));
  const ApiResponse response = co_await request(path, QStringLiteral("GET"), std::nullopt);
  co_return instructionsOrNull(response).value_or(QStringList());
}

// nullopt means that the request succeeded but its answer carried no list. It is not an empty rule
// set, so a caller that needs the current rules has to read them again.
QCoro::Task<std::optional<QStringList>> QovAgentApi::addInstruction(QString agentId, QString text) {
  const QString path =
      idPath(QStringLiteral("POST"), QStringLiteral("/agents/"), agentId, QStringLiteral("/instructions"));
  OrderedJson body = OrderedJson::object();
  body["text"] = text.toStdString();
  const ApiResponse response = co_await request(path, QStringLiteral("POST"), body);
  co_return instructionsOrNull(response);
}

// The position becomes the last path segment, 2 giving "/instructions/2". Take it from the latest
// list, since an earlier deletion can leave the same number pointing at another rule.
QCoro::Task<std::optional<QStringList>> QovAgentApi::editInstruction(QString agentId, int index, QString text) {
  const QString path = idPath(QStringLiteral("PUT"), QStringLiteral("/agents/"), agentId,
                              QStringLiteral("/instructions/") + QString::number(index));
  OrderedJson body = OrderedJson::object();
  body["text"] = text.toStdString();
  const ApiResponse response = co_await request(path, QStringLiteral("PUT"), body);
  co_return instructionsOrNull(response);
}

QCoro::Task<std::optional<QStringList>> QovAgentApi::deleteInstruction(QString agentId, int index) {
  const QString path = idPath(QStringLiteral("DELETE"), QStringLiteral("/agents/"), agentId,
                              QStringLiteral("/instructions/") + QString::number(index));
  const ApiResponse response = co_await request(path, QStringLiteral("DELETE"), std::nullopt);
  co_return instructionsOrNull(response);
}

QCoro::Task<std::optional<QStringList>> QovAgentApi::replaceInstructions(QString agentId, QStringList instructions) {
  const QString path =
      idPath(QStringLiteral("PUT"), QStringLiteral("/agents/"), agentId, QStringLiteral("/instructions"));
  OrderedJson body = OrderedJson::object();
  // Created explicitly as an array so that an empty argument is sent as [] rather than null.
  OrderedJson texts = OrderedJson::array();
  for (const QString& t : instructions) texts.push_back(t.toStdString());
  body["instructions"] = texts;
  const ApiResponse response = co_await request(path, QStringLiteral("PUT"), body);
  co_return instructionsOrNull(response);
}

}  // namespace qov_agent
