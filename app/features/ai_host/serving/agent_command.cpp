#include "features/ai_host/serving/agent_command.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <unistd.h>

namespace {

QString agentValueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isUndefined() || v.isNull()) return QString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

QString agentContentOf(const QJsonValue& message) {
  return message.isObject() ? agentValueText(message.toObject().value(u"content")) : agentValueText(message);
}

QString agentHistoryText(const QList<AgentTurn>& turns) {
  QStringList lines;
  lines.reserve(turns.size());
  for (const AgentTurn& t : turns) lines << t.label + QStringLiteral(": ") + t.content;
  return lines.join(QStringLiteral("\n\n"));
}

}  // namespace

QStringList AgentPrompt::contextParts() const {
  QStringList parts;
  const QString system = systemText.trimmed();
  if (!system.isEmpty()) parts << system;
  const QString historyText = agentHistoryText(history);
  if (!historyText.trimmed().isEmpty()) parts << QStringLiteral("# Conversation so far\n") + historyText;
  return parts;
}

ArgumentLimits ArgumentLimits::platform() {
  ArgumentLimits limits;
  limits.perArgument = 32 * 4096 - 1;  // one argument with its end byte
  const long argMax = sysconf(_SC_ARG_MAX);
  qsizetype environment = 0;
  for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList())
    environment += entry.toUtf8().size() + 1 + qsizetype(sizeof(void*));
  // Room for the program's path, the pointers and the start-up data.
  limits.total = (argMax > 0 ? argMax : 2 * 1024 * 1024) - environment - 8192;
  return limits;
}

AgentPrompt AgentCommand::promptOf(const QJsonValue& request) {
  AgentPrompt out;
  const QJsonValue messagesValue = request.toObject().value(u"messages");
  const QJsonArray messages = messagesValue.isArray() ? messagesValue.toArray() : QJsonArray();
  QStringList system;
  QList<QJsonValue> others;
  for (const QJsonValue& m : messages) {
    if (m.isObject() && m.toObject().value(u"role").toString() == u"system")
      system << agentValueText(m.toObject().value(u"content"));
    else
      others << m;
  }
  out.systemText = system.join(QStringLiteral("\n\n"));
  if (!others.isEmpty()) out.prompt = agentContentOf(others.last());
  if (others.size() >= 2) {
    for (qsizetype i = 0; i + 1 < others.size(); ++i) {
      const bool assistant = others[i].isObject() && others[i].toObject().value(u"role").toString() == u"assistant";
      out.history << AgentTurn{assistant ? QStringLiteral("Assistant") : QStringLiteral("User"), agentContentOf(others[i])};
    }
  }
  return out;
}

QStringList AgentCommand::arguments(const QString& backend, const AgentPrompt& prompt, const QString& answerFile) {
  const QStringList parts = prompt.contextParts();
  if (backend == u"codex-cli") {
    const QString text =
        parts.isEmpty() ? prompt.prompt : parts.join(QStringLiteral("\n\n")) + QStringLiteral("\n---\n") + prompt.prompt;
    return {QStringLiteral("exec"),  QStringLiteral("--sandbox"),    QStringLiteral("read-only"),
            QStringLiteral("--skip-git-repo-check"), QStringLiteral("--color"), QStringLiteral("never"),
            QStringLiteral("--json"), QStringLiteral("-o"), answerFile, QStringLiteral("--"), text};
  }
  QStringList out{QStringLiteral("-p"), QStringLiteral("--output-format"), QStringLiteral("json"),
                  QStringLiteral("--tools"), QString()};
  if (!parts.isEmpty()) out << QStringLiteral("--append-system-prompt") << parts.join(QStringLiteral("\n\n"));
  out << QStringLiteral("--") << prompt.prompt;
  return out;
}

