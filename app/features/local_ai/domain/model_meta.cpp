#include "features/local_ai/domain/model_meta.h"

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

// One decimal, without a trailing ".0" only where the caller wants a whole number.
QString metaOneDecimal(double value) { return QString::number(std::round(value * 10.0) / 10.0, 'f', 1); }

}  // namespace

std::optional<qint64> contextTokensFromName(const QString& text) {
  const QString lower = text.toLower();
  static const QRegularExpression kPattern(QStringLiteral("(\\d{1,4})\\s*k(?![a-z0-9])"));
  const QRegularExpressionMatch match = kPattern.match(lower);
  if (match.hasMatch()) {
    const qint64 n = match.captured(1).toLongLong();
    if (n >= 1 && n <= 2048) return n * 1024;
  }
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
  if (const auto m = kEffective.match(lower); m.hasMatch()) return m.captured(1).toDouble();
  if (const auto m = kBillions.match(lower); m.hasMatch()) return m.captured(1).toDouble();
  if (const auto m = kMillions.match(lower); m.hasMatch()) return m.captured(1).toDouble() / 1000.0;
  return std::nullopt;
}

std::optional<qint64> approxRamMbFromParams(std::optional<double> billions) {
  if (!billions || *billions <= 0) return std::nullopt;
  return static_cast<qint64>(std::round(*billions * 620.0)) + 700;
}

QString formatRam(std::optional<qint64> mb) {
  if (!mb || *mb <= 0) return {};
  if (*mb < 1024) return QStringLiteral("≈%1 MB RAM").arg(*mb);
  const double gb = static_cast<double>(*mb) / 1024.0;
  const QString figure = gb >= 10 ? QString::number(static_cast<qint64>(std::round(gb))) : metaOneDecimal(gb);
  return QStringLiteral("≈%1 GB RAM").arg(figure);
}

QString formatContext(std::optional<qint64> tokens) {
  if (!tokens || *tokens <= 0) return {};
  if (*tokens < 1024) return QStringLiteral("%1 ctx").arg(*tokens);
  const QString figure = *tokens % 1024 == 0 ? QString::number(*tokens / 1024)
                                             : metaOneDecimal(static_cast<double>(*tokens) / 1024.0);
  return QStringLiteral("%1K context").arg(figure);
}

ModelMeta ModelMeta::forModel(const QString& id, const std::optional<QString>& name, qint64 sizeMb, qint64 minRamMb) {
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

QString ModelMeta::label() const {
  QStringList parts;
  for (const QString& part : {formatRam(m_ramMb), formatContext(m_contextTokens)})
    if (!part.isEmpty()) parts.append(part);
  return parts.join(QStringLiteral(" · "));
}

}  // namespace localai
