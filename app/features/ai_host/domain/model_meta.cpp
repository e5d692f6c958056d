#include "features/ai_host/domain/model_meta.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

std::optional<qint64> contextTokensFromName(const QString& text) {
  const QString t = text.toLower();
  static const QRegularExpression kTokens(QStringLiteral(R"((\d{1,4})\s*k(?![a-z0-9]))"));
  const QRegularExpressionMatch m = kTokens.match(t);
  if (m.hasMatch()) {
    const qint64 n = m.captured(1).toLongLong();
    if (n >= 1 && n <= 2048) return n * 1024;
  }
  auto has = [&t](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&t](const char* w) { return t.contains(QLatin1String(w)); });
  };
  if (has({"llama3", "llama-3", "llama 3", "phi-3", "phi3", "phi-4"})) return 131072;
  if (has({"qwen", "mistral", "mixtral", "deepseek"})) return 32768;
  if (has({"gemma"})) return 8192;
  return std::nullopt;
}

std::optional<double> paramsBillionsFromName(const QString& text) {
  const QString t = text.toLower();
  static const QRegularExpression effective(QStringLiteral(R"(e(\d)b)"));
  static const QRegularExpression billions(QStringLiteral(R"((\d+(?:\.\d+)?)\s*b\b)"));
  static const QRegularExpression millions(QStringLiteral(R"((\d+)\s*m\b)"));
  if (const auto m = effective.match(t); m.hasMatch()) return m.captured(1).toDouble();
  if (const auto m = billions.match(t); m.hasMatch()) return m.captured(1).toDouble();
  if (const auto m = millions.match(t); m.hasMatch()) return m.captured(1).toDouble() / 1000.0;
  return std::nullopt;
}

std::optional<qint64> approxRamMbFromParams(std::optional<double> billions) {
  if (!billions || *billions <= 0) return std::nullopt;
  return qint64(std::round(*billions * 620.0)) + 700;
}

ModelMeta ModelMeta::forModel(const QString& id, const std::optional<QString>& name, qint64 sizeMb, qint64 minRamMb) {
  const QString text = name.value_or(QString()) + u' ' + id;
  ModelMeta meta;
  if (sizeMb >= 1)
    meta.ramMb = std::max<qint64>(minRamMb, qint64(std::round(double(sizeMb) * 1.5)));
  else if (minRamMb >= 1)
    meta.ramMb = minRamMb;
  else
    meta.ramMb = approxRamMbFromParams(paramsBillionsFromName(text));
  meta.contextTokens = contextTokensFromName(text);
  return meta;
}
