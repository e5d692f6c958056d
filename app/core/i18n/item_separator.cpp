/*
 * Matches names in underscore form: "fa" and "fa_IR" get the bullet, while "fat" does not.
 */
#include "core/i18n/item_separator.h"

#include <QLatin1String>

namespace MessageFormat {

QString itemSeparator(const QString& localeName) {
  const bool persian = localeName == QLatin1String("fa") || localeName.startsWith(QLatin1String("fa_"));
  return persian ? QStringLiteral(" \u2022 ") : QStringLiteral(" \u00B7 ");
}

}  // namespace MessageFormat
