/*
 * Turns the catalogue's JSON into AiModelOption values and formats sizes and counts for display.
 * listFromData finds the list, hands each object in it to fromJson and sorts what comes back;
 * fromJson gives none for an entry without an id or a name, and that entry is dropped. Texts pass
 * through nullableString, so a missing, null or blank member ends up the same way, as none or as
 * an empty string.
 */
#include "features/ai_models/presentation/controller/ai_model_option.h"

#include "core/shared/utils/json_read.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace AiModelText {

// Takes numbers and booleans as text too, so an id sent as 42 reads as "42". Objects and arrays
// give none.
std::optional<QString> nullableString(const QJsonValue& v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  QString text;
  if (v.isString())
    text = v.toString();
  else if (v.isDouble()) {
    const double d = v.toDouble();
    // Below 9e15 a double holds whole numbers exactly, so they are written out in full, 3.0 as
    // "3"; larger or fractional values take QString's short form, 1e16 as "1e+16".
    text = d == std::trunc(d) && std::abs(d) < 9e15 ? QString::number(static_cast<qint64>(d)) : QString::number(d);
  } else if (v.isBool())
    text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  else
    return std::nullopt;
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Fractions are cut toward zero, 12.9 to 12. A text must be a whole number after trimming: " 42 "
// gives 42, "12.5" gives none.
std::optional<qint64> nullableInt(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

QString formatBytes(std::optional<qint64> bytes) {
  if (!bytes || *bytes < 1) return QStringLiteral("—");
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(*bytes);
  int divisions = 0;
  // Stops at four divisions, the last index of units, so 2048 TB stays in TB. 5242880 bytes divide
  // twice to 5, which is below 10, so two decimals give "5.00 MB".
  while (value >= 1024 && divisions < 4) {
    value /= 1024;
    ++divisions;
  }
  const int decimals = divisions == 0 ? 0 : value >= 10 ? 1 : 2;
  return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QString::fromLatin1(units[divisions]);
}

QString formatNumber(std::optional<qint64> n) {
  if (!n) return QStringLiteral("—");
  // The sign is set aside first, or -123456 would group as "-,123,456". Going from the right,
  // 1234567 gets its commas at 4 and then at 1.
  const bool negative = *n < 0;
  QString digits = QString::number(negative ? -*n : *n);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  return negative ? QLatin1Char('-') + digits : digits;
}

}  // namespace AiModelText

namespace {

QJsonValue optionField(const QJsonObject& o, QStringView key) { return JsonRead::field(o, key); }

std::optional<QString> optionText(const QJsonObject& o, QStringView key) {
  return AiModelText::nullableString(optionField(o, key));
}

QString runnerText(const QJsonValue& element) {
  if (!element.isObject()) return AiModelText::nullableString(element).value_or(QString());
  const QJsonObject o = element.toObject();
  if (const auto name = optionText(o, u"name")) return *name;
  return optionText(o, u"runnerId").value_or(QString());
}

QString appText(const QJsonValue& element) {
  if (!element.isObject()) return AiModelText::nullableString(element).value_or(QString());
  const QJsonObject o = element.toObject();
  const auto url = optionText(o, u"downloadUrl");
  const auto cmd = optionText(o, u"cmd");
  if (url && cmd) return *url + QStringLiteral(" (cmd: ") + *cmd + QLatin1Char(')');
  return url ? *url : cmd.value_or(QString());
}

// An entry without code gives an empty text even when it has a name, and textList then drops it.
QString codeText(const QJsonValue& element) {
  if (!element.isObject()) return AiModelText::nullableString(element).value_or(QString());
  const QJsonObject o = element.toObject();
  const auto code = optionText(o, u"code");
  if (!code) return {};
  const auto name = optionText(o, u"name");
  return name ? *name + QStringLiteral(": ") + *code : *code;
}

// A missing member, or one that is not a list, reads as an empty array, so the result is empty.
// Order and duplicates are kept.
QStringList textList(const QJsonObject& o, QStringView key, QString (*read)(const QJsonValue&)) {
  QStringList out;
  for (const QJsonValue& element : optionField(o, key).toArray())
    if (const QString text = read(element); !text.isEmpty()) out.append(text);
  return out;
}

QString plainText(const QJsonValue& element) { return AiModelText::nullableString(element).value_or(QString()); }

}  // namespace

std::optional<AiModelOption> AiModelOption::fromJson(const QJsonObject& json) {
  AiModelOption m;
  const auto id = optionText(json, u"id");
  const auto name = optionText(json, u"model");
  if (!id || !name) return std::nullopt;
  m.modelId = *id;
  m.modelName = *name;
  m.type = optionText(json, u"type").value_or(QString());
  m.modelVersion = optionText(json, u"modelVersion").value_or(QString());
  m.description = optionText(json, u"description");
  m.implementation = optionText(json, u"implementation");
  m.bestPlatform = optionText(json, u"bestPlatform");
  m.pythonVersion = optionText(json, u"pythonVersion");
  m.parameterCount = AiModelText::nullableInt(optionField(json, u"parameterCount"));
  m.fileName = optionText(json, u"fileName");
  m.fileSizeBytes = AiModelText::nullableInt(optionField(json, u"fileSizeBytes"));
  m.fileUrl = optionText(json, u"fileUrl");
  m.baseModelUrl = optionText(json, u"baseModelUrl");
  m.notes = optionText(json, u"notes");
  m.pythonRunners = textList(json, u"pythonRunners", runnerText);
  m.preRequirements = textList(json, u"preRequirements", plainText);
  m.preRequirementApps = textList(json, u"preRequirementApps", appText);
  m.preRequirementCodes = textList(json, u"preRequirementCodes", codeText);
  const QJsonValue req = optionField(json, u"minRequirements");
  if (req.isObject()) {
    const QJsonObject r = req.toObject();
    const std::pair<const char16_t*, const char*> rows[] = {
        {u"cpu", "CPU"}, {u"gpu", "GPU"}, {u"memory", "Memory"}, {u"storage", "Storage"}};
    for (const auto& [key, caption] : rows)
      if (const auto value = optionText(r, key)) m.minRequirements.append({QString::fromLatin1(caption), *value});
  }
  return m;
}

QList<AiModelOption> AiModelOption::listFromData(const QJsonObject& data) {
  QJsonValue list;
  // The first key present wins, even when its value is not a list: the result is then empty and
  // the later keys are not tried.
  for (const char* key : {"value", "Value", "items", "Items"}) {
    if (data.contains(QLatin1String(key))) {
      list = data.value(QLatin1String(key));
      break;
    }
  }
  QList<AiModelOption> options;
  for (const QJsonValue& entry : list.toArray())
    if (entry.isObject())
      if (auto option = fromJson(entry.toObject())) options.append(std::move(*option));
  // Stable, so entries whose names differ only in case, or not at all, keep the catalogue's order.
  std::stable_sort(options.begin(), options.end(), [](const AiModelOption& a, const AiModelOption& b) {
    return a.modelName.toLower() < b.modelName.toLower();
  });
  return options;
}

QString AiModelOption::title() const {
  return modelVersion.isEmpty() ? modelName : modelName + QStringLiteral(" (") + modelVersion + QLatin1Char(')');
}
