/*
 * Builds locales from Qt's locales or from written tags and turns them back into text. Both ways
 * in end in the AppLocale constructor, which replaces deprecated language and region codes, so two
 * locales compare equal whichever spelling they came from. canonicalizedLocale stands apart: it
 * only reshapes a name and replaces no codes.
 */
#include "core/i18n/app_locale.h"

namespace {

struct L10nSubtagReplacement {
  const char16_t* from;
  const char16_t* to;
};

// Language and region subtags the registry marks deprecated, with their
// preferred values.
constexpr L10nSubtagReplacement kDeprecatedLanguageSubtags[] = {
    {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
    {u"aam", u"aas"}, {u"adp", u"dz"}, {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bjd", u"drl"},
    {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"}, {u"drh", u"khk"},
    {u"drw", u"prs"}, {u"gav", u"dev"}, {u"hrr", u"jal"}, {u"ibi", u"opa"}, {u"kgh", u"kml"},
    {u"lcq", u"ppr"}, {u"mst", u"mry"}, {u"myt", u"mry"}, {u"sca", u"hle"}, {u"tie", u"ras"},
    {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tnf", u"prs"}, {u"ybd", u"rki"}, {u"yma", u"lrr"},
};

constexpr L10nSubtagReplacement kDeprecatedRegionSubtags[] = {
    {u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"}, {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"},
};

// Matches exactly and by case, so callers pass languages in lower case and regions in upper case.
// It makes a single pass, so a replacement must not itself be listed as deprecated.
template <size_t N>
QString l10nReplaced(const L10nSubtagReplacement (&table)[N], const QString& code) {
  for (const L10nSubtagReplacement& r : table)
    if (code == QStringView(r.from)) return QString::fromUtf16(r.to);
  return code;
}

}  // namespace

QString canonicalLanguageCode(const QString& code) { return l10nReplaced(kDeprecatedLanguageSubtags, code); }
QString canonicalCountryCode(const QString& code) { return l10nReplaced(kDeprecatedRegionSubtags, code); }

AppLocale::AppLocale(const QString& languageCode, const QString& scriptCode, const QString& countryCode)
    : m_language(canonicalLanguageCode(languageCode)), m_script(scriptCode), m_country(canonicalCountryCode(countryCode)) {}

AppLocale AppLocale::fromQLocale(const QLocale& locale) {
  // Qt's C locale names no language, so it is read as English.
  if (locale.language() == QLocale::C) return AppLocale(QStringLiteral("en"));
  const QString language = QLocale::languageToCode(locale.language());
  // Qt always fills in a likely script; only Chinese tells its catalogues
  // apart by script, so only there is it kept.
  const QString script = language == QLatin1String("zh") && locale.script() != QLocale::AnyScript
                             ? QLocale::scriptToCode(locale.script())
                             : QString();
  const QString country = locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
  return AppLocale(language, script, country);
}

AppLocale AppLocale::fromTag(QStringView tag) {
  QString t = tag.trimmed().toString();
  t.replace(u'-', u'_');
  const QStringList parts = t.split(u'_', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return {};
  QString script;
  QString country;
  for (const QString& p : parts.mid(1)) {
    // A script counts only before a region. "zh-hans-cn" gives zh, Hans, CN, and "es-419" gives
    // region 419; parts that fit neither place are dropped.
    if (p.size() == 4 && script.isEmpty() && country.isEmpty())
      script = p.left(1).toUpper() + p.mid(1).toLower();
    else if ((p.size() == 2 || p.size() == 3) && country.isEmpty())
      country = p.toUpper();
  }
  // Lowered before construction because the replacement table holds lower case: "IW" becomes "iw",
  // then "he".
  return AppLocale(parts[0].toLower(), script, country);
}

AppLocale AppLocale::system() { return fromQLocale(QLocale::system()); }

// Empty parts bring no separator, so pt with region BR and no script gives "pt_BR".
QString AppLocale::toString(QChar separator) const {
  QString s = m_language;
  if (!m_script.isEmpty()) s += separator + m_script;
  if (!m_country.isEmpty()) s += separator + m_country;
  return s;
}

QLocale AppLocale::toQLocale() const {
  // Arabic writes Western digits here, as its catalogue does: the Emirates'
  // form has them, with the month names of most Arabic readers.
  if (m_language == u"ar" && m_country.isEmpty()) return QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates);
  return QLocale(toString(u'-'));
}

QString canonicalizedLocale(const QString& name) {
  if (name == QLatin1String("C")) return QStringLiteral("en_ISO");
  if (name.size() <= 4) return name;
  // A hyphen anywhere wins over an underscore: "zh_Hans-CN" has its first hyphen at index 7, so it
  // is returned unchanged.
  qsizetype sep = name.indexOf(u'-');
  if (sep < 0) sep = name.indexOf(u'_');
  if (sep != 2 && sep != 3) return name;
  QString region = name.mid(sep + 1);
  // Only a short rest is raised to upper case: "pt-br" becomes "pt_BR", while "zh-Hans" becomes
  // "zh_Hans".
  if (region.size() <= 3) region = region.toUpper();
  return name.left(sep) + u'_' + region;
}
