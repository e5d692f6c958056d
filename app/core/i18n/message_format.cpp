/*
 * Fills message templates: literal text with backslash escapes, numbered placeholders such as {1},
 * decimal forms, and plural or select branches, with numbers in the locale's digits. format() runs
 * an L10nTemplateReader over the pattern; its sequence() and placeholder() call each other, so a
 * chosen branch can hold placeholders of its own. The reader gets its values from the
 * MessageFormat functions, which can also be called directly. Plural rules and digit sets sit in
 * static tables without a lock, so calls that reach them must stay on one thread.
 */
#include "core/i18n/message_format.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <QHash>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace {

// The keyword is added for number work only; plural rules need none. "ar_EG" becomes
// "ar_EG@numbers=latn", which gives ASCII digits in both l10nDigitsFor() and formatDecimal().
icu::Locale l10nIcuLocale(const QString& localeName, bool forNumbers) {
  QByteArray id = localeName.toUtf8();
  // Arabic catalogues write Western digits in their numbers.
  if (forNumbers && (localeName == QLatin1String("ar") || localeName.startsWith(QLatin1String("ar_")))) id += "@numbers=latn";
  return icu::Locale::createCanonical(id.constData());
}

QString l10nFromIcu(const icu::UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

const icu::PluralRules* l10nPluralRulesFor(const QString& localeName) {
  // Texts are built on the UI thread only; one rule set per locale for the run.
  static QHash<QString, std::shared_ptr<icu::PluralRules>> cache;
  auto it = cache.find(localeName);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(l10nIcuLocale(localeName, false), status));
    // The null is cached too, so a failed locale is not tried again and pluralCategory() uses its
    // plain one/other split.
    if (U_FAILURE(status)) rules.reset();
    it = cache.insert(localeName, rules);
  }
  return it->get();
}

// The ten digits the locale's number format writes, "0" to "9" when they are
// ASCII or the locale's system is not a plain digit system.
struct L10nDigits {
  // Empty stands for ASCII; otherwise exactly ten UTF-16 units, indexed by digit value.
  QString digits;
  QChar decimal = u'.';
  bool ascii() const { return digits.isEmpty(); }
};

const L10nDigits& l10nDigitsFor(const QString& localeName) {
  // Like the plural rules: built on the UI thread, one entry per locale.
  static QHash<QString, L10nDigits> cache;
  auto it = cache.find(localeName);
  if (it == cache.end()) {
    L10nDigits found;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = l10nIcuLocale(localeName, true);
    std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale, status));
    if (U_SUCCESS(status) && system && !system->isAlgorithmic() && system->getRadix() == 10) {
      const QString digits = l10nFromIcu(system->getDescription());
      // The size counts UTF-16 units, so a system whose digits take two units each has 20 here and
      // stays with ASCII.
      if (digits.size() == 10 && digits != QLatin1String("0123456789")) {
        found.digits = digits;
        const auto formatter = icu::number::NumberFormatter::withLocale(locale).precision(
            icu::number::Precision::fixedFraction(1));
        // One half with one fraction digit comes out as digit, separator, digit, so the middle
        // character is the locale's decimal sign. Any other length keeps the point.
        const QString half = l10nFromIcu(formatter.formatDouble(0.5, status).toString(status));
        if (U_SUCCESS(status) && half.size() == 3) found.decimal = half.at(1);
      }
    }
    it = cache.insert(localeName, found);
  }
  // Refers into the hash, so it holds only until a call for a new locale inserts an entry;
  // localDigits() is done with it by then.
  return *it;
}

// Decides whether a plain {n} gets local digits. A string argument such as "12" is not a number
// here and keeps its own characters.
bool l10nIsNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// All methods share the cursor i over the whole pattern. The arguments and locale name are held by
// reference and must outlive the reader.
struct L10nTemplateReader {
  QStringView p;
  qsizetype i = 0;
  const QVariantList& args;
  const QString& localeName;

  bool atEnd() const { return i >= p.size(); }

  // Reads literal text and placeholders until an unescaped "}" at this level
  // (left unread) or the end.
  QString sequence() {
    QString out;
    while (!atEnd()) {
      const QChar c = p[i];
      // The next character is taken literally, so an escaped brace is plain text. A backslash that
      // ends the pattern has nothing to escape and is written out.
      if (c == u'\\' && i + 1 < p.size()) {
        out += p[i + 1];
        i += 2;
      } else if (c == u'}') {
        return out;
      } else if (c == u'{') {
        out += placeholder();
      } else {
        out += c;
        ++i;
      }
    }
    return out;
  }

