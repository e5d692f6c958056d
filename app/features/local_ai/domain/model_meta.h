#pragma once

// Rough memory and context figures of a model, read from its name and from
// whatever sizes are known, and the short label shown beside the model
// ("≈2.5 GB RAM · 128K context"). Works for catalogue entries and for models
// of local engines known only by a tag.

#include <QString>

#include <optional>

class AppLocalizations;

namespace localai {

std::optional<qint64> contextTokensFromName(const QString& text);
std::optional<double> paramsBillionsFromName(const QString& text);
std::optional<qint64> approxRamMbFromParams(std::optional<double> billions);
// In the reader's words and digits.
QString formatRam(const AppLocalizations& t, std::optional<qint64> mb);
QString formatContext(const AppLocalizations& t, std::optional<qint64> tokens);

class ModelMeta {
public:
  ModelMeta() = default;
  ModelMeta(std::optional<qint64> ramMb, std::optional<qint64> contextTokens)
      : m_ramMb(ramMb), m_contextTokens(contextTokens) {}

  static ModelMeta forModel(const QString& id, const std::optional<QString>& name = std::nullopt, qint64 sizeMb = 0,
                            qint64 minRamMb = 0);

  std::optional<qint64> ramMb() const { return m_ramMb; }
  std::optional<qint64> contextTokens() const { return m_contextTokens; }
  bool isEmpty() const { return !m_ramMb && !m_contextTokens; }
  QString label(const AppLocalizations& t) const;

private:
  std::optional<qint64> m_ramMb;
  std::optional<qint64> m_contextTokens;
};

}  // namespace localai
