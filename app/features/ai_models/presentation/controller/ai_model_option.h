#pragma once

// One entry of the training catalogue ("/ai-models/catalog"). Keys are read
// in camel case, then Pascal case; texts are trimmed and empty means none.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct AiModelOption {
  QString modelId;
  QString modelName;
  QString type;
  QString modelVersion;
  std::optional<QString> description;
  std::optional<QString> implementation;
  std::optional<QString> bestPlatform;
  std::optional<QString> pythonVersion;
  std::optional<qint64> parameterCount;
  std::optional<QString> fileName;
  std::optional<qint64> fileSizeBytes;
  std::optional<QString> fileUrl;
  std::optional<QString> baseModelUrl;
  std::optional<QString> notes;
  QStringList pythonRunners;
  QStringList preRequirements;
  QStringList preRequirementApps;
  QStringList preRequirementCodes;
  // Caption ("CPU", "GPU", "Memory", "Storage") and value, in that order.
  QList<QPair<QString, QString>> minRequirements;

  // None when the entry has no id or no model name.
  static std::optional<AiModelOption> fromJson(const QJsonObject& json);
  // The catalogue's list under "value", "Value", "items" or "Items"; none
  // of them gives an empty list. Sorted by name, ignoring case.
  static QList<AiModelOption> listFromData(const QJsonObject& data);
  // Name, and " (version)" when there is one.
  QString title() const;
};

namespace AiModelText {
std::optional<QString> nullableString(const QJsonValue& v);
std::optional<qint64> nullableInt(const QJsonValue& v);
// "—", "512 bytes", "1.50 KB", "10.0 KB", … up to TB.
QString formatBytes(std::optional<qint64> bytes);
// "—" or the digits grouped by "," in threes.
QString formatNumber(std::optional<qint64> n);
}  // namespace AiModelText
