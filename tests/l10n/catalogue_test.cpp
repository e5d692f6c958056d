// The generated catalogue: keys and their texts, plural and select choice,
// number formats and the choice of a catalogue by locale.

#include "core/i18n/app_locale.h"
#include "core/i18n/message_format.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/app.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/screen.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// Parses the tag and hands the caller a catalogue it owns. A call chained as
// catalogue("en")->text(...) is sound because the temporary lives to the end of the full
// expression and text() returns its own QString. A language without a catalogue ends in the
// UnsupportedLocaleError that LookupByLocale expects.
std::unique_ptr<AppLocalizations> catalogue(const char* tag) { return lookupAppLocalizations(AppLocale::fromTag(QString::fromLatin1(tag))); }

// Resolves the name under the directory in HALVIX_SOURCE_DIR, so the tests need that variable set.
// A file that does not open is recorded by EXPECT_TRUE, since ASSERT_TRUE cannot be used in a
// function that returns a value. The caller then gets a null document, whose array() and object()
// are empty.
QJsonDocument catalogueFile(const QString& name) {
  QFile f(qEnvironmentVariable("HALVIX_SOURCE_DIR") + "/app/l10n/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
  return QJsonDocument::fromJson(f.readAll());
}

TEST(Catalogue, EveryKeyOfTheDataIsAMemberInItsOrderWithItsEnglishText) {
  const QJsonArray keys = catalogueFile("keys.json").array();
  const QJsonObject english = catalogueFile("texts_en.json").object();
  // Must hold before the loop: ids are positions in keys.json, so with unequal sizes the walk
  // would either miss members or ask for ids past the last one. It also stops the test here when
  // the file could not be read.
  ASSERT_EQ(keys.size(), AppLocalizations::keyCount());
  // Pins the total as a literal, so adding or removing a key means changing this number too, even
  // when the data and the generated members agree.
  EXPECT_EQ(AppLocalizations::keyCount(), 6546);
  const auto en = catalogue("en");
  int checked = 0;
  for (int id = 0; id < keys.size(); ++id) {
    const QJsonObject k = keys[id].toObject();
    const QString name = k.value("name").toString();
    // Name to id and id to name must be inverse at each position. One key out of place would shift
    // all that follow it, so the test ends at the first mismatch instead of reporting thousands.
    ASSERT_EQ(AppLocalizations::keyName(id), name);
    ASSERT_EQ(AppLocalizations::keyId(name), id);
    ASSERT_EQ(AppLocalizations::argumentCount(id), k.value("args").toArray().size()) << qPrintable(name);
    if (k.value("kind").toString() == "getter" && english.contains(name)) ++checked;
  }
  // A floor that shows the loop met real data: if the "kind" values or the English names stopped
  // matching, the count would fall towards 0 while the checks above still passed.
  EXPECT_GT(checked, 4000);
  // An unknown name gives -1 because 0 is the id of the first key.
  EXPECT_EQ(AppLocalizations::keyId(u"noSuchKey"), -1);
}

TEST(Catalogue, MembersAnswerWithTheirLanguagesTexts) {
  struct Case {
    const char* locale;
    // A captureless lambda converts to this plain function pointer, which lets each row call
    // text() with its own key and its own number and types of arguments.
    QString (*read)(const AppLocalizations&);
    QString expected;
  } cases[] = {
      {"en", [](const AppLocalizations& l) { return l.text(tx::appSplashStarting, "Halvix"); }, QStringLiteral("Starting Halvix…")},
      {"de", [](const AppLocalizations& l) { return l.text(tx::appSplashStarting, "Halvix"); }, QStringLiteral("Halvix wird gestartet…")},
      {"en", [](const AppLocalizations& l) { return l.text(tx::screenSourceCouldNotList, ""); }, QStringLiteral("Could not list screens.\n")},
      {"de", [](const AppLocalizations& l) { return l.text(tx::appLockTitle); }, QStringLiteral("Halvix ist gesperrt")},
      {"zh", [](const AppLocalizations& l) { return l.text(tx::appLockTitle); }, QStringLiteral("Halvix 已锁定")},
      {"en", [](const AppLocalizations& l) { return l.text(tx::aiQovRunsCountOf, 3, 10); }, QStringLiteral("RUNS · 3 of 10")},
      {"zh", [](const AppLocalizations& l) { return l.text(tx::aiQovRunsCountOf, 3, 10); }, QStringLiteral("运行 · 10 次中的 3 次")},
      {"en", [](const AppLocalizations& l) { return l.text(tx::supportConsoleCompanySeats, 12, 10); }, QStringLiteral("12 of 10 seats used")},
      {"fa", [](const AppLocalizations& l) { return l.text(tx::supportConsoleCompanyOwner, "Ana"); }, QStringLiteral("مالک: Ana")},
      // The same English word, two keys: each keeps its own German text.
      {"en", [](const AppLocalizations& l) { return l.text(tx::commonClear); }, QStringLiteral("Clear")},
      {"zh_Hans", [](const AppLocalizations& l) { return l.text(tx::callToneSystemLabel); }, QStringLiteral("系统默认")},
      {"zh", [](const AppLocalizations& l) { return l.text(tx::callToneSystemLabel); }, QStringLiteral("系統預設")},
      // The Simplified variant answers every other key as Chinese does.
      {"zh_Hans", [](const AppLocalizations& l) { return l.text(tx::aiQovScheduleTask); }, QStringLiteral("安排任务")},
      {"zh_Hans", [](const AppLocalizations& l) { return l.text(tx::aiHostBytesProgress, 1.0, 2.5); }, QStringLiteral("1.0 MB / 2.5 MB")},
  };
  for (const Case& c : cases) {
    const auto l = catalogue(c.locale);
    EXPECT_EQ(c.read(*l), c.expected) << c.locale << " " << qPrintable(c.expected);
  }
  // A key without its own text in a language answers in English.
  class PersianWithoutOwner final : public AppLocalizationsFa {
  protected:
    // Stands in for a Persian catalogue with one untranslated key: nullptr is how entry() says
    // that it has no text, and every other id goes on to the real Persian entry.
    const char* entry(int id) const override {
      return id == keyId(u"supportConsoleCompanyOwner") ? nullptr : AppLocalizationsFa::entry(id);
    }
  };
  const PersianWithoutOwner gap;
  // The fallback is per key: this one takes the English pattern and still gets its argument filled
  // in, while the next line shows the other keys of the same object staying Persian, digits
  // included.
  EXPECT_EQ(gap.text(tx::supportConsoleCompanyOwner, "Ana"), QStringLiteral("Owner: Ana"));
  EXPECT_EQ(gap.text(tx::supportConsoleCompanySeats, 12, 10), QStringLiteral("۱۲ از ۱۰ صندلی استفاده‌شده"));
  // Arguments go in unchanged: quotes, braces and right-to-left text.
  EXPECT_EQ(catalogue("en")->text(tx::supportConsoleCompanyOwner, "{x} \"q\" سلام"), QStringLiteral("Owner: {x} \"q\" سلام"));
}

// Arabic chooses by the last two digits, which is why the table goes past 100: 103 leaves 3 and
// takes the same noun as 3 and 10, 11 and 99 share another, and 100 to 102 use the "other" form
// although 1 and 2 have forms of their own. Counts are inserted without grouping, so a million
// reads 1000000.
TEST(Catalogue, PluralFormsFollowExactCountsThenTheLanguagesCategory) {
  struct Case {
    const char* locale;
    qint64 count;
    QString expected;
  } cases[] = {
      {"en", 0, "0 devices"},         {"en", 1, "1 device"},         {"en", 2, "2 devices"},
      {"de", 0, "0 Geräte"},          {"de", 1, "1 Gerät"},
      {"fr", 0, "0 appareil"},        {"fr", 1, "1 appareil"},       {"fr", 2, "2 appareils"},
      {"fr", 1000000, "1000000 appareils"},                          {"fr", 1000001, "1000001 appareils"},
      {"es", 1000000, "1000000 dispositivos"},                       {"it", 1, "1 dispositivo"},
      {"ar", 0, "0 جهاز"},            {"ar", 1, "جهاز واحد"},        {"ar", 2, "جهازان"},
      {"ar", 3, "3 أجهزة"},           {"ar", 10, "10 أجهزة"},        {"ar", 11, "11 جهازًا"},
      {"ar", 99, "99 جهازًا"},        {"ar", 100, "100 جهاز"},       {"ar", 101, "101 جهاز"},
      {"ar", 102, "102 جهاز"},        {"ar", 103, "103 أجهزة"},
      {"fa", 0, "۰ دستگاه"},          {"fa", 7, "۷ دستگاه"},
      {"zh", 1, "1 台设备"},          {"zh_Hans", 2, "2 台设备"},
  };
  for (const Case& c : cases) EXPECT_EQ(catalogue(c.locale)->text(tx::settingsDeviceCount, c.count), c.expected) << c.locale << " " << c.count;

  // Arabic gives every form; without a zero form, Arabic 0 takes "other" and French 0 the one form.
  EXPECT_EQ(catalogue("ar")->text(tx::commPrivacyLocSharingCount, 0), QStringLiteral("لا يمكن لأحد رؤية موقعك."));
  // The Arabic form for two says "two persons" in the word itself and shows no digit, whereas 100
  // falls under "other" and writes its number.
  EXPECT_EQ(catalogue("ar")->text(tx::commPrivacyLocSharingCount, 2), QStringLiteral("يمكن لشخصين رؤية موقعك."));
  EXPECT_EQ(catalogue("ar")->text(tx::commPrivacyLocSharingCount, 100), QStringLiteral("يمكن لـ 100 شخص رؤية موقعك."));
  EXPECT_EQ(MessageFormat::format(u"{1, plural, one{W} other{O}}", {0}, "ar"), "O");
  EXPECT_EQ(catalogue("fr")->text(tx::commPrivacyLocSharingCount, 0), QStringLiteral("0 personne peut voir votre localisation."));
  // English puts 0 under "other", so it takes the plural "people" where French above has the
  // singular "personne".
  EXPECT_EQ(catalogue("en")->text(tx::commPrivacyLocSharingCount, 0), QStringLiteral("0 people can see your location."));
}

// Asks for the category directly, with no text involved, so a failure here lies in the language
// rules and not in a translation. Whole millions are "many" in Spanish and Italian, and Persian,
// like French, counts 0 as "one".
TEST(Catalogue, PluralCategoriesOfTheEightLanguages) {
  struct Case {
    const char* locale;
    qint64 count;
    const char* category;
  } cases[] = {
      {"en", 1, "one"},        {"en", 0, "other"},       {"de", 2, "other"},     {"es", 1000000, "many"},
      {"it", 2000000, "many"}, {"fr", 0, "one"},         {"fr", 1, "one"},       {"fr", 2, "other"},
      {"fa", 0, "one"},        {"fa", 1, "one"},         {"fa", 2, "other"},     {"ar", 0, "zero"},
      {"ar", 1, "one"},        {"ar", 2, "two"},         {"ar", 3, "few"},       {"ar", 11, "many"},
      {"ar", 100, "other"},    {"zh", 1, "other"},       {"zh_Hans", 1, "other"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageFormat::pluralCategory(c.locale, c.count), c.category) << c.locale << " " << c.count;

  // Category two without a two form falls to few, then other.
  EXPECT_EQ(MessageFormat::format(u"{1, plural, few{F} other{O}}", {22}, "ar"), "O");
  // The names zero, one and two also match the exact count, ahead of the category. English 2 is in
  // category "other", yet two{T} wins over other{O}; in the same way zero{Z} catches 0 on the next
  // line.
  EXPECT_EQ(MessageFormat::format(u"{1, plural, two{T} few{F} other{O}}", {2}, "en"), "T");
  EXPECT_EQ(MessageFormat::format(u"{1, plural, zero{Z} other{O}}", {0}, "en"), "Z");
}

TEST(Catalogue, MalformedTemplatesComeOutAsWrittenOnce) {
  struct Case {
    QString pattern;
    QString expected;
  } cases[] = {
      {"a {", "a {"},
      {"a {1", "a {1"},
      {"{1 x} tail", "{1 x} tail"},
      {"{{{{", "{{{{"},
      {"ok {1} then {", "ok 7 then {"},
      {QString(40000, u'{'), QString(40000, u'{')},
  };
  QElapsedTimer timer;
  timer.start();
  // Every pattern is given the single argument 7, so a change can come just from a complete {1}:
  // the fifth row turns it into 7 and still leaves the open brace at its end as written.
  for (const Case& c : cases) EXPECT_EQ(MessageFormat::format(c.pattern, {7}, "en"), c.expected) << c.pattern.left(20).toStdString();
  // Guards against rescanning the rest of the text at each unclosed brace. For the row of 40000
  // braces that would be about 40000 × 40000 / 2, or 800 million steps, while a single pass takes
  // a few milliseconds at most.
  EXPECT_LT(timer.elapsed(), 2000);
}

// "CallKind.outgoing" matches no form as a whole, so "outgoing" is tried; "a.b.incoming" shows
// that the last dot counts, not the first. A value that still matches nothing, such as "declined"
// or the empty string, leaves just the second argument.
TEST(Catalogue, SelectTakesTheWholeValueThenThePartAfterTheLastDot) {
  const auto en = catalogue("en");
  struct Case {
    const char* kind;
    const char* expected;
  } cases[] = {
      {"missed", "Missed Voice call"},
      {"CallKind.outgoing", "Outgoing Voice call"},
      {"a.b.incoming", "Incoming Voice call"},
      {"declined", "Voice call"},
      {"", "Voice call"},
  };
  for (const Case& c : cases) EXPECT_EQ(en->text(tx::msgCallPreview, c.kind, "Voice call"), c.expected) << c.kind;
}

TEST(Catalogue, DecimalFormatsUseTheLanguagesSymbols) {
  struct Case {
    const char* locale;
    double value;
    // True asks for exactly one fraction digit, so 2 becomes "2.0". False drops a fraction that is
    // not needed and rounds to three digits at most, so 12345 has none and 0.1234 becomes "0.123".
    bool oneDigit;
    QString expected;
  } cases[] = {
      {"en", 12345, false, "12,345"},      {"de", 1234, false, "1.234"},
      {"es", 1234, false, "1.234"},        {"fr", 1234, false, QString::fromUtf8("1\u202f234")},
      {"ar", 1234.5, false, "1,234.5"},    {"zh_Hans", 1234, false, "1,234"},
      {"fa", 1234, false, QString::fromUtf8("۱٬۲۳۴")},
      {"en", 2, true, "2.0"},              {"de", 2, true, "2,0"},
      {"fa", 2, true, QString::fromUtf8("۲٫۰")},
      {"en", 0.1234, false, "0.123"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageFormat::formatDecimal(c.locale, c.value, c.oneDigit), c.expected) << c.locale;

  // These placeholders ask for a number format in their template, hence the grouping in 1,200; a
  // plain placeholder writes its number ungrouped, as the seat count in TextFormOfInsertedValues
  // shows.
  EXPECT_EQ(catalogue("en")->text(tx::settingsAiProviderMonthlyRequests, 1200, 5000), QStringLiteral("1,200 of 5,000 monthly credits"));
  EXPECT_EQ(catalogue("en")->text(tx::settingsAiSubscriptionCreditsAdded, 1500), QStringLiteral("Added 1,500 credits"));
  // One fraction digit is both added and rounded to: the int 3 gives 3.0 and 12.26 gives 12.3.
  EXPECT_EQ(catalogue("en")->text(tx::aiHostBytesProgress, 3, 12.26), QStringLiteral("3.0 MB of 12.3 MB"));
  EXPECT_EQ(catalogue("fa")->text(tx::aiHostBytesProgress, 3, 4), QString::fromUtf8("۳٫۰ MB از ۴٫۰ MB"));
}

TEST(Catalogue, TextFormOfInsertedValues) {
  // The QVariant's type decides the form: a qint64 is written without grouping or fraction, while
  // the double on the next line keeps its ".0" even though its value is whole.
  EXPECT_EQ(MessageFormat::textForm(QVariant(qint64(-1000))), "-1000");
  EXPECT_EQ(MessageFormat::textForm(QVariant(2.0)), "2.0");
  EXPECT_EQ(MessageFormat::textForm(QVariant(0.25)), "0.25");
  EXPECT_EQ(MessageFormat::textForm(QVariant(QStringLiteral("x"))), "x");
  EXPECT_EQ(MessageFormat::textForm(QVariant(true)), "true");
  // Counts are written in the digits the language's number format uses, and
  // only numbers are: a text argument keeps the digits it came with.
  EXPECT_EQ(catalogue("fa")->text(tx::supportConsoleCompanySeats, 1000, 12), QString::fromUtf8("۱۰۰۰ از ۱۲ صندلی استفاده‌شده"));
  EXPECT_EQ(catalogue("ar")->text(tx::settingsDeviceCount, 12), QString::fromUtf8("12 جهازًا"));
  EXPECT_EQ(catalogue("fa")->text(tx::supportConsoleCompanyOwner, "Plug 2"), QString::fromUtf8("مالک: Plug 2"));
}

// One kind of digits per language: the number format's, wherever a number
// is written.
TEST(Catalogue, NumbersTakeTheDigitsOfTheLanguagesNumberFormat) {
  struct Case {
    const char* locale;
    const char* text;
    QString digits;
    QString percent;
  } cases[] = {
      {"en", "24 h, 2.5 MB, v1.2", "24 h, 2.5 MB, v1.2", "13%"},
      {"ar", "24 h, 2.5 MB", "24 h, 2.5 MB", "13%"},
      {"fa", "24 h, 2.5 MB, 1.", QString::fromUtf8("۲۴ h, ۲٫۵ MB, ۱."), QString::fromUtf8("۱۳٪")},
      {"zh_Hans", "24", "24", "13%"},
  };
  for (const Case& c : cases) {
    // A point becomes the Persian decimal sign between two digits, as in 2.5, but the one ending
    // "1." is punctuation and stays. Letters and commas are left alone.
    EXPECT_EQ(MessageFormat::localDigits(c.locale, QString::fromUtf8(c.text)), c.digits) << c.locale;
    // The argument is already in percent, 13 and not 0.13. Persian changes the sign as well as the
    // digits.
    EXPECT_EQ(MessageFormat::formatPercent(c.locale, 13), c.percent) << c.locale;
    // The same digits as the number format's own.
    EXPECT_EQ(MessageFormat::formatInteger(c.locale, 7), MessageFormat::formatDecimal(c.locale, 7)) << c.locale;
  }
}

// The script, not the region, selects the Simplified variant: zh with Hans gives zh_Hans, while zh
// with TW or Hant gives zh. For other languages the region is ignored, so de_AT reads the German
// catalogue.
TEST(Catalogue, LookupByLocale) {
  struct Case {
    AppLocale locale;
    const char* localeName;
  } cases[] = {
      {AppLocale("zh", "Hans", "CN"), "zh_Hans"}, {AppLocale("zh", {}, "TW"), "zh"}, {AppLocale("zh", "Hant"), "zh"},
      {AppLocale("en", {}, "US"), "en"},          {AppLocale("de", {}, "AT"), "de"}, {AppLocale("ar"), "ar"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookupAppLocalizations(c.locale)->localeName(), c.localeName) << qPrintable(c.locale.toString());
  // The name alone could be right on the wrong class, so this checks the object's real type. The
  // temporary pointer lives until the comparison is done, which keeps get() valid for the cast.
  EXPECT_NE(dynamic_cast<AppLocalizationsZhHans*>(lookupAppLocalizations(AppLocale("zh", "Hans", "CN")).get()), nullptr);
  // Written out instead of using EXPECT_THROW because the message is checked too. Without a throw,
  // FAIL() ends the test; an exception of another type passes this handler and is reported by the
  // test framework.
  try {
    lookupAppLocalizations(AppLocale("he"));
    FAIL() << "Hebrew has no built-in catalogue";
  } catch (const UnsupportedLocaleError& e) {
    EXPECT_TRUE(QString::fromStdString(e.what()).startsWith("AppLocalizations.delegate failed to load unsupported locale \"he\"."));
  }
  // Answers without building a catalogue, so a caller can ask first instead of catching the
  // exception. The region plays no part here either: fa_IR is supported through fa.
  EXPECT_TRUE(AppLocalizationsDelegate::isSupported(AppLocale("fa", {}, "IR")));
  EXPECT_FALSE(AppLocalizationsDelegate::isSupported(AppLocale("pt", {}, "BR")));
}

// Language and country are replaced independently, each by its own code: DD becomes DE whatever
// the language, and iw becomes he without a country. The en_GB row shows that current codes pass
// through unchanged.
TEST(Catalogue, DeprecatedSubtagsReadAsTheirReplacements) {
  struct Case {
    const char* language;
    const char* country;
    const char* expected;
  } cases[] = {
      {"iw", "", "he"},       {"in", "", "id"},       {"ji", "", "yi"},       {"jw", "", "jv"},
      {"mo", "", "ro"},       {"de", "DD", "de_DE"},  {"my", "BU", "my_MM"},  {"fr", "FX", "fr_FR"},
      {"pt", "TP", "pt_TL"},  {"ar", "YD", "ar_YE"},  {"fr", "ZR", "fr_CD"},  {"en", "GB", "en_GB"},
  };
  // An empty country leaves no trailing underscore, so "iw" with "" is "he" and not "he_".
  for (const Case& c : cases) EXPECT_EQ(AppLocale(c.language, {}, c.country).toString(), c.expected) << c.language;
  // Parsing a tag must apply the same replacement as the constructor, or a locale read from a tag
  // would differ from one built from its parts.
  EXPECT_EQ(AppLocale::fromTag(u"iw-IL").languageCode(), "he");
}

// A hyphen becomes an underscore and a two-letter region goes to upper case after a language of
// two or three letters, as in ast-es to ast_ES. The script in zh_Hant keeps its case, and names of
// another shape, such as abcde_fg, come back as given. A name already canonical does not change,
// so applying this twice is harmless.
TEST(Catalogue, CanonicalLocaleNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"pt-br", "pt_BR"}, {"pt_BR", "pt_BR"}, {"zh_Hant", "zh_Hant"}, {"fa", "fa"}, {"en_US", "en_US"},
               {"abcd", "abcd"},   {"abcde_fg", "abcde_fg"}, {"ast-es", "ast_ES"}};
  for (const Case& c : cases) EXPECT_EQ(canonicalizedLocale(c.in), c.out) << c.in;
}

}  // namespace
