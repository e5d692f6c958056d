/*
 * Cleans a model's reply in a fixed order: fenced tool calls, bare tool calls, function-call tags,
 * white space, then internal addresses. Each pass works on the text the pass before it left, and
 * sanitize gathers the flags and tool names along the way. JSON is removed only when it parses and
 * has the shape of a call, so other JSON stays. sanitizePlain wraps this for turns without tools
 * and can put a localized message in place of a reply that came out empty.
 */
#include "core/local_ai/mcp/tool_json_sanitizer.h"

#include "core/config/build_settings.h"
#include "l10n/keys/local.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <array>

namespace {

struct SanitizerPatterns {
  QRegularExpression fenced;
  QRegularExpression funcTags;
  std::array<QRegularExpression, 6> internal;
  QRegularExpression emptyParens{QStringLiteral("\\(\\s*\\)")};
  QRegularExpression emptyBrackets{QStringLiteral("\\[\\s*\\]")};
  QRegularExpression emptyTicks{QStringLiteral("`\\s*`")};
  QRegularExpression multiBlank{QStringLiteral("[ \\t]{2,}")};
  QRegularExpression blankBeforeFeed{QStringLiteral("[ \\t]+\\n")};
  QRegularExpression manyFeeds{QStringLiteral("\\n{3,}")};
};

const SanitizerPatterns& sanitizerPatterns() {
  // Compiled once: the product domain is fixed for the build.
  static const SanitizerPatterns patterns = [] {
    SanitizerPatterns p;
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    // The lazy match ends at the first closing brace that the fence follows, so inner braces stay
    // in: in {"name":"x","args":{}} the brace that closes args is followed by another brace, and
    // the match goes on to the outer one.
    p.fenced = QRegularExpression(QStringLiteral("```(?:json|tool_call|tool)?\\s*(\\{[\\s\\S]*?\\})\\s*```"));
    p.funcTags = QRegularExpression(
        QStringLiteral("<\\s*/?\\s*(?:tool_call|function_call|start_function_call|end_function_call|"
                       "start_function_declaration|end_function_declaration)\\s*>"),
        ci);
    const QString domain =
        QRegularExpression::escape(BuildSettings::instance().string(QStringLiteral("productDomain"), QStringLiteral("halvix.com")));
    // The rest of an address ends at white space, quotes, angle brackets and a closing ) or ], so
    // an address in parentheses leaves "()" behind, which redactInternalLeaks then clears.
    const QString tail = QStringLiteral("[^\\s<>\"')\\]]*");
    p.internal = {
        QRegularExpression(QStringLiteral("\\b(?:GET|POST|PUT|PATCH|DELETE)\\s+(?:https?://|/)") + tail, ci),
        QRegularExpression(QStringLiteral("https?://(?:api|mcp)\\.") + domain + tail, ci),
        QRegularExpression(QStringLiteral("https?://[A-Za-z0-9.\\-]*") + domain +
                               QStringLiteral("/(?:api|users|user|devices|device|mcp|token|home|v\\d)") + tail,
                           ci),
        QRegularExpression(QStringLiteral("https?://(?:127\\.0\\.0\\.1|localhost)(?::\\d+)?") + tail, ci),
        QRegularExpression(QStringLiteral("\\b(?:api|mcp)\\.") + domain + tail, ci),
        QRegularExpression(QStringLiteral("\\bAPI\\s+v?\\d+\\.\\d+(?:\\s+(?:and|or)\\s+later)?\\b"), ci),
    };
    return p;
  }();
  return patterns;
}

const QSet<QString>& toolCallKeys() {
  static const QSet<QString> keys{"name", "arguments", "parameters", "args", "function", "id", "type"};
  return keys;
}

QString sanitizerTextOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isUndefined() || v.isNull()) return {};
  if (v.isBool() || v.isDouble()) return v.toVariant().toString();
  return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                        : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

bool onlyToolCallKeys(const QJsonObject& o) {
  for (auto it = o.begin(); it != o.end(); ++it)
    if (!toolCallKeys().contains(it.key())) return false;
  return true;
}

// Two shapes count as a call: an object under "function" with a name in it, or a name beside
// "arguments", "parameters" or "args". {"name":"x"} alone is no call, and one key outside
// toolCallKeys makes the object ordinary data.
bool looksLikeToolCall(const QJsonObject& o) {
  const QJsonValue function = o.value(u"function");
  if (function.isObject() && !sanitizerTextOf(function.toObject().value(u"name")).trimmed().isEmpty())
    return onlyToolCallKeys(o);
  if (!sanitizerTextOf(o.value(u"name")).trimmed().isEmpty() &&
      (o.contains(u"arguments") || o.contains(u"parameters") || o.contains(u"args")))
    return onlyToolCallKeys(o);
  return false;
}

QString nameOfCall(const QJsonObject& o) {
  const QJsonValue function = o.value(u"function");
  if (function.isObject()) return sanitizerTextOf(function.toObject().value(u"name"));
  return sanitizerTextOf(o.value(u"name"));
}

std::optional<QJsonObject> sanitizerParseObject(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QString tidyFeeds(QString text) {
  const SanitizerPatterns& p = sanitizerPatterns();
  // Blanks at line ends go first, since lines holding only spaces would otherwise split a run of
  // line feeds and keep manyFeeds from matching.
  text.replace(p.blankBeforeFeed, QStringLiteral("\n"));
  text.replace(p.manyFeeds, QStringLiteral("\n\n"));
  return text.trimmed();
}

}  // namespace

