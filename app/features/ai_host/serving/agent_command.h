#pragma once

// What a chat request becomes for a command-line agent (Claude Code or
// Codex): the system text, the history turns and the prompt, the agent's
// argument list, the size check against the platform's argument limits, and
// reading Codex's answer from its output.
//
// The conversation stands on the agents' command lines, which other local
// users can read while the agent runs (/proc/<pid>/cmdline); the agents
// take no prompt file. The runs are short and the sizes capped here.

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

struct AgentTurn {
  QString label;  // "User" or "Assistant"
  QString content;
};

struct AgentPrompt {
  QString systemText;
  QList<AgentTurn> history;  // oldest first
  QString prompt;
  // The context parts: the trimmed system text, then the history.
  QStringList contextParts() const;
};

// The platform's limits on one argument and on all of them together
// (environment included).
struct ArgumentLimits {
  qsizetype perArgument = 0;
  qsizetype total = 0;
  static ArgumentLimits platform();
};

namespace AgentCommand {
AgentPrompt promptOf(const QJsonValue& request);
// The argument list (program not included) of "claude-cli" or "codex-cli".
QStringList arguments(const QString& backend, const AgentPrompt& prompt, const QString& answerFile);
bool fits(const QStringList& arguments, const ArgumentLimits& limits);

struct Fitted {
  QStringList arguments;
  int droppedTurns = 0;
};
// Drops the oldest history turns until the arguments fit; none when even
// without history they do not.
std::optional<Fitted> fitted(const QString& backend, AgentPrompt prompt, const QString& answerFile,
                             const ArgumentLimits& limits);

std::optional<QString> codexAnswerFromJsonl(const QString& output);
QString stripCodexBanner(const QString& output);
// The answer file's trimmed text, else the JSON lines' answer, else the
// output without its banner.
QString extractCodexAnswer(const QString& output, const QString& answerFile);
}  // namespace AgentCommand
