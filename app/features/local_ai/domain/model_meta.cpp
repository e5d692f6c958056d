/*
 * Estimates a model's memory need and context window by matching patterns in its name, then turns
 * both figures into localized text. The name parsers return nullopt when nothing matches, and the
 * formatters turn nullopt or a non-positive value into an empty string, so an unknown figure drops
 * out of the label. ModelMeta::forModel runs the estimates once and stores the results, and label
 * formats them on each call.
 */
#include "features/local_ai/domain/model_meta.h"

#include "core/shared/utils/number_text.h"
#include "l10n/keys/local.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace localai {
namespace {

bool metaContainsAny(const QString& text, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (text.contains(QLatin1String(word))) return true;
  return false;
}

}  // namespace

std::optional<qint64> contextTokensFromName(const QString& text) {
  const QString lower = text.toLower();
  // The lookahead rejects a "k" that runs on into a letter or digit, so "128k" matches and "4kb"
  // does not. Just the first match is tested: "128k" gives 128 × 1024 = 131072, while a number
  // outside 1 to 2048 falls through to the family defaults.
  static const QRegularExpression kPattern(QStringLiteral("(\\d{1,4})\\s*k(?![a-z0-9])"));
  const QRegularExpressionMatch match = kPattern.match(lower);
  if (match.hasMatch()) {
    const qint64 n = match.captured(1).toLongLong();
    if (n >= 1 && n <= 2048) return n * 1024;
  }
  // Families are tried in order and the first hit wins, so a name with both "deepseek" and
  // "llama-3" gets 131072, not 32768.
  if (metaContainsAny(lower, {"llama3", "llama-3", "llama 3", "phi-3", "phi3", "phi-4"})) return 131072;
  if (metaContainsAny(lower, {"qwen", "mistral", "mixtral", "deepseek"})) return 32768;
  if (lower.contains(QLatin1String("gemma"))) return 8192;
  return std::nullopt;
}

std::optional<double> paramsBillionsFromName(const QString& text) {
  const QString lower = text.toLower();
  static const QRegularExpression kEffective(QStringLiteral("e(\\d)b"));
  static const QRegularExpression kBillions(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*b\\b"));
  static const QRegularExpression kMillions(QStringLiteral("(\\d+)\\s*m\\b"));
  // An "e2b" style size takes precedence over a plain "7b" elsewhere in the text, and millions
  // come last: "270m" gives 0.27.
  if (const auto m = kEffective.match(lower); m.hasMatch()) return m.captured(1).toDouble();
  if (const auto m = kBillions.match(lower); m.hasMatch()) return m.captured(1).toDouble();
  if (const auto m = kMillions.match(lower); m.hasMatch()) return m.captured(1).toDouble() / 1000.0;
  return std::nullopt;
}

std::optional<qint64> approxRamMbFromParams(std::optional<double> billions) {
  if (!billions || *billions <= 0) return std::nullopt;
  // For 7 billion: 7 × 620 = 4340, plus a fixed 700, gives 5040 MB.
  return static_cast<qint64>(std::round(*billions * 620.0)) + 700;
}

QString formatRam(const AppLocalizations& t, std::optional<qint64> mb) {
  if (!mb || *mb <= 0) return {};
  const QString locale = t.localeName();
  if (*mb < 1024) return t.text(tx::localAiMetaRamMb, NumberText::decimal(locale, static_cast<double>(*mb), 0));
  const double gb = static_cast<double>(*mb) / 1024.0;
  // The unrounded value picks the precision: 2560 MB shows 2.5 and 12288 MB shows 12.
  const QString figure = gb >= 10 ? NumberText::decimal(locale, std::round(gb), 0)
                                  : NumberText::decimal(locale, std::round(gb * 10.0) / 10.0, 1);
  return t.text(tx::localAiMetaRamGb, figure);
}

QString formatContext(const AppLocalizations& t, std::optional<qint64> tokens) {
  if (!tokens || *tokens <= 0) return {};
  const QString locale = t.localeName();
  if (*tokens < 1024) return t.text(tx::localAiMetaContextTokens, NumberText::decimal(locale, static_cast<double>(*tokens), 0));
  // A context window counts in 1024 tokens, as the models' makers write it.
  const bool whole = *tokens % 1024 == 0;
  // 131072 tokens give 128 without a decimal; 1536 is no multiple of 1024 and gives 1.5.
  const double thousands = whole ? double(*tokens / 1024) : std::round(double(*tokens) / 1024.0 * 10.0) / 10.0;
  return t.text(tx::localAiMetaContext, NumberText::decimal(locale, thousands, whole ? 0 : 1));
}

ModelMeta ModelMeta::forModel(const QString& id, const std::optional<QString>& name, qint64 sizeMb, qint64 minRamMb) {
  // The name goes before the id because the patterns take their first match, so a figure in the
  // name wins over one in the id.
  const QString text = name.value_or(QString()) + QLatin1Char(' ') + id;
  std::optional<qint64> ram;
  if (sizeMb >= 1)
    ram = std::max(minRamMb, static_cast<qint64>(std::llround(static_cast<double>(sizeMb) * 1.5)));
  else if (minRamMb >= 1)
    ram = minRamMb;
  else
    ram = approxRamMbFromParams(paramsBillionsFromName(text));
  return ModelMeta(ram, contextTokensFromName(text));
}

QString ModelMeta::label(const AppLocalizations& t) const {
  QStringList parts;
  for (const QString& part : {formatRam(t, m_ramMb), formatContext(t, m_contextTokens)})
    if (!part.isEmpty()) parts.append(part);
  return parts.join(QStringLiteral(" · "));
}

}  // namespace localai