// Braces inside quoted strings do not count, and neither does a closing brace without an opener.
// In 'a {"k":"}"} b' the span is [2, 11): the brace at 8 is inside a string and the one at 10
// closes the object.
QList<std::pair<qsizetype, qsizetype>> ToolJsonSanitizer::objectSpans(const QString& text) {
  QList<std::pair<qsizetype, qsizetype>> spans;
  bool inString = false;
  bool escape = false;
  int depth = 0;
  qsizetype start = -1;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (inString) {
      if (escape) {
        escape = false;
      } else if (c == u'\\') {
        escape = true;
      } else if (c == u'"') {
        inString = false;
      }
      continue;
    }
    if (c == u'"') {
      inString = true;
    } else if (c == u'{') {
      if (depth == 0) start = i;
      ++depth;
    } else if (c == u'}' && depth > 0) {
      if (depth == 1 && start >= 0) {
        spans.append({start, i + 1});
        start = -1;
      }
      --depth;
    }
  }
  return spans;
}

std::pair<bool, QString> ToolJsonSanitizer::redactInternalLeaks(const QString& text) {
  const SanitizerPatterns& p = sanitizerPatterns();
  QString out = text;
  bool redacted = false;
  for (const QRegularExpression& pattern : p.internal) {
    if (!pattern.match(out).hasMatch()) continue;
    out.remove(pattern);
    redacted = true;
  }
  // A text without a match is returned as it was, so empty brackets in it, as in "f()", stay; the
  // cleanup runs only after a removal.
  if (!redacted) return {false, text};
  out.remove(p.emptyParens);
  out.remove(p.emptyBrackets);
  out.remove(p.emptyTicks);
  out.replace(p.multiBlank, QStringLiteral(" "));
  return {true, tidyFeeds(out)};
}

SanitizedReply ToolJsonSanitizer::sanitize(const QString& text) {
  SanitizedReply out;
  if (text.trimmed().isEmpty()) {
    out.text = text;
    return out;
  }
  const SanitizerPatterns& p = sanitizerPatterns();
  QStringList names;

  // Fenced calls, in text order.
  QString work;
  qsizetype last = 0;
  // Fences are handled before bare objects; the other way round the JSON would go and its empty
  // fence stay in the reply.
  QRegularExpressionMatchIterator it = p.fenced.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    work += QStringView(text).mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    const std::optional<QJsonObject> call = sanitizerParseObject(m.captured(1));
    if (!call || !looksLikeToolCall(*call)) {
      work += m.captured(0);
      continue;
    }
    out.strippedToolJson = true;
    const QString name = nameOfCall(*call);
    if (!name.isEmpty()) names.append(name);
  }
  work += QStringView(text).mid(last);

  // Bare calls: their names from the last to the first, the text rebuilt
  // once without them.
  const QList<std::pair<qsizetype, qsizetype>> spans = objectSpans(work);
  QList<bool> dropped(spans.size(), false);
  // The text is not changed until the rebuild below, so the spans stay valid. Bare names follow
  // the fenced ones in reverse order: a fenced A and then bare B and C give A, C, B.
  for (qsizetype i = spans.size() - 1; i >= 0; --i) {
    const auto& span = spans[i];
    const std::optional<QJsonObject> call = sanitizerParseObject(work.mid(span.first, span.second - span.first));
    if (!call || !looksLikeToolCall(*call)) continue;
    dropped[i] = true;
    out.strippedToolJson = true;
    const QString name = nameOfCall(*call);
    if (!name.isEmpty()) names.append(name);
  }
  if (dropped.contains(true)) {
    QString kept;
    kept.reserve(work.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < spans.size(); ++i) {
      if (!dropped[i]) continue;
      kept += QStringView(work).mid(from, spans[i].first - from);
      from = spans[i].second;
    }
    kept += QStringView(work).mid(from);
    work = kept;
  }

  work.remove(p.funcTags);
  work = tidyFeeds(work);
  // Redaction comes last, so an address that stood only inside a removed call does not set
  // redactedInternal.
  const auto [redacted, cleaned] = redactInternalLeaks(work);
  out.redactedInternal = redacted;
  out.text = cleaned;
  names.removeDuplicates();
  out.toolNames = names;
  return out;
}

QString ToolJsonSanitizer::sanitizePlain(const QString& text) {
  const SanitizedReply r = sanitize(text);
  if (!r.text.isEmpty()) return r.text;
  // With nothing left to show, removed tool JSON decides first: the message then names the tools
  // even when addresses were redacted too. A reply that was only addresses gets the general
  // problem text, and a blank one comes back empty.
  if (!r.strippedToolJson) {
    if (r.redactedInternal) return AppLocalizations::of(nullptr).text(tx::localAiAnswerProblem);
    return text.trimmed();
  }
  const AppLocalizations& texts = AppLocalizations::of(nullptr);
  const QString names = r.toolNames.isEmpty() ? texts.text(tx::localAiDeviceActionName) : r.toolNames.join(QStringLiteral(", "));
  return texts.text(tx::localAiToolsNotInPlainMode, names);
}
