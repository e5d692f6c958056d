#pragma once

// The ICU locale of an app language name ("ar", "zh_Hans", "de-DE"). For
// numbers (and the numbers inside dates), Arabic takes Western digits, as the
// Arabic catalogues write their numbers.

#include <QByteArray>
#include <QString>

#include <unicode/locid.h>

inline icu::Locale appIcuLocale(const QString& localeName, bool forNumbers) {
  QString name = localeName.isEmpty() ? QStringLiteral("en") : localeName;
  name.replace(u'-', u'_');
  QByteArray id = name.toUtf8();
  if (forNumbers && (name == QLatin1String("ar") || name.startsWith(QLatin1String("ar_")))) id += "@numbers=latn";
  return icu::Locale::createCanonical(id.constData());
}
