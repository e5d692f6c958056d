// The hand-written half of AppLocalizations: how a catalogue answers a key,
// and the choice of the built-in catalogue for a locale.

#include "l10n/app_localizations.h"

#include "core/i18n/app_locale.h"
#include "core/i18n/message_format.h"

AppLocalizationsBase::AppLocalizationsBase(QString localeName) : m_localeName(std::move(localeName)) {}

AppLocalizationsBase::~AppLocalizationsBase() = default;

const char* AppLocalizationsBase::entry(int) const { return nullptr; }

QString AppLocalizationsBase::text(int id) const {
  const char* e = entry(id);
  if (!e) e = appLocalizationsEnglishEntry(id);
  return e ? QString::fromUtf8(e) : keyName(id);
}

QString AppLocalizationsBase::format(int id, const QVariantList& args) const {
  const char* e = entry(id);
  if (!e) e = appLocalizationsEnglishEntry(id);
  if (!e) return keyName(id);
  return MessageFormat::format(QString::fromUtf8(e), args, m_localeName);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
  const QString language = locale.languageCode();
  if (language == QLatin1String("zh") && locale.scriptCode() == QLatin1String("Hans")) return std::make_unique<AppLocalizationsZhHans>();
  if (language == QLatin1String("ar")) return std::make_unique<AppLocalizationsAr>();
  if (language == QLatin1String("de")) return std::make_unique<AppLocalizationsDe>();
  if (language == QLatin1String("en")) return std::make_unique<AppLocalizationsEn>();
  if (language == QLatin1String("es")) return std::make_unique<AppLocalizationsEs>();
  if (language == QLatin1String("fa")) return std::make_unique<AppLocalizationsFa>();
  if (language == QLatin1String("fr")) return std::make_unique<AppLocalizationsFr>();
  if (language == QLatin1String("it")) return std::make_unique<AppLocalizationsIt>();
  if (language == QLatin1String("zh")) return std::make_unique<AppLocalizationsZh>();
  throw UnsupportedLocaleError(
      QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                     "This is likely an issue with the text catalogue generator; please report it with the catalogue "
                     "configuration that was used.")
          .arg(locale.toString())
          .toStdString());
}

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) {
  static const QStringList supported = {"ar", "de", "en", "es", "fa", "fr", "it", "zh"};
  return supported.contains(locale.languageCode());
}

QString AppLocalizationsBase::call(int id, const QVariant& a0) const { return format(id, QVariantList{a0}); }
QString AppLocalizationsBase::call(int id, const QVariant& a0, const QVariant& a1) const { return format(id, QVariantList{a0, a1}); }
QString AppLocalizationsBase::call(int id, const QVariant& a0, const QVariant& a1, const QVariant& a2) const {
  return format(id, QVariantList{a0, a1, a2});
}
QString AppLocalizationsBase::call(int id, const QVariant& a0, const QVariant& a1, const QVariant& a2, const QVariant& a3) const {
  return format(id, QVariantList{a0, a1, a2, a3});
}
QString AppLocalizationsBase::call(int id, const QVariant& a0, const QVariant& a1, const QVariant& a2, const QVariant& a3,
                               const QVariant& a4) const {
  return format(id, QVariantList{a0, a1, a2, a3, a4});
}
