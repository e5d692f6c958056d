#include "core/shared/utils/util.h"

#include <QUuid>

namespace Util {

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
  if (!value || value->isEmpty()) return std::nullopt;
  return value;
}

std::optional<QString> nonEmpty(const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  return value;
}

bool isPresent(const std::optional<QString>& value) { return value && !value->isEmpty(); }

QString orEmpty(const std::optional<QString>& value) { return value.value_or(QString()); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace Util
