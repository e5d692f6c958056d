// The command-line agents: finding Claude Code and Codex, telling whether
// they are signed in, and serving a chat through one of them. Each run
// works in its own empty private folder that is removed once the agent has
// ended; a run that outlives its time-out or is cancelled is stopped.

#include "features/ai_host/services/ai_host_service.h"

#include "core/config/build_settings.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_host/serving/agent_command.h"
#include "features/ai_host/serving/host_program.h"
#include "features/ai_usage/services/ai_usage_accountant.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Turns one chat request into one agent process and one JSON answer. runCliAgent, which replies
// under a correlation id, and runAgentOnce, which returns the result to its caller, both check the
// backend name, look the program up with findAgentProgram and hand over to
// runAgentInPrivateFolder. The AgentOutcome that comes back is either an error text or plain text
// that agentAnswer wraps. discoverAgents uses the same lookup, whose results are shared in
// m_agentPrograms, and adds the login checks. After a wait, the service's coroutines test their
// QPointer before they touch members again.
constexpr Millis agentRunLimit{150000};

// USERPROFILE counts only when HOME is not set at all; a HOME that is set but empty is returned as
// it is. With neither set the result is empty, which agentFallback tests before it looks for
// extension folders.
QString agentHome() { return qEnvironmentVariable("HOME", qEnvironmentVariable("USERPROFILE")); }

// QFileInfo follows links, so a link to a file passes, while a folder or a dangling link does not.
bool agentIsFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The demo's folders of agent scripts (empty in production), ":"-separated.
QStringList agentExtraFolders() {
  // SkipEmptyParts makes an empty setting give no folders, instead of one empty name that QDir
  // would read as the current folder.
  return BuildSettings::instance().string(QStringLiteral("aiHostAgentFolders")).split(u':', Qt::SkipEmptyParts);
}

// Used when the locator found nothing or found a path that isSafeExecutable refused. Candidates
// are tried in list order, the configured folders first, and the first hit wins. Any name but
// "claude" gets the Codex paths.
std::optional<QString> agentFallback(const QString& program) {
  const QString home = agentHome();
  QStringList paths;
  for (const QString& folder : agentExtraFolders()) paths << QDir(folder).filePath(program);
  if (program == u"claude") {
    paths << home + QStringLiteral("/.local/bin/claude") << home + QStringLiteral("/.npm-global/bin/claude")
          << QStringLiteral("/usr/local/bin/claude");
  } else {
    paths << home + QStringLiteral("/.npm-global/bin/codex") << QStringLiteral("/usr/local/bin/codex")
          << QStringLiteral("/opt/homebrew/bin/codex") << home + QStringLiteral("/.local/bin/codex");
  }
  // A relative configured folder yields a relative path and is passed over: with
  // "tools:/opt/agents" only the second folder can match.
  for (const QString& p : paths)
    if (QFileInfo(p).isAbsolute() && agentIsFile(p)) return QFileInfo(p).absoluteFilePath();
  if (program != u"claude" || home.isEmpty()) return std::nullopt;
  // The VS Code extension's own copy, the newest folder by name first.
  const QDir extensions(home + QStringLiteral("/.vscode/extensions"));
  if (!extensions.exists()) return std::nullopt;
  QStringList folders;
  for (const QFileInfo& info : extensions.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (info.fileName().startsWith(QStringLiteral("anthropic.claude-code-"))) folders << info.absoluteFilePath();
  std::sort(folders.begin(), folders.end(), std::greater<QString>());
  // A folder without the binary is skipped, so another installed copy of the extension can still
  // be used.
  for (const QString& folder : folders) {
    const QString binary = folder + QStringLiteral("/resources/native-binary/claude");
    if (agentIsFile(binary)) return binary;
  }
  return std::nullopt;
}

// Gives plain agent text the shape of a chat completion, so "hi" ends up in
// choices[0].message.content with the role "assistant". Callers then handle an agent's answer like
// that of an engine speaking this format.
QString agentAnswer(const QString& content) {
  OrderedJson message = OrderedJson::object();
  message["role"] = "assistant";
  message["content"] = content.toStdString();
  OrderedJson choice = OrderedJson::object();
  choice["index"] = 0;
  choice["message"] = message;
  choice["finish_reason"] = "stop";
  OrderedJson out = OrderedJson::object();
  out["choices"] = OrderedJson::array({choice});
  return QString::fromUtf8(OrderedJsonIo::toBytes(out));
}

// Strict decoding: one invalid byte such as 0xFF makes the whole output nullopt, instead of text
// with replacement characters in it.
std::optional<QString> agentUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// What a finished run gives: the answer text or the failure's text.
struct AgentOutcome {
  // Set only on success. An empty text still counts as an answer, so callers test whether the
  // optional holds a value, not whether the text is empty.
  std::optional<QString> answer;
  QString error;
  // Comes with neither an answer nor an error text, so it has to be tested before a missing answer
  // is treated as a failure.
  bool cancelled = false;
};

}  // namespace

