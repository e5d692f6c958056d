/*
 * Checks the phone number rules without a widget: first the table of countries, then the functions
 * that parse, validate and format numbers by it. The table tests pin down row order, counts and a
 * few full rows, because the lookups depend on them. The other tests mostly run lists of inputs
 * with their expected results, and many take a row by its ISO code together with text as a user
 * would type it.
 */
#include "core/phone/phone_number.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// The code has to be in the table, because the result is a reference taken from the pointer that
// was found.
const PhoneCountry& row(const char* iso) {
  const PhoneCountry* country = HalvixPhone::byIso(QString::fromLatin1(iso));
  EXPECT_NE(country, nullptr) << iso;
  return *country;
}

// A dash stands for a result without a country, so failed parses fit into the same table of cases.
QString isoOf(const PhoneParseResult& r) { return r.country ? r.country->iso : QStringLiteral("-"); }

}  // namespace

TEST(PhoneTable, FactsTheAlgorithmsDependOn) {
  const auto& rows = phoneCountries();
  ASSERT_EQ(rows.size(), 245);
  EXPECT_EQ(rows[0].iso, "AF");
  EXPECT_EQ(rows[1].iso, "AX");
  EXPECT_EQ(rows[1].name, QString::fromUtf8("\u00C5land Islands"));
  EXPECT_EQ(rows[2].iso, "AL");
  EXPECT_EQ(rows.last().iso, "ZW");

  int mains = 0;
  QHash<QString, int> mainsPerCode;
  QHash<QString, int> prefixes;
  QStringList noMobile;
  QSet<QString> isos;
  for (const auto& r : rows) {
    isos.insert(r.iso);
    if (r.isMainForCode) {
      ++mains;
      ++mainsPerCode[r.dialCode];
    }
    // The 25 rows of code 1 and MH have the trunk prefix 1 and stay out of the tally. That leaves
    // 245 - 26 = 219 rows, and the four counts checked below add up to it: 101 + 113 + 4 + 1.
    const bool codeOne = r.dialCode == "1";
    if (!codeOne && r.iso != "MH") prefixes[r.trunkPrefix]++;
    else EXPECT_EQ(r.trunkPrefix, "1") << r.iso.toStdString();
    if (r.mobilePattern.isEmpty()) noMobile << r.iso;
    // The flag spells the code in regional indicators.
    ASSERT_EQ(r.flag.size(), 4);
    // A regional indicator needs a surrogate pair, so two letters make four QChars. For AF the
    // first letter gives A - A = 0 and thus U+1F1E6; the second letter is not compared.
    EXPECT_EQ(QChar::surrogateToUcs4(r.flag[0], r.flag[1]), 0x1F1E6u + (r.iso[0].unicode() - 'A'));
    EXPECT_FALSE(r.example.isEmpty()) << r.iso.toStdString();
  }
  // As many distinct codes as rows, so no ISO code occurs twice.
  EXPECT_EQ(isos.size(), 245);
  EXPECT_EQ(mains, 206);
  // A dial code may be shared by several countries, but no more than one of them is the main row
  // for it.
  for (auto it = mainsPerCode.begin(); it != mainsPerCode.end(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
  EXPECT_EQ(HalvixPhone::forDialCode("1").size(), 25);
  // US leads although AS comes earlier by name. Parsing relies on this order when several rows
  // accept the same number.
  EXPECT_EQ(HalvixPhone::forDialCode("1").first()->iso, "US");
  EXPECT_EQ(HalvixPhone::forDialCode("1")[1]->iso, "AS");
  EXPECT_EQ(prefixes.value("8"), 4);
  EXPECT_EQ(prefixes.value("06"), 1);
  EXPECT_EQ(prefixes.value(""), 101);
  EXPECT_EQ(prefixes.value("0"), 113);
  for (const char* iso : {"BY", "KZ", "RU", "TM"}) EXPECT_EQ(row(iso).trunkPrefix, "8");
  // The rows come in the order of country names, so the codes are sorted before they are compared.
  noMobile.sort();
  EXPECT_EQ(noMobile, QStringList({"CA", "CL", "GU", "MP", "PR", "TA", "US", "VI"}));
}

TEST(PhoneTable, RowsInFull) {
  const PhoneCountry& af = row("AF");
  EXPECT_EQ(af.dialCode, "93");
  EXPECT_TRUE(af.isMainForCode);
  // One digit from 2 to 7 and eight more make nine, the single length allowed below. The mobile
  // pattern narrows this to numbers starting with 7.
  EXPECT_EQ(af.nationalPattern, "[2-7]\\d{8}");
  EXPECT_EQ(af.mobilePattern, "7\\d{8}");
  EXPECT_EQ(af.nationalLengths, QList<int>{9});
  EXPECT_EQ(af.example, "701234567");
  ASSERT_EQ(af.formats.size(), 1);
  EXPECT_EQ(af.formats[0].pattern, "(\\d{2})(\\d{3})(\\d{4})");
  EXPECT_EQ(af.formats[0].format, "$1 $2 $3");
  // The rule rewrites the first group: 701234567 splits into 70, 123 and 4567, and 0$1 turns the
  // 70 into 070.
  EXPECT_EQ(af.formats[0].nationalPrefixRule, "0$1");
  EXPECT_EQ(af.formats[0].leadingDigits, QStringList{"[2-7]"});

  // Åland has no rules of its own and is laid out like Finland.
  const PhoneCountry& ax = row("AX");
  EXPECT_FALSE(ax.isMainForCode);
  EXPECT_EQ(ax.mobileLengths, QList<int>({6, 7, 8, 9, 10}));
  ASSERT_EQ(ax.formats.size(), 5);
  EXPECT_EQ(ax.formats[0].pattern, "(\\d{5})");
  EXPECT_EQ(ax.formats[0].leadingDigits, QStringList{"20[2-59]"});
  EXPECT_EQ(ax.formats[4].leadingDigits, QStringList{"(?:19|[2568])[1-8]|3(?:0[1-9]|[1-9])|9"});

  const PhoneCountry& al = row("AL");
  EXPECT_EQ(al.nationalLengths, QList<int>({6, 7, 8, 9}));
  ASSERT_EQ(al.formats.size(), 5);
  EXPECT_EQ(al.formats[3].pattern, "(\\d{3})(\\d{5})");
  EXPECT_EQ(al.formats[3].leadingDigits, QStringList{"[23578]"});

  EXPECT_EQ(row("GB").example, "7400123456");
  // Two alternatives: ten digits starting with 2 to 9, or seven digits starting with 3.
  EXPECT_EQ(row("US").nationalPattern, "[2-9]\\d{9}|3\\d{6}");
  EXPECT_EQ(row("TR").name, QString::fromUtf8("T\u00FCrkiye"));
  EXPECT_EQ(row("CD").name, "Congo - Kinshasa");
}

TEST(HalvixPhone, Parse) {
  // The country comes from a leading + or 00; without one the digits are kept but no country is
  // set. A trunk 0 after the country code is removed, so +93 070 and +93 70 lead to the same
  // number. A known country does not make a number valid, as +93 12 shows.
  struct Case {
    const char* text;
    const char* iso;
    const char* national;
    bool valid;
    // Separate from valid: +93 234 567 890 fits the national pattern but not the mobile one.
    bool mobile;
  } cases[] = {
      {"+93 70 123 4567", "AF", "701234567", true, true},
      {"00 93 70 123 4567", "AF", "701234567", true, true},
      {"+93 070 123 4567", "AF", "701234567", true, true},
      {"+93 12", "AF", "12", false, false},
      {"+93 234 567 890", "AF", "234567890", true, false},
      {"070 123 4567", "-", "0701234567", false, false},
      {"+1", "-", "", false, false},
      {"+", "-", "", false, false},
      {"   ", "-", "", false, false},
      {"+44 7400 123456", "GB", "7400123456", true, true},
      {"+44 07400 123456", "GB", "7400123456", true, true},
      {"+1 201 555 0123", "US", "2015550123", true, true},
      // The US row comes first and takes every ten-digit number of code 1.
      {"+1 416 555 0123", "US", "4165550123", true, true},
      {"+1 264 235 1234", "US", "2642351234", true, true},
      {"+358 41 234 5678", "FI", "412345678", true, true},
      {"+49 1512 3456789", "DE", "15123456789", true, true},
      {"+7 912 345 6789", "RU", "9123456789", true, true},
      {"+98 912 345 6789", "IR", "9123456789", true, true},
      {"+98 0912 345 6789", "IR", "9123456789", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PhoneParseResult r = HalvixPhone::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(isoOf(r), c.iso);
    EXPECT_EQ(r.nationalNumber, c.national);
    EXPECT_EQ(r.isValid, c.valid);
    EXPECT_EQ(r.isMobile, c.mobile);
  }
}

TEST(HalvixPhone, IsValidE164AcceptsMobileNumbersOnly) {
  EXPECT_TRUE(HalvixPhone::isValidE164(QStringLiteral("+93701234567")));
  // Without a mobile pattern every valid US number counts as mobile.
  EXPECT_TRUE(HalvixPhone::isValidE164(QStringLiteral("+12015550123")));
  // A valid number that is refused for not being mobile; the spaces are not the reason.
  EXPECT_FALSE(HalvixPhone::isValidE164(QStringLiteral("+93 234 567 890")));
  EXPECT_FALSE(HalvixPhone::isValidE164(QStringLiteral("0701234567")));
  EXPECT_FALSE(HalvixPhone::isValidE164(std::nullopt));
}

TEST(HalvixPhone, Validate) {
  using R = PhoneInvalidReason;
  // The expected reasons show the order of the checks: empty, length, national pattern, mobile.
  // For AF, 100 000 000 has the right nine digits but starts with 1, so it is notAllocated. For
  // GB, 07400 1234 leaves eight digits, a wrong length, while 07400 12345 leaves nine, an accepted
  // length that fits no pattern.
  struct Case {
    const char* iso;
    const char* text;
    bool mobileRequired;
    // No value means that the number is accepted.
    std::optional<R> reason;
  } cases[] = {
      {"AF", "", false, R::empty},
      {"AF", "0", false, R::wrongLength},  // a lone trunk digit is kept
      {"AF", "701 23", false, R::wrongLength},
      {"AF", "100 000 000", false, R::notAllocated},
      {"AF", "234 567 890", true, R::notMobile},
      {"AF", "234 567 890", false, std::nullopt},
      {"AF", "070 123 4567", true, std::nullopt},
      {"GB", "07400 123456", true, std::nullopt},
      {"GB", "020 7946 0018", true, R::notMobile},
      {"GB", "07400 1234", true, R::wrongLength},
      {"GB", "07400 12345", true, R::notAllocated},
      {"GB", "1", true, R::wrongLength},
      // A Jersey mobile number is valid under code 44 whichever row is chosen.
      {"GB", "7797 123456", true, std::nullopt},
      {"US", "(201) 555-0123", true, std::nullopt},
      {"US", "1 201 555 0123", true, std::nullopt},
      {"DE", "01512 3456789", true, std::nullopt},
      {"HU", "06 20 123 4567", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.iso) + " " + c.text);
    EXPECT_EQ(HalvixPhone::validate(row(c.iso), QString::fromUtf8(c.text), c.mobileRequired), c.reason);
  }
}

TEST(HalvixPhone, E164AndDigits) {
  // The trunk prefix of the row is removed before the dial code goes in front: 0 for GB, 8 for RU,
  // 06 for HU. In France the prefix is 0 alone, so 06 12 34 56 78 keeps its 6. Empty text gives an
  // empty string, not a bare +93.
  struct Case {
    const char* iso;
    const char* text;
    const char* e164;
  } cases[] = {
      {"AF", "070 123 4567", "+93701234567"},
      {"AF", "", ""},
      {"GB", "07400 123456", "+447400123456"},
      {"US", "(201) 555-0123", "+12015550123"},
      {"RU", "8 912 345-67-89", "+79123456789"},
      {"HU", "06 20 123 4567", "+36201234567"},
      {"FR", "06 12 34 56 78", "+33612345678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.iso) + " " + c.text);
    EXPECT_EQ(HalvixPhone::toE164(row(c.iso), QString::fromUtf8(c.text)), c.e164);
  }
  // Eastern Arabic and Persian digits never reach the backend.
  EXPECT_EQ(HalvixPhone::digitsOnly(QString::fromUtf8("+98 \u06F9\u06F1\u06F2 12-3")), "98123");
}

TEST(HalvixPhone, FormatNational) {
  // The input has no trunk prefix; the country's format adds it where it is customary: 0 for GB, 8
  // for RU, nothing for US. Two digits are too few for a format and come back unchanged.
  struct Case {
    const char* iso;
    const char* text;
    const char* formatted;
  } cases[] = {
      {"AF", "701234567", "070 123 4567"},
      {"GB", "7400123456", "07400 123456"},
      {"GB", "2079460018", "020 7946 0018"},
      {"US", "2015550123", "(201) 555-0123"},
      {"DE", "15123456789", "01512 3456789"},
      {"FR", "612345678", "06 12 34 56 78"},
      {"RU", "9123456789", "8 (912) 345-67-89"},
      {"AF", "12", "12"},
      {"AF", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.iso) + " " + c.text);
    EXPECT_EQ(HalvixPhone::formatNational(row(c.iso), QString::fromUtf8(c.text)), QString::fromUtf8(c.formatted));
  }
}

TEST(HalvixPhone, FormatAsYouType) {
  // Punctuation appears once the digits call for it: 201 shows an open bracket, which closes when
  // a fourth digit follows. With eleven digits no AF format applies, so the text falls back to
  // bare digits, without even the trunk 0.
  struct Case {
    const char* iso;
    const char* typed;
    const char* shown;
  } cases[] = {
      {"AF", "7", "07"},
      {"AF", "701 2", "070 12"},
      {"AF", "070 12", "070 12"},
      {"AF", "70123456789", "70123456789"},  // more than any rule holds
      {"AF", "", ""},
      {"AF", "abc", ""},
      {"GB", "74", "074"},
      {"GB", "740012", "07400 12"},
      {"GB", "07400123456", "07400 123456"},
      {"US", "201", "(201"},
      {"US", "2015", "(201) 5"},
      {"US", "2015550", "(201) 555-0"},
      {"US", "2015550123", "(201) 555-0123"},
      {"FR", "6123", "06 12 3"},
      {"DE", "1512345", "01512 345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.iso) + " " + c.typed);
    EXPECT_EQ(HalvixPhone::formatAsYouType(row(c.iso), QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown));
  }
}

TEST(HalvixPhone, LookupsAndDefaults) {
  EXPECT_EQ(HalvixPhone::defaultCountry(QStringLiteral("de")).iso, "DE");
  // defaultCountry returns a reference and so needs a row in every case: an unknown or absent code
  // gives GB. byIso returns a pointer and can answer null instead.
  EXPECT_EQ(HalvixPhone::defaultCountry(QStringLiteral("ZZ")).iso, "GB");
  EXPECT_EQ(HalvixPhone::defaultCountry(std::nullopt).iso, "GB");
  EXPECT_EQ(HalvixPhone::byIso(std::nullopt), nullptr);
  EXPECT_TRUE(HalvixPhone::forDialCode("999").isEmpty());
  // A leading trunk digit that belongs to the number is kept.
  EXPECT_EQ(HalvixPhone::stripTrunkPrefix(row("AF"), "0701234567"), "701234567");
  // Removing the single digit would leave nothing, so it stays, and validation can report a wrong
  // length where it would otherwise report an empty field.
  EXPECT_EQ(HalvixPhone::stripTrunkPrefix(row("AF"), "0"), "0");
}
