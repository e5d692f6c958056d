// Money: exact parsing with a reason for each refusal, the canonical
// decimal, ICU formatting in the app's languages, how a price lies in its
// line, and saturating sums.

#include "core/shared/utils/money.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Checks that text turns into minor units without rounding: "10.50" in GBP gives 1050, and "1.005"
// is refused because it has three decimals where two are allowed. A refused text carries no value,
// only its reason.
TEST(MoneyTest, ParsesExactlyOrSaysWhy) {
  struct Case {
    const char* text;
    const char* code;
    std::optional<qint64> minor;
    MoneyParseError error;
  };
  // Some rows mark boundaries. IRR has no decimals, so "12.5" is refused while "12345" stays
  // 12345. "10000000000000" GBP is 1000000000000000 minor units and still accepted; one penny more
  // is too large. Commas and spaces are taken as grouping only when groups have three digits, so
  // "1,000" passes and "1,00" does not. A point needs digits on both sides, which rules out ".5"
  // and "5.".
  const std::vector<Case> cases = {
      {"10", "GBP", 1000, MoneyParseError::none},
      {" 12.5 ", "GBP", 1250, MoneyParseError::none},
      {"10.50", "GBP", 1050, MoneyParseError::none},
      {"007.05", "usd", 705, MoneyParseError::none},
      {"12345", "IRR", 12345, MoneyParseError::none},
      {"12.345", "GBP", std::nullopt, MoneyParseError::tooManyDecimals},
      {"1.005", "GBP", std::nullopt, MoneyParseError::tooManyDecimals},
      {"12.5", "IRR", std::nullopt, MoneyParseError::tooManyDecimals},
      {"1e9", "GBP", std::nullopt, MoneyParseError::exponent},
      {"inf", "GBP", std::nullopt, MoneyParseError::notFinite},
      {"NaN", "GBP", std::nullopt, MoneyParseError::notFinite},
      {"-5", "GBP", std::nullopt, MoneyParseError::signed_},
      {"+5", "GBP", std::nullopt, MoneyParseError::signed_},
      {"", "GBP", std::nullopt, MoneyParseError::empty},
      {"   ", "GBP", std::nullopt, MoneyParseError::empty},
      {"1,000", "GBP", 100000, MoneyParseError::none},
      {"1 000", "GBP", 100000, MoneyParseError::none},
      {"1,00", "GBP", std::nullopt, MoneyParseError::grouping},
      {"1,000.5,0", "GBP", std::nullopt, MoneyParseError::grouping},
      {"1.2.3", "GBP", std::nullopt, MoneyParseError::notANumber},
      {".5", "GBP", std::nullopt, MoneyParseError::notANumber},
      {"5.", "GBP", std::nullopt, MoneyParseError::notANumber},
      {"12abc", "GBP", std::nullopt, MoneyParseError::notANumber},
      {"۱۲", "GBP", 1200, MoneyParseError::none},
      {"10000000000000", "GBP", 1000000000000000, MoneyParseError::none},
      {"10000000000000.01", "GBP", std::nullopt, MoneyParseError::tooLarge},
      {"10000000000001", "GBP", std::nullopt, MoneyParseError::tooLarge},
      {"99999999999999999999999", "IRR", std::nullopt, MoneyParseError::tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The amounts contain Persian digits, so they must be decoded as UTF-8; the currency codes are
    // plain ASCII.
    const MoneyParse p = Money::parse(QString::fromUtf8(c.text), QString::fromLatin1(c.code));
    EXPECT_EQ(p.error, c.error);
    // An assertion rather than an expectation, because the lines below dereference the value.
    ASSERT_EQ(p.value.has_value(), c.minor.has_value());
    if (c.minor) {
      EXPECT_EQ(p.value->minor, *c.minor);
      // The currency comes back in upper case even if it was given as "usd".
      EXPECT_EQ(p.value->currency, QString::fromLatin1(c.code).toUpper());
    }
  }
}

// The same text can mean different things by locale: "1.5" is 150 in English, a grouping error in
// German, where the point separates thousands, and not a number in French, where the point has no
// role. Guessing instead of refusing could change an amount tenfold or more.
TEST(MoneyTest, ReadsAnAmountAsEachLanguageWritesIt) {
  struct Case {
    const char* locale;
    const char* text;
    std::optional<qint64> minor;
    MoneyParseError error;
  };
  const std::vector<Case> cases = {
      {"en", "1,234.50", 123450, MoneyParseError::none},
      {"en", "1.5", 150, MoneyParseError::none},
      {"en", "1,5", std::nullopt, MoneyParseError::grouping},
      {"de", "1,5", 150, MoneyParseError::none},
      {"de", "1.234,50", 123450, MoneyParseError::none},
      {"de", "1.5", std::nullopt, MoneyParseError::grouping},
      {"de", "1,2,3", std::nullopt, MoneyParseError::notANumber},
      {"es", "1.234,5", 123450, MoneyParseError::none},
      {"it", "0,05", 5, MoneyParseError::none},
      {"fr", "1\u202F234,50", 123450, MoneyParseError::none},
      {"fr", "1 234,5", 123450, MoneyParseError::none},
      {"fr", "1.5", std::nullopt, MoneyParseError::notANumber},
      {"ar", "1,234.50", 123450, MoneyParseError::none},
      {"ar", "١٢٫٥", 1250, MoneyParseError::none},
      {"fa", "۱٬۲۳۴٫۵۰", 123450, MoneyParseError::none},
      {"fa", "۱۲.۵", 1250, MoneyParseError::none},
      {"fa", "\u200E۱۲٫۵", 1250, MoneyParseError::none},
      {"fa", "۱۲٫۳۴۵", std::nullopt, MoneyParseError::tooManyDecimals},
      {"zh", "１２.５", 1250, MoneyParseError::none},
      {"zh_Hans", "1,234.5", 123450, MoneyParseError::none},
      {"de", "\u22125", std::nullopt, MoneyParseError::signed_},
      {"de", "12 €", std::nullopt, MoneyParseError::notANumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    const MoneyParse p = Money::parse(QString::fromUtf8(c.text), "EUR", QString::fromLatin1(c.locale));
    EXPECT_EQ(p.error, c.error);
    // Reduces the parsed money to its minor units, so a refused text compares as nullopt against
    // the table.
    EXPECT_EQ(p.value ? std::optional<qint64>(p.value->minor) : std::nullopt, c.minor);
  }
}

TEST(MoneyTest, CanonicalDecimalAndExponents) {
  EXPECT_EQ(Money(1050, "GBP").toDecimal(), "10.50");
  // The whole part is zero here, so the minus cannot come from it and has to be written
  // separately.
  EXPECT_EQ(Money(-5, "EUR").toDecimal(), "-0.05");
  EXPECT_EQ(Money(12345, "irr").toDecimal(), "12345");
  // The smallest qint64 has no positive counterpart, so simply negating it before splitting off
  // the decimals would overflow.
  EXPECT_EQ(Money(std::numeric_limits<qint64>::min(), "USD").toDecimal(), "-92233720368547758.08");
  EXPECT_EQ(Money::exponentOf("IRR"), 0);
  EXPECT_EQ(Money::exponentOf("JPY"), 2) << "the table knows only rials without decimals";
  for (const char* text : {"0.01", "12.34", "999999.99"})
    EXPECT_EQ(Money::parse(text, "GBP").value->toDecimal(), text) << "parse and decimal round-trip";
}

TEST(MoneyTest, FormatsInTheLanguagesConventions) {
  struct Case {
    qint64 minor;
    const char* code;
    const char* locale;
    const char* expected;
  };
  // The comparison is character by character, so separators and invisible direction marks in the
  // expected text count too. A negative amount puts its minus before the symbol, and German puts
  // the symbol after the figures.
  const std::vector<Case> cases = {
      {250, "GBP", "en", "£2.50"},
      {1234, "CHF", "en", "CHF 12.34"},
      {12345, "IRR", "en", "IRR 12,345"},
      {-500, "USD", "en", "-$5.00"},
      {123456789, "EUR", "de", "1.234.567,89 €"},
      {12345, "IRR", "fa", "‎ریال ۱۲٬۳۴۵"},
      // Western digits, as the Arabic catalogue writes them; the Latin sign isolated.
      {250, "GBP", "ar", "\u200F2.50 \u2066UK£\u2069"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.locale);
    EXPECT_EQ(Money(c.minor, c.code).format(c.locale), QString::fromUtf8(c.expected));
  }
  // The third argument drops the decimals only when they are zero: 1000 gives "£10", but 9990
  // keeps both digits as "£99.90".
  EXPECT_EQ(Money(1000, "GBP").format("en", true), "£10");
  EXPECT_EQ(Money(9990, "GBP").format("en", true), "£99.90");
  EXPECT_EQ(formatMoney(999, "XYZ1", "en"), "XYZ1 9.99") << "a code ICU cannot take stays readable";
}

// Where each character of `text` is drawn in a line of `direction`: the
// left and right edge of its glyphs (nothing for a character with none).
std::vector<std::pair<qreal, qreal>> drawnBoxes(const QString& text, Qt::LayoutDirection direction) {
  QTextLayout layout(text, QFont(QStringLiteral("Inter"), 14));
  QTextOption option;
  // Sets the direction of the line explicitly instead of leaving it to the text, since a price
  // made of digits and a Latin sign would not settle it as the language does.
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  // No width is set, so the whole text stays on this one line and its x positions can be compared.
  layout.createLine();
  layout.endLayout();
  std::vector<std::pair<qreal, qreal>> boxes;
  for (int i = 0; i < text.size(); ++i) {
    // Start values outside any real line. A character without glyphs keeps them, so left stays
    // greater than right.
    qreal left = 1e9, right = -1e9;
    for (const QGlyphRun& run : layout.glyphRuns(i, 1)) {
      // These are glyph positions, not outlines: a character drawn with one glyph has the same
      // left and right value.
      const QVector<QPointF> at = run.positions();
      for (const QPointF& p : at) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
      }
    }
    boxes.emplace_back(left, right);
  }
  return boxes;
}

// Checks the drawn line rather than the string, because bidirectional layout can place characters
// in another order than they are stored. Each price is laid out alone and again followed by a
// slash and a word, since neighbouring text can move a sign that stands correctly on its own.
TEST(MoneyTest, APriceKeepsItsSignWholeAndBesideItsFiguresInEveryLanguage) {
  struct Case {
    const char* locale;
    Qt::LayoutDirection direction;
    const char* sign;
    bool signAtLeft;  // where a reader of the language finds it, looking at the line
  } cases[] = {
      {"en", Qt::LeftToRight, "£", true},   {"ar", Qt::RightToLeft, "UK£", true},
      {"de", Qt::LeftToRight, "£", false},  {"es", Qt::LeftToRight, "GBP", false},
      {"fa", Qt::RightToLeft, "£", true},   {"fr", Qt::LeftToRight, "£GB", false},
      {"it", Qt::LeftToRight, "£", false},  {"zh", Qt::LeftToRight, "£", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const QString price = Money(499, "GBP").format(c.locale);
    // Alone, and followed in its line by a word of the language's script.
    for (const QString& line : {price, price + QStringLiteral("/") + (c.direction == Qt::RightToLeft
                                                                           ? QString::fromUtf8("\u0634\u0647\u0631")
                                                                           : QStringLiteral("month"))}) {
      const QString sign = QString::fromUtf8(c.sign);
      // The position serves as an index into boxes below, so a missing sign has to stop the test
      // here.
      const qsizetype at = line.indexOf(sign);
      ASSERT_GE(at, 0) << line.toStdString();
      const auto boxes = drawnBoxes(line, c.direction);
      qreal figuresLeft = 1e9, figuresRight = -1e9;
      // The price is the start of the line, so its indices hold for the line and for boxes alike.
      // isDigit also accepts Persian digits.
      for (qsizetype i = 0; i < price.size(); ++i)
        if (line[i].isDigit()) {
          figuresLeft = std::min(figuresLeft, boxes[i].first);
          figuresRight = std::max(figuresRight, boxes[i].second);
        }
      for (qsizetype i = at; i < at + sign.size(); ++i) {
        // The sign's characters in their own order, all on one side of the figures.
        if (i > at) {
          // In "UK£" the U must be drawn left of the K and the K left of the pound sign, even in a
          // right-to-left line.
          EXPECT_LT(boxes[i - 1].first, boxes[i].first) << "sign turned round in " << line.toStdString();
        }
        if (c.signAtLeft)
          EXPECT_LT(boxes[i].second, figuresLeft) << line.toStdString();
        else
          EXPECT_GT(boxes[i].first, figuresRight) << line.toStdString();
      }
    }
  }
}

TEST(MoneyTest, LargestAmountsNeitherOverflowNorWrap) {
  constexpr qint64 max = std::numeric_limits<qint64>::max();
  constexpr qint64 min = std::numeric_limits<qint64>::min();
  EXPECT_EQ(Money::saturatingAdd(max, 1), max);
  EXPECT_EQ(Money::saturatingAdd(min, -1), min);
  // Half the maximum times three lies beyond the range and stops at the maximum; with a factor of
  // -3 it stops at the minimum instead of wrapping to the other sign.
  EXPECT_EQ(Money::saturatingMul(max / 2, 3), max);
  EXPECT_EQ(Money::saturatingMul(max / 2, -3), min);
  EXPECT_EQ(Money(max, "GBP").plus(Money(max, "GBP")).minor, max);
  // The true magnitude is one more than the maximum, so it is held at the maximum.
  EXPECT_EQ(Money(min, "GBP").magnitude().minor, max);
  EXPECT_FALSE(Money(max, "GBP").format("en").isEmpty());
  // All nineteen digits must survive. Passing the amount through a double, with its 53 bits of
  // precision, would change the last ones.
  EXPECT_EQ(Money(max, "GBP").format("en"), "£92,233,720,368,547,758.07");
}

}  // namespace
