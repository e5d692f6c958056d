/*
 * Checks the lenient JsonRead getters, the double-to-qint64 conversions of CheckedInteger, and how
 * OrderedJson is parsed, printed and converted to and from Qt's JSON. Most tests walk a table of
 * rows, and SCOPED_TRACE puts the row into a failure's message. The JsonRead rows turn each answer
 * into a QVariant, so getters of different types share one table.
 */
#include "support/qt_printers.h"

#include "core/shared/utils/checked_integer.h"
#include "core/shared/utils/json_read.h"
#include "support/numbers_without_integer.h"
#include "core/shared/utils/ordered_json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Gives an empty object when the text does not parse or is not a map, so a typo in a row's JSON
// reads like a missing key.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// An empty optional becomes an invalid QVariant, which keeps "no answer" apart from a real false.
QVariant fromOpt(const auto& o) { return o ? QVariant::fromValue(*o) : QVariant(); }

struct ReadCase {
  const char* name;
  const char* json;
  std::function<QVariant(const QJsonObject&)> read;
  QVariant expected;
};

TEST(JsonRead, ReadsLeniently) {
  using namespace JsonRead;
  // Makes a reader for one key. It captures the pointer, not the characters, so the key must
  // outlive the table, as a literal does.
  const auto str = [](const char* key) { return [key](const QJsonObject& o) { return QVariant(string(o, QString::fromLatin1(key), "dflt")); }; };
  // No row holds a 7, so that answer means the value was missing or refused.
  const auto integer7 = [](const QJsonObject& o) { return QVariant(integer(o, u"n", 7)); };
  const auto boolOpt = [](const QJsonObject& o) { return fromOpt(optBoolean(field(o, u"b"))); };
  const auto listSize = [](const QJsonObject& o) { return QVariant(list(o, u"l").size()); };

  // The rules can combine: {"L":{"items":[1,2,3,4]}} asked for as l is found under its Pascal key,
  // then unwrapped from items, and gives 4. The name rows is not unwrapped and gives 0.
  const std::vector<ReadCase> cases = {
      {"camel key", R"({"userName":"a"})", str("userName"), "a"},
      {"Pascal key when camel is missing", R"({"UserName":"b"})", str("userName"), "b"},
      {"camel wins over Pascal", R"({"UserName":"b","userName":"a"})", str("userName"), "a"},
      {"missing key gives the default", R"({})", str("userName"), "dflt"},
      {"null gives the default", R"({"userName":null})", str("userName"), "dflt"},
      {"a map is not text", R"({"userName":{}})", str("userName"), "dflt"},
      {"whole number as text", R"({"userName":5})", str("userName"), "5"},
      {"fraction as text", R"({"userName":2.5})", str("userName"), "2.5"},
      {"boolean as text", R"({"userName":false})", str("userName"), "false"},
      {"integer", R"({"n":42})", integer7, qint64(42)},
      {"integer from text", R"({"n":" 42 "})", integer7, qint64(42)},
      {"integer Pascal", R"({"N":"-3"})", integer7, qint64(-3)},
      {"integer from junk text", R"({"n":"forty"})", integer7, qint64(7)},
      {"integer out of range", R"({"n":1e300})", integer7, qint64(7)},
      {"integer from a boolean", R"({"n":true})", integer7, qint64(7)},
      {"boolean", R"({"b":true})", boolOpt, true},
      {"boolean text any case", R"({"b":"TRUE"})", boolOpt, true},
      {"boolean text false", R"({"b":"false"})", boolOpt, false},
      {"boolean from 1 and 0 text", R"({"b":"0"})", boolOpt, false},
      {"boolean from a number", R"({"b":2})", boolOpt, true},
      {"boolean from other text", R"({"b":"yes"})", boolOpt, QVariant()},
      {"bare list", R"({"l":[1,2,3]})", listSize, qsizetype(3)},
      {"list wrapped in value", R"({"l":{"value":[1,2]}})", listSize, qsizetype(2)},
      {"list wrapped in Data", R"({"l":{"Data":[1]}})", listSize, qsizetype(1)},
      {"list wrapped in items", R"({"L":{"items":[1,2,3,4]}})", listSize, qsizetype(4)},
      {"map without a list", R"({"l":{"rows":[1]}})", listSize, qsizetype(0)},
      {"text is no list", R"({"l":"[1]"})", listSize, qsizetype(0)},
      {"number from text", R"({"x":"3.5"})", [](const QJsonObject& o) { return QVariant(number(o, u"x", -1)); }, 3.5},
      {"number from junk", R"({"x":"nan"})", [](const QJsonObject& o) { return QVariant(number(o, u"x", -1)); }, -1.0},
      {"has ignores null", R"({"x":null})", [](const QJsonObject& o) { return QVariant(has(o, u"x")); }, false},
      {"object of a list is empty", R"({"x":[1]})", [](const QJsonObject& o) { return QVariant(object(o, u"x").isEmpty()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(obj(c.json)), c.expected);
  }
  // A list at the top and text that does not parse both give an empty object, so the result alone
  // does not tell them from {}.
  EXPECT_TRUE(parseObject("[1,2]").isEmpty());
  EXPECT_TRUE(parseObject("not json").isEmpty());
  EXPECT_EQ(parseObject(R"({"a":1})").value("a").toInt(), 1);
}

TEST(CheckedInteger, RefusesEveryDoubleOutsideTheRangeAndKeepsItsEdges) {
  for (const auto& n : numbersWithoutInteger()) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(CheckedInteger::truncated(n.value), std::nullopt);
    EXPECT_EQ(CheckedInteger::exact(n.value), std::nullopt);
    EXPECT_EQ(CheckedInteger::truncated(QJsonValue(n.value)), std::nullopt);
  }
  // The edges differ as doubles: -2^63 is one exactly, but 2^63-1 rounds up to 2^63, which is out
  // of range. Comparing with <= double(max) would let 2^63 through.
  constexpr qint64 min = std::numeric_limits<qint64>::min();
  constexpr qint64 max = std::numeric_limits<qint64>::max();
  struct Case {
    const char* name;
    double value;
    std::optional<qint64> truncated, exact;
  };
  // Doubles lie 1024 apart just below 2^63 and 2048 apart just below -2^63, so these are the
  // nearest neighbours: 2^63-1024 still fits, -2^63-2048 does not. A fraction parts the two
  // conversions: 2.75 truncates to 2, while exact gives nothing.
  const std::vector<Case> cases = {
      {"-2^63 is the least qint64", -9223372036854775808.0, min, min},
      {"the double below -2^63", -9223372036854777856.0, std::nullopt, std::nullopt},
      {"the double below 2^63", 9223372036854774784.0, 9223372036854774784LL, 9223372036854774784LL},
      {"a fraction", 2.75, 2, std::nullopt},
      {"a negative fraction truncates toward zero", -2.75, -2, std::nullopt},
      {"negative zero", -0.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckedInteger::truncated(c.value), c.truncated);
    EXPECT_EQ(CheckedInteger::exact(c.value), c.exact);
  }
  // A JSON integer kept as one, whose double would be 2^63.
  EXPECT_EQ(CheckedInteger::exact(QJsonValue(max)), max);
  // The same integer read from text. It sits in a list because QJsonDocument takes an object or an
  // array at the top.
  EXPECT_EQ(CheckedInteger::exact(QJsonDocument::fromJson("[9223372036854775807]").array().at(0)), max);
  // Text is not converted here, unlike in JsonRead::integer, which reads " 42 " as 42; null gives
  // nothing either.
  EXPECT_EQ(CheckedInteger::truncated(QJsonValue("5")), std::nullopt);
  EXPECT_EQ(CheckedInteger::truncated(QJsonValue()), std::nullopt);
}

TEST(OrderedJson, KeepsKeyOrderAndNumberSpelling) {
  // Neither level is in alphabetical order, so a map that sorts its keys would show, and so would
  // 30.0 printed as 30.
  const QByteArray text = R"({"zeta":1,"alpha":{"y":30.0,"b":[0.5,"x"]},"mid":null})";
  const auto parsed = OrderedJsonIo::parse(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(OrderedJsonIo::toBytes(*parsed), text);

  OrderedJson built = OrderedJson::object();
  built["timeout"] = 30.0;
  built["count"] = 30;
  built["name"] = "z";
  EXPECT_EQ(OrderedJsonIo::toBytes(built), R"({"timeout":30.0,"count":30,"name":"z"})");
}

TEST(OrderedJson, ReadsTopLevelScalarsAndRejectsJunk) {
  struct Case {
    QByteArray text;
    bool parses;
    QString asText;
  };
  // A string comes back without its quotes, the other scalars as their JSON text. For rows that do
  // not parse, asText is not compared.
  const std::vector<Case> cases = {
      {"42", true, "42"},      {"\"héllo\"", true, "héllo"}, {"true", true, "true"}, {"null", true, "null"},
      {"30.0", true, "30.0"},  {"", false, {}},              {"{\"a\":", false, {}}, {"tru", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.constData());
    const auto parsed = OrderedJsonIo::parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.parses);
    if (parsed) {
      EXPECT_EQ(OrderedJsonIo::toQString(*parsed), c.asText);
    }
  }
}

TEST(OrderedJson, ConvertsToAndFromQtJson) {
  const QJsonObject q{{"n", 3}, {"f", 2.5}, {"s", "ü"}, {"l", QJsonArray{true, QJsonValue()}}};
  const OrderedJson o = OrderedJsonIo::fromQJson(q);
  EXPECT_TRUE(o["n"].is_number_integer());
  EXPECT_EQ(OrderedJsonIo::toQJson(o), QJsonValue(q));
  // Beyond qint64 becomes a double rather than wrapping negative.
  const auto big = OrderedJsonIo::toQJson(OrderedJson(std::uint64_t(18446744073709551615ull)));
  // 2^64-1 becomes about 1.84e19 as a double; wrapped into a qint64 it would be -1.
  EXPECT_GT(big.toDouble(), 1.8e19);
}

}  // namespace