// Checks only that a token variable or a credentials file is there. Nothing is opened or
// validated, so an expired login still counts as signed in.
bool AiHostService::claudeLoggedIn() {
  if (!qEnvironmentVariable("CLAUDE_CODE_OAUTH_TOKEN").isEmpty()) return true;
  QString folder = qEnvironmentVariable("CLAUDE_CONFIG_DIR");
  if (folder.isEmpty()) folder = agentHome() + QStringLiteral("/.claude");
  return QFileInfo::exists(folder + QStringLiteral("/.credentials.json"));
}

// The same presence test for Codex. runAgentInPrivateFolder calls it again after a failed run, to
// tell a missing login from other failures.
bool AiHostService::codexLoggedIn() {
  if (!qEnvironmentVariable("OPENAI_API_KEY").isEmpty()) return true;
  QString folder = qEnvironmentVariable("CODEX_HOME");
  if (folder.isEmpty()) folder = agentHome() + QStringLiteral("/.codex");
  return QFileInfo::exists(folder + QStringLiteral("/auth.json"));
}

QCoro::Task<std::optional<QString>> AiHostService::findAgentProgram(QString backend) {
  // Every backend name except "codex-cli" maps to claude, so callers must have ruled out unknown
  // names before they come here.
  const QString program = backend == u"codex-cli" ? QStringLiteral("codex") : QStringLiteral("claude");
  // Nothing below waits once the locator answered, so two callers never race.
  if (m_agentPrograms.contains(program)) co_return std::optional<QString>(m_agentPrograms.value(program));
  const QPointer<AiHostService> self(this);
  std::optional<QString> found = co_await m_locator->find(program);
  if (!self) co_return found;
  if (!found || !HostProgram::isSafeExecutable(*found)) found = agentFallback(program);
  // A miss is stored as well, and later calls then answer nullopt without searching.
  // runInstallCommand calls forgetProgram after an installer has run, so that a new agent can be
  // found.
  m_agentPrograms.insert(program, found);
  co_return found;
}

QCoro::Task<QList<QJsonObject>> AiHostService::discoverAgents() {
  const QPointer<AiHostService> self(this);
  QList<QJsonObject> out;
  const QStringList backends{QStringLiteral("claude-cli"), QStringLiteral("codex-cli")};
  for (const QString& backend : backends) {
    const std::optional<QString> program = co_await findAgentProgram(backend);
    if (!self) co_return out;
    if (!program) continue;
    const bool signedIn = backend == u"claude-cli" ? claudeLoggedIn() : codexLoggedIn();
    const QString model = backend == u"claude-cli" ? QStringLiteral("claude") : QStringLiteral("codex");
    // An agent that is present but signed out is still listed, with the status "installed" and no
    // models; one that was not found is left out.
    out << QJsonObject{{"id", backend},
                       {"kind", "cli"},
                       {"status", signedIn ? "loggedin" : "installed"},
                       {"models", signedIn ? QJsonArray{model} : QJsonArray()},
                       {"caps", QJsonObject{{"llm", true}, {"stt", false}, {"tts", false}}},
                       {"tools", false},
                       {"vision", false},
                       {"stream", false}};
  }
  co_return out;
}