  void skipSpaces() {
    while (!atEnd() && p[i] == u' ') ++i;
  }

  QString word() {
    const qsizetype start = i;
    while (!atEnd() && p[i] != u'{' && p[i] != u'}' && p[i] != u',' && p[i] != u' ') ++i;
    return p.mid(start, i - start).toString();
  }

  // Skips a balanced "{...}" body without evaluating it.
  void skipBody() {
    int depth = 0;
    while (!atEnd()) {
      const QChar c = p[i];
      if (c == u'\\') {
        // An escaped brace must not count towards the depth. A backslash at the very end moves i
        // one past the size, which atEnd() still takes as the end.
        i += 2;
        continue;
      }
      ++i;
      if (c == u'{') ++depth;
      if (c == u'}' && --depth == 0) return;
    }
  }

  // Evaluates one "{...}" and leaves i after it. For "{1,plural,one{{1} file}other{{1} files}}"
  // with 3 in English, the loop collects "one" and "other" with the positions of their bodies, the
  // plural choice is index 1, and reading that body gives "3 files".
  QString placeholder() {
    const qsizetype open = i;
    ++i;  // "{"
    skipSpaces();
    bool ok = false;
    const int n = word().toInt(&ok);
    // Placeholders count from 1, so {1} is args[0]. A number out of range leaves an invalid value:
    // the plain form is then written as it stands, while decimal and plural take it as 0 and
    // select as "null".
    const QVariant arg = ok && n >= 1 && n <= args.size() ? args[n - 1] : QVariant();
    skipSpaces();
    if (!atEnd() && p[i] == u'}') {
      ++i;
      if (!ok || n < 1 || n > args.size()) return p.mid(open, i - open).toString();
      const QString text = MessageFormat::textForm(arg);
      return l10nIsNumber(arg) ? MessageFormat::localDigits(localeName, text) : text;
    }
    if (atEnd() || p[i] != u',') {
      // Not a placeholder after all: the rest is text, emitted once.
      i = p.size();
      return p.mid(open).toString();
    }
    ++i;
    skipSpaces();
    const QString kind = word();
    skipSpaces();
    if (kind == QLatin1String("decimal") || kind == QLatin1String("decimal1")) {
      if (!atEnd() && p[i] == u'}') ++i;
      return MessageFormat::formatDecimal(localeName, arg.toDouble(), kind == QLatin1String("decimal1"));
    }
    if (!atEnd() && p[i] == u',') ++i;
    // Collect the form names and their bodies' positions, then evaluate one.
    QStringList names;
    QList<qsizetype> bodies;
    while (true) {
      skipSpaces();
      if (atEnd()) break;
      if (p[i] == u'}') {
        ++i;
        break;
      }
      names << word();
      skipSpaces();
      if (atEnd() || p[i] != u'{') break;
      bodies << i;
      skipBody();
    }
    qsizetype chosen = -1;
    // Any kind word other than the decimals and "plural" is handled as a select.
    if (kind == QLatin1String("plural"))
      chosen = MessageFormat::choosePluralForm(localeName, arg.toLongLong(), names);
    else
      chosen = MessageFormat::chooseSelectForm(MessageFormat::textForm(arg), names);
    // A form name with no "{" after it ends the loop, so names can be one longer than bodies and
    // the index needs checking against bodies.
    if (chosen < 0 || chosen >= bodies.size()) return {};
    // The cursor jumps back into the chosen body, just past its "{", and must then return to the
    // end of the placeholder, or the remaining forms would be read as text.
    const qsizetype resume = i;
    i = bodies[chosen] + 1;
    QString body = sequence();
    i = resume;
    return body;
  }
};

}  // namespace

namespace MessageFormat {

QString textForm(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      if (std::isnan(d)) return QStringLiteral("NaN");
      if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
      QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
      // A whole double keeps a fraction, so 3.0 reads "3.0" and not "3"; exponent forms such as
      // "1e+20" are left alone.
      if (!s.contains(u'.') && !s.contains(u'e')) s += QLatin1String(".0");
      return s;
    }
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::UnknownType:
      return QStringLiteral("null");
    default:
      return value.toString();
  }
}

