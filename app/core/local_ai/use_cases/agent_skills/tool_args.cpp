/*
 * Flattens a JSON tool argument into one trimmed string, or none when it holds nothing usable,
 * such as null, blank text or an empty list; coerceArg picks the argument by key and coerceString
 * recurses into lists and objects.
 */
#include "core/local_ai/use_cases/agent_skills/agent_tool.h"

#include "core/local_ai/use_cases/agent_skills/expression_parser.h"

#include <cmath>

namespace agentskills {

std::optional<QString> coerceString(const OrderedJson& value) {
  if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
  }
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_number_integer()) {
    // Unsigned is read as such because values above 9223372036854775807 do not fit qint64.
    if (value.is_number_unsigned()) return QString::number(value.get<quint64>());
    return QString::number(value.get<qint64>());
  }
  if (value.is_number_float()) return formatDecimal(value.get<double>());
  if (value.is_array()) {
    if (value.empty()) return std::nullopt;
    return coerceString(value.front());
  }
  if (value.is_object()) {
    // These keys win over the object's own order, so {"id":7,"query":"tea"} gives "tea"; a blank
    // or null entry falls through to the next candidate.
    for (const char* key : {"query", "value", "address", "place", "name", "text"}) {
      const auto it = value.find(key);
      if (it == value.end()) continue;
      if (std::optional<QString> text = coerceString(*it)) return text;
    }
    for (const auto& item : value.items())
      if (std::optional<QString> text = coerceString(item.value())) return text;
  }
  return std::nullopt;
}

std::optional<QString> coerceArg(const OrderedJson& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  return coerceString(*it);
}

}  // namespace agentskills