bool AgentCommand::fits(const QStringList& arguments, const ArgumentLimits& limits) {
  qsizetype total = 0;
  for (const QString& a : arguments) {
    const qsizetype bytes = a.toUtf8().size();
    if (bytes + 1 > limits.perArgument) return false;
    total += bytes + 1 + qsizetype(sizeof(void*));
  }
  return total <= limits.total;
}

std::optional<AgentCommand::Fitted> AgentCommand::fitted(const QString& backend, AgentPrompt prompt,
                                                         const QString& answerFile, const ArgumentLimits& limits) {
  QStringList args = arguments(backend, prompt, answerFile);
  if (fits(args, limits)) return Fitted{args, 0};
  // Without any history first: when even that does not fit, nothing will.
  const QList<AgentTurn> all = prompt.history;
  prompt.history.clear();
  if (!fits(arguments(backend, prompt, answerFile), limits)) return std::nullopt;
  // The longest tail of turns that fits, found by halving.
  qsizetype lo = 0, hi = all.size();  // lo turns kept fit; hi - 1 is the most that may fit
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    prompt.history = all.mid(all.size() - mid);
    if (fits(arguments(backend, prompt, answerFile), limits))
      lo = mid;
    else
      hi = mid - 1;
  }
  prompt.history = all.mid(all.size() - lo);
  return Fitted{arguments(backend, prompt, answerFile), int(all.size() - lo)};
}

std::optional<QString> AgentCommand::codexAnswerFromJsonl(const QString& output) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  std::optional<QString> candidate;
  for (const QString& raw : output.split(lineBreak)) {
    const QString line = raw.trimmed();
    if (!line.startsWith(u'{')) continue;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) continue;
    const QJsonObject o = doc.object();
    const QJsonValue item = o.value(u"item");
    if (item.isObject()) {
      const QJsonObject i = item.toObject();
      const QString type = i.value(u"type").toString();
      if (type == u"agent_message" || type == u"assistant_message" || type == u"message") {
        const QString text = i.contains(u"text") ? agentValueText(i.value(u"text")) : agentValueText(i.value(u"content"));
        if (!text.isEmpty()) candidate = text;
      }
    }
    const QString type = o.value(u"type").toString();
    if (type == u"agent_message" || type == u"assistant" || type == u"message") {
      const QString text = o.contains(u"text")      ? agentValueText(o.value(u"text"))
                           : o.contains(u"content") ? agentValueText(o.value(u"content"))
                                                    : agentValueText(o.value(u"message"));
      if (!text.isEmpty()) candidate = text;
    }
  }
  return candidate;
}

QString AgentCommand::stripCodexBanner(const QString& output) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  static const QRegularExpression banner(
      QStringLiteral("^(OpenAI Codex|workdir:|model:|provider:|approval:|sandbox:|reasoning |session id:|"
                     "Reading additional input|--------|\\[\\d{4}-\\d{2}-\\d{2}|--)"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList kept;
  bool marker = false;
  for (const QString& line : output.split(lineBreak)) {
    const QString trimmed = line.trimmed();
    if (trimmed.compare(QStringLiteral("tokens used"), Qt::CaseInsensitive) == 0) break;
    if (trimmed == u"codex") {
      kept.clear();
      marker = true;
      continue;
    }
    if (trimmed == u"user" || trimmed == u"thinking" || banner.match(trimmed).hasMatch()) continue;
    kept << line;
  }
  const QString joined = kept.join(u'\n').trimmed();
  if (!joined.isEmpty()) return joined;
  return marker ? QString() : output.trimmed();
}

QString AgentCommand::extractCodexAnswer(const QString& output, const QString& answerFile) {
  QFile file(answerFile);
  if (!answerFile.isEmpty() && file.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (!text.isEmpty()) return text;
  }
  const std::optional<QString> fromLines = codexAnswerFromJsonl(output);
  if (fromLines && !fromLines->trimmed().isEmpty()) return fromLines->trimmed();
  return stripCodexBanner(output);
}