QString pluralCategory(const QString& localeName, qint64 count) {
  const icu::PluralRules* rules = l10nPluralRulesFor(localeName);
  if (!rules) return count == 1 ? QStringLiteral("one") : QStringLiteral("other");
  return l10nFromIcu(rules->select(double(count)));
}

// The counts 0, 1 and 2 take a form of that name first, whatever the language's rules say: with a
// "zero" form, English 0 uses it although its category is "other". A missing "two" falls to "few",
// then "other"; -1 means no form fits, and the placeholder becomes empty.
qsizetype choosePluralForm(const QString& localeName, qint64 count, const QStringList& forms) {
  auto find = [&](const char* name) { return forms.indexOf(QLatin1String(name)); };
  if (count == 0 && find("zero") >= 0) return find("zero");
  if (count == 1 && find("one") >= 0) return find("one");
  if (count == 2 && find("two") >= 0) return find("two");
  const QString category = pluralCategory(localeName, count);
  qsizetype at = forms.indexOf(category);
  if (at < 0 && category == QLatin1String("two")) at = find("few");
  return at >= 0 ? at : find("other");
}

// Tries the whole value, then the part after its last dot, then "other": "Status.active" finds a
// form named "active".
qsizetype chooseSelectForm(const QString& value, const QStringList& forms) {
  qsizetype at = forms.indexOf(value);
  if (at < 0) {
    const qsizetype dot = value.lastIndexOf(u'.');
    if (dot >= 0) at = forms.indexOf(value.mid(dot + 1));
  }
  return at >= 0 ? at : forms.indexOf(QLatin1String("other"));
}

QString formatDecimal(const QString& localeName, double value, bool oneFractionDigit) {
  using namespace icu::number;
  // A formatter made anew for each number is set up again each time (ICU
  // readies one for speed only after a few uses): one of each kind per
  // locale, for the thread's run.
  thread_local std::map<std::pair<QString, bool>, LocalizedNumberFormatter> formatters;
  auto it = formatters.find({localeName, oneFractionDigit});
  if (it == formatters.end())
    it = formatters
             .emplace(std::pair(localeName, oneFractionDigit),
                      NumberFormatter::withLocale(l10nIcuLocale(localeName, true))
                          .grouping(UNUM_GROUPING_ON_ALIGNED)
                          .precision(oneFractionDigit ? Precision::fixedFraction(1) : Precision::maxFraction(3)))
             .first;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString s = it->second.formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) return QString::number(value, 'f', oneFractionDigit ? 1 : 3);
  return l10nFromIcu(s);
}

// Expects ASCII digits and swaps them one for one. A point changes only between two digits, so the
// one ending "12." stays. Locales with ASCII digits get the text back unchanged, decimal point
// included.
QString localDigits(const QString& localeName, QStringView text) {
  const L10nDigits& local = l10nDigitsFor(localeName);
  if (local.ascii()) return text.toString();
  QString out;
  out.reserve(text.size());
  const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (isDigit(c))
      out += local.digits[c.unicode() - u'0'];
    else if (c == u'.' && i > 0 && i + 1 < text.size() && isDigit(text[i - 1]) && isDigit(text[i + 1]))
      out += local.decimal;
    else
      out += c;
  }
  return out;
}

QString formatInteger(const QString& localeName, qint64 value) { return localDigits(localeName, QString::number(value)); }

QString leftToRight(const QString& text) {
  // Empty text stays empty; the marks would make it a string of invisible characters. U+2066 and
  // U+2069 isolate the text, so it keeps its left-to-right order inside a right-to-left line.
  if (text.isEmpty()) return text;
  return QChar(0x2066) + text + QChar(0x2069);
}

QString formatPercent(const QString& localeName, qint64 value) {
  // Persian writes its own percent sign after its digits.
  const bool persian = localeName == QLatin1String("fa") || localeName.startsWith(QLatin1String("fa_"));
  return formatInteger(localeName, value) + (persian ? QChar(0x066A) : QChar(u'%'));
}

QString format(QStringView pattern, const QVariantList& args, const QString& localeName) {
  L10nTemplateReader r{pattern, 0, args, localeName};
  QString out;
  while (!r.atEnd()) {
    out += r.sequence();
    // sequence() stops before the end only at a "}", without reading it. Stepping over it here is
    // what moves the loop on.
    if (!r.atEnd()) {  // a stray "}" at top level stays as written
      out += r.p[r.i];
      ++r.i;
    }
  }
  return out;
}

}  // namespace MessageFormat
