#pragma once

// What a model's name tells about it: its parameter count, the memory it
// needs and its context length.

#include <QString>

#include <optional>

std::optional<qint64> contextTokensFromName(const QString& text);
std::optional<double> paramsBillionsFromName(const QString& text);
// Billions × 620 MB plus 700 MB; none for none or a count not above 0.
std::optional<qint64> approxRamMbFromParams(std::optional<double> billions);

struct ModelMeta {
  std::optional<qint64> ramMb;
  std::optional<qint64> contextTokens;

  bool isEmpty() const { return !ramMb && !contextTokens; }
  // From the size (× 1.5, at least the minimum), else the minimum, else the
  // parameter count in the name; the context from the name.
  static ModelMeta forModel(const QString& id, const std::optional<QString>& name = std::nullopt, qint64 sizeMb = 0,
                            qint64 minRamMb = 0);
};