namespace {

// One agent run in a fresh private folder, the folder gone when it returns.
QCoro::Task<AgentOutcome> runAgentInPrivateFolder(QString backend, QString program, QJsonValue request,
                                                  std::shared_ptr<HostProgramCancel> cancel) {
  AgentOutcome out;
  // Lives in the coroutine frame, so the folder outlasts the process and the reading of the answer
  // file, and goes on every way out.
  QTemporaryDir work;  // 0700, a random name
  if (!work.isValid()) {
    out.error = QStringLiteral("no private working folder");
    co_return out;
  }
  const QString answerFile = work.filePath(QStringLiteral("answer.txt"));
  // History turns are dropped, oldest first, until the arguments fit. No value means that they are
  // too long even without history, and no process is started.
  const std::optional<AgentCommand::Fitted> command =
      AgentCommand::fitted(backend, AgentCommand::promptOf(request), answerFile, ArgumentLimits::platform());
  if (!command) {
    out.error = QStringLiteral("prompt_too_long");
    co_return out;
  }
  HostProgramCall call{program, command->arguments, work.path(), agentRunLimit};
  const HostProgramResult run = co_await HostProgram::run(call, cancel);
  const bool codex = backend == u"codex-cli";
  // The order matters: the exit code and the output are looked at only for a process that started
  // and ended by itself, not for one that was cancelled or timed out.
  if (run.cancelled) {
    out.cancelled = true;
  } else if (!run.started) {
    out.error = run.error;
  } else if (run.timedOut) {
    // A Codex time-out without a login on disk is reported as a missing login; Claude Code's
    // time-out takes the form of exit code -1.
    out.error = codex ? (AiHostService::codexLoggedIn() ? QStringLiteral("cli timeout") : QStringLiteral("login_required"))
                      : QStringLiteral("cli exit -1");
  } else if (run.exitCode != 0) {
    out.error = codex && !AiHostService::codexLoggedIn() ? QStringLiteral("login_required")
                                                         : QStringLiteral("cli exit %1").arg(run.exitCode);
  } else if (const std::optional<QString> text = agentUtf8(run.output); !text) {
    out.error = QStringLiteral("agent output is not valid UTF-8");
  } else if (codex) {
    // Must run before this coroutine returns, because the answer file disappears together with the
    // folder.
    out.answer = AgentCommand::extractCodexAnswer(*text, answerFile);
  } else {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
      out.error = QStringLiteral("agent answer is not JSON");
    } else if (doc.object().value(u"is_error").toBool()) {
      // Any answer that Claude Code itself flags as an error is passed on as a missing login,
      // whatever its text says.
      out.error = QStringLiteral("login_required");
    } else {
      const QJsonValue result = doc.object().value(u"result");
      // A result that is not a string goes through QVariant: 42 becomes "42", while a missing
      // result or an object becomes an empty answer.
      out.answer = result.isString() ? result.toString() : result.toVariant().toString();
    }
  }
  co_return out;
}

}  // namespace

// Sends one reply, ChatComplete or ChatError, unless the run was cancelled or the service is gone.
QCoro::Task<> AiHostService::runCliAgent(QString correlationId, QString backend, QJsonValue request,
                                         QString requester) {
  const QPointer<AiHostService> self(this);
  if (backend != u"claude-cli" && backend != u"codex-cli") {
    const QString method = QStringLiteral("ChatError");
    const QString text = QStringLiteral("unsupported cli backend");
    co_await reply(method, correlationId, text);
    co_return;
  }
  const std::optional<QString> program = co_await findAgentProgram(backend);
  if (!self) co_return;
  if (!program) {
    const QString method = QStringLiteral("ChatError");
    const QString text = QStringLiteral("login_required");
    co_await reply(method, correlationId, text);
    co_return;
  }
  // Shared by the registered cancel function and the run, so it stays valid whichever of the two
  // lets go of it first.
  auto cancel = std::make_shared<HostProgramCancel>();
  setCancel(correlationId, [cancel] { cancel->cancel(); });
  const AgentOutcome outcome = co_await runAgentInPrivateFolder(backend, *program, request, cancel);
  if (!self) co_return;
  clearCancel(correlationId);
  // A cancelled chat gets no reply at all.
  if (outcome.cancelled) co_return;
  if (!outcome.answer) {
    const QString method = QStringLiteral("ChatError");
    co_await reply(method, correlationId, outcome.error);
    co_return;
  }
  const QString answer = agentAnswer(*outcome.answer);
  const QString method = QStringLiteral("ChatComplete");
  co_await reply(method, correlationId, answer);
  if (!self) co_return;
  // Usage is recorded only after a successful reply, from the wrapped JSON answer and the original
  // request.
  recordServedUsage(backend, requester, answer.toUtf8(), request);
}

// The first part of the pair is the error, the second the wrapped answer; exactly one of them is
// set.
QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> AiHostService::runAgentOnce(QString backend,
                                                                                                  QJsonValue request) {
  using Pair = std::pair<std::optional<QString>, std::optional<QString>>;
  const QPointer<AiHostService> self(this);
  if (backend != u"claude-cli" && backend != u"codex-cli") co_return Pair{QStringLiteral("unsupported cli backend"), std::nullopt};
  const std::optional<QString> program = co_await findAgentProgram(backend);
  if (!self || !program) co_return Pair{QStringLiteral("login_required"), std::nullopt};
  // A null handle: nobody can cancel this run, so only the time limit stops it early.
  const std::shared_ptr<HostProgramCancel> noCancel;
  const AgentOutcome outcome = co_await runAgentInPrivateFolder(backend, *program, request, noCancel);
  if (!outcome.answer) co_return Pair{outcome.error, std::nullopt};
  co_return Pair{std::nullopt, agentAnswer(*outcome.answer)};
}
