// The hand-written half of AppLocalizations: how a catalogue answers a key,
// and the choice of the built-in catalogue for a locale.

#include "l10n/app_localizations.h"

#include "core/i18n/app_locale.h"
#include "core/i18n/message_format.h"

// Answers a text key from the catalogue of one locale, and picks that catalogue for a requested
// locale. Both public paths, plain text and text with arguments, turn a key into an integer id and
// ask the virtual entry() for its UTF-8 string. A null answer moves on to the English table, and a
// null there to the key's name, so a gap in a translation still yields something to show. The
// per-language classes differ only in their locale name and the table they read.
AppLocalizations::AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

AppLocalizations::~AppLocalizations() = default;

// Null means "no text here", so a catalogue that doesn't override this gets its texts from the
// English table.
const char* AppLocalizations::entry(int) const { return nullptr; }

QString AppLocalizations::text(tx::Key<> key) const { return getterText(key.area->ids[key.index]); }

// Copies the range from args to args + count into a list, so args must point to at least count
// values.
QString AppLocalizations::filled(const tx::Area* area, int index, const QVariant* args, std::size_t count) const {
  return methodText(area->ids[index], QVariantList(args, args + count));
}

QString AppLocalizations::getterText(int id) const {
  const char* e = entry(id);
  // Only a null pointer falls back. An empty string in the table counts as a translation and is
  // returned as it is.
  if (!e) e = appLocalizationsEnglishEntry(id);
  return e ? QString::fromUtf8(e) : keyName(id);
}

QString AppLocalizations::methodText(int id, const QVariantList& args) const {
  const char* e = entry(id);
  if (!e) e = appLocalizationsEnglishEntry(id);
  // The key's name is returned unformatted, as it is no message pattern and the arguments have no
  // place in it.
  if (!e) return keyName(id);
  // The locale name stays the catalogue's own even when the pattern came from the English table: a
  // German catalogue lacking an entry formats the English pattern with "de".
  return MessageFormat::format(QString::fromUtf8(e), args, m_localeName);
}

const char* appLocalizationsEntry_en(int id);
const char* appLocalizationsEntry_de(int id);
const char* appLocalizationsEntry_es(int id);
const char* appLocalizationsEntry_fr(int id);
const char* appLocalizationsEntry_it(int id);
const char* appLocalizationsEntry_fa(int id);
const char* appLocalizationsEntry_ar(int id);
const char* appLocalizationsEntry_zh(int id);
const char* appLocalizationsEntry_zh_Hans(int id);

const char* appLocalizationsEnglishEntry(int id) { return appLocalizationsEntry_en(id); }

AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
const char* AppLocalizationsEn::entry(int id) const { return appLocalizationsEntry_en(id); }
AppLocalizationsDe::AppLocalizationsDe() : AppLocalizations(QStringLiteral("de")) {}
const char* AppLocalizationsDe::entry(int id) const { return appLocalizationsEntry_de(id); }
AppLocalizationsEs::AppLocalizationsEs() : AppLocalizations(QStringLiteral("es")) {}
const char* AppLocalizationsEs::entry(int id) const { return appLocalizationsEntry_es(id); }
AppLocalizationsFr::AppLocalizationsFr() : AppLocalizations(QStringLiteral("fr")) {}
const char* AppLocalizationsFr::entry(int id) const { return appLocalizationsEntry_fr(id); }
AppLocalizationsIt::AppLocalizationsIt() : AppLocalizations(QStringLiteral("it")) {}
const char* AppLocalizationsIt::entry(int id) const { return appLocalizationsEntry_it(id); }
AppLocalizationsFa::AppLocalizationsFa() : AppLocalizations(QStringLiteral("fa")) {}
const char* AppLocalizationsFa::entry(int id) const { return appLocalizationsEntry_fa(id); }
AppLocalizationsAr::AppLocalizationsAr() : AppLocalizations(QStringLiteral("ar")) {}
const char* AppLocalizationsAr::entry(int id) const { return appLocalizationsEntry_ar(id); }
AppLocalizationsZh::AppLocalizationsZh() : AppLocalizations(QStringLiteral("zh")) {}
// Lets a derived catalogue keep its own locale name, which methodText passes to the formatter,
// while sharing this table.
AppLocalizationsZh::AppLocalizationsZh(QString localeName) : AppLocalizations(std::move(localeName)) {}
const char* AppLocalizationsZh::entry(int id) const { return appLocalizationsEntry_zh(id); }
AppLocalizationsZhHans::AppLocalizationsZhHans() : AppLocalizationsZh(QStringLiteral("zh_Hans")) {}
const char* AppLocalizationsZhHans::entry(int id) const {
  const char* own = appLocalizationsEntry_zh_Hans(id);
  // Simplified Chinese needs to hold only what differs: an id is looked up in zh_Hans, then zh,
  // then English through the callers. The qualified call avoids dispatching back to this override.
  return own ? own : AppLocalizationsZh::entry(id);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
  const QString language = locale.languageCode();
  // Must come before the plain "zh" test below, which ignores the script and would take this
  // locale too. "zh" with any other script, or none, gets the general Chinese catalogue.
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
  // Compares the language code alone, so a script doesn't matter. Keep this list in step with the
  // branches of lookupAppLocalizations: a language listed only here would pass this check and then
  // throw there.
  static const QStringList supported = {"ar", "de", "en", "es", "fa", "fr", "it", "zh"};
  return supported.contains(locale.languageCode());
}
