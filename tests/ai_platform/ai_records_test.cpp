// The records of the AI clients read from what the backend sends: which key
// case wins, the defaults, the lenient whole-number and time readers, and
// the few values the client works out itself.

#include "core/services/ai_platform/ai_json_read.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/ai_platform_models.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "core/shared/services/api/api_exceptions.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>
#include <optional>
#include <vector>

namespace {

// Text that does not parse, or is not an object, gives an empty object here. A typing mistake in a
// test's JSON would therefore show up as default values and not as a parse error.
QJsonObject parsed(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Local time of the process as `zone` for the life of the guard.
class ScopedZone {
public:
  // Tells an unset variable from an empty one, so that the destructor can put back exactly what
  // was there.
  explicit ScopedZone(const char* zone) {
    if (qEnvironmentVariableIsSet("TZ")) m_previous = qgetenv("TZ");
    qputenv("TZ", zone);
    // The C library keeps the zone it has read; without this call the new value might not be used.
    tzset();
  }
  ~ScopedZone() {
    if (m_previous) qputenv("TZ", *m_previous);
    else qunsetenv("TZ");
    // Needed again after restoring, or later tests would keep running in the guard's zone.
    tzset();
  }

private:
  // Empty when the variable was not set before, in which case it is removed and not set to an
  // empty text.
  std::optional<QByteArray> m_previous;
};

}  // namespace

// The value is taken as text and must be a whole number from end to end. So 2.5 gives 0 and is not
// cut to 2, and " 5" fails for its space, while "+4" and "-3" pass. The second key is tried when
// the first is missing or null, as in the row with b at 4, but a first key with a value wins.
TEST(AiRecords, WholeNumbersComeFromTheTextForm) {
  struct Case {
    const char* json;
    qint64 expected;
  };
  // A JSON 2.0 reaches the reader as the number 2 (the parser keeps no
  // trailing zero), so it reads 2, not 0.
  const std::vector<Case> cases = {
      {R"({"a": "5"})", 5},     {R"({"a": 7})", 7},        {R"({"a": 2.5})", 0},   {R"({"a": "2.5"})", 0},
      {R"({"a": true})", 0},    {R"({"a": "-3"})", -3},    {R"({"a": 2.0})", 2},   {R"({"a": "seven"})", 0},
      {R"({"a": " 5"})", 0},    {R"({})", 0},              {R"({"a": [1]})", 0},   {R"({"a": null, "b": 4})", 4},
      {R"({"b": "9"})", 9},     {R"({"a": 1, "b": 2})", 1}, {R"({"a": "+4"})", 4}, {R"({"a": "-"})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(AiJsonRead::wholeNumber(parsed(c.json), u"a", u"b"), c.expected);
  }
}

// Every accepted time comes back in UTC, and one without a zone is read as local time. The
// half-hour zone makes the shift easy to see: 10:00 in Tehran is 06:30 UTC, and the start of 15
// January there is 20:30 UTC the day before.
TEST(AiRecords, TimesWithAndWithoutAZone) {
  const ScopedZone tehran("Asia/Tehran");  // UTC+03:30 all year
  struct Case {
    QJsonValue value;
    std::optional<QString> utc;
  };
  // A bare number is refused even though it could be a count of seconds. In the row with .250 the
  // fraction is missing from the expected text only because the output format below has no
  // milliseconds.
  const std::vector<Case> cases = {
      {QStringLiteral("2024-01-15T10:00:00Z"), QStringLiteral("2024-01-15T10:00:00Z")},
      {QStringLiteral("2024-01-15T10:00:00+01:00"), QStringLiteral("2024-01-15T09:00:00Z")},
      {QStringLiteral("2024-01-15T10:00:00"), QStringLiteral("2024-01-15T06:30:00Z")},  // local time
      {QStringLiteral("2024-01-15T10:00:00.250"), QStringLiteral("2024-01-15T06:30:00Z")},
      {QStringLiteral("2024-01-15"), QStringLiteral("2024-01-14T20:30:00Z")},  // local midnight
      {QStringLiteral("  "), std::nullopt},
      {QStringLiteral("yesterday"), std::nullopt},
      {QJsonValue(1700000000), std::nullopt},
      {QJsonValue(QJsonValue::Null), std::nullopt},
      {QJsonValue(QJsonValue::Undefined), std::nullopt},
  };
  for (const Case& c : cases) {
    // A document can hold only an array or an object, so the value is wrapped in an array to be
    // printed.
    SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
    const std::optional<QDateTime> t = AiJsonRead::time(c.value);
    // Has to stop the test: reading the time or the expected text below needs both to be there.
    ASSERT_EQ(t.has_value(), c.utc.has_value());
    if (!t) continue;
    // Two times can be the same moment in different zones, so the zone is checked apart from the
    // text.
    EXPECT_EQ(t->timeSpec(), Qt::UTC);
    EXPECT_EQ(t->toString(Qt::ISODate), *c.utc);
  }
}

// Each record has its own first choice of key case, seen only when both spellings are present with
// different values. Keys in just one spelling show that the other case is still accepted.
TEST(AiRecords, KeyCaseOrderPerRecord) {
  // Credits and packs try the Pascal form first, the catalogue the camel form.
  const AiCredits credits = AiCredits::fromJson(parsed(R"({"PlanKey": "pro", "planKey": "free", "monthlyTotal": 50,
      "MonthlyUsed": "10", "TokensPerCredit": 0})"));
  EXPECT_EQ(credits.planKey, "pro");
  EXPECT_EQ(credits.monthlyTotal, 50);
  // The count arrives as text and is read as a number.
  EXPECT_EQ(credits.monthlyUsed, 10);
  EXPECT_EQ(credits.tokensPerCredit, 100) << "below 1 reads as the default";
  // An empty object gives a usable record with the free plan and does not fail.
  EXPECT_EQ(AiCredits::fromJson({}).planKey, "free");

  const AiCreditPack pack =
      AiCreditPack::fromJson(parsed(R"({"Id": 42, "id": "x", "credits": 500, "GbpMinor": 499, "Highlighted": "true"})"));
  // The Pascal key wins over "x", and the number 42 is turned into text because ids are texts.
  EXPECT_EQ(pack.id, "42");
  EXPECT_EQ(pack.credits, 500);
  EXPECT_FALSE(pack.highlighted) << "only the JSON true";

  const AiProviderInfo info = AiProviderInfo::fromJson(parsed(R"({"id": "a", "Id": "b", "DisplayName": "Mistral",
      "RequiresApiKey": false, "SuggestedModels": ["m1", 2]})"));
  // The other way round from the pack above: here the camel key wins over "b".
  EXPECT_EQ(info.id, "a");
  EXPECT_EQ(info.displayName, "Mistral");
  EXPECT_EQ(info.kind, "openai");
  EXPECT_FALSE(info.requiresApiKey);
  // The number in the list is kept as the text "2" and not dropped.
  EXPECT_EQ(info.suggestedModels, QStringList({"m1", "2"}));
  EXPECT_TRUE(AiProviderInfo::fromJson({}).requiresApiKey);
  // A missing list is fine, but a text in its place is an error and not a list of one.
  EXPECT_THROW(AiProviderInfo::fromJson(parsed(R"({"suggestedModels": "m1"})")), ApiException);

  const ProviderHealthState health =
      ProviderHealthState::fromJson(parsed(R"({"Provider": "openai", "ConsecutiveFailures": "3",
      "openUntil": "2024-01-15T10:00:00Z"})"));
  EXPECT_EQ(health.provider, "openai");
  EXPECT_TRUE(health.healthy) << "absent counts as healthy";
  EXPECT_EQ(health.consecutiveFailures, 3);
  ASSERT_TRUE(health.openUntil);
  EXPECT_EQ(health.openUntil->toString(Qt::ISODate), "2024-01-15T10:00:00Z");

  const AiByoUsage usage = AiByoUsage::fromJson(parsed(R"({"Providers": [{"Provider": "OpenAI", "TotalTokens": 12,
      "totalTokens": 99}, 5], "providers": []})"));
  // The filled Pascal list is taken over the empty camel one, and the 5 in it is skipped because
  // it is not an object.
  ASSERT_EQ(usage.items.size(), 1);
  EXPECT_EQ(usage.items[0].totalTokens, 12);
  ASSERT_TRUE(usage.forProvider("OpenAI"));
  // The name is stored in lower case, and the lookup on the line above still finds it by "OpenAI".
  EXPECT_EQ(usage.forProvider("OpenAI")->provider, "openai");
  EXPECT_FALSE(usage.forProvider("claude"));
}

TEST(AiRecords, BooleansTakenOnlyAsJsonTrue) {
  // The text "true" is not the JSON true for these fields.
  const QJsonObject asText = parsed(R"({"hasApiKey": "true", "managed": "true", "keepModelLoaded": "true",
      "useDeviceControl": "true", "online": "true", "healthy": "true"})");
  // One object serves all four records; each reads the keys it knows.
  const AiProviderConfig config = AiProviderConfig::fromJson(asText);
  EXPECT_FALSE(config.hasApiKey);
  EXPECT_FALSE(config.managed);
  EXPECT_FALSE(config.keepModelLoaded);
  EXPECT_FALSE(config.useDeviceControl) << "present and not the JSON true";
  EXPECT_FALSE(SharedProvider::fromJson(asText).online);
  // Absent means healthy, but a value that is present and not the JSON true means unhealthy.
  EXPECT_FALSE(ProviderHealthState::fromJson(asText).healthy);
  EXPECT_FALSE(AiChainHop::fromJson(asText).hasApiKey);

  const AiProviderConfig defaults = AiProviderConfig::fromJson({});
  EXPECT_EQ(defaults.provider, "halvix");
  // With the key missing the switch is on, so the false above comes from the text value and not
  // from the default.
  EXPECT_TRUE(defaults.useDeviceControl);

  // The selection's switch is the one that also takes a text.
  struct Case {
    const char* json;
    bool control;
  };
  // The text is compared without regard to case, and "yes" is not accepted. The value inside
  // "active" counts only when the outer one is missing: the fourth row reads it, the last one does
  // not.
  for (const Case& c : std::vector<Case>{{R"({"useDeviceControl": "TRUE"})", true},
                                         {R"({"useDeviceControl": "yes"})", false},
                                         {R"({})", true},
                                         {R"({"active": {"UseDeviceControl": false}})", false},
                                         {R"({"useDeviceControl": true, "active": {"useDeviceControl": false}})", true}}) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(AiPlatformSelection::fromJson(parsed(c.json)).useDeviceControl, c.control);
  }
}

// The record knows only that a key is stored, not the key itself. When written back it sends a
// marker in the key's place, so the fact that one is stored is not lost.
TEST(AiRecords, ChainHopWritesTheStoredKeyMarker) {
  const AiChainHop stored = AiChainHop::fromJson(parsed(R"({"provider": "openai", "model": "gpt", "hasApiKey": true})"));
  const QJsonObject out = stored.toJson();
  EXPECT_EQ(out.value("apiKey").toString(), "__set__");
  EXPECT_EQ(out.value("model").toString(), "gpt");
  EXPECT_FALSE(out.contains("baseUrl")) << "unset texts are left out";
  // A false switch is still written, unlike an unset text.
  EXPECT_EQ(out.value("keepModelLoaded"), QJsonValue(false));

  AiChainHop fresh;
  fresh.provider = "claude";
  // With no stored key there is no apiKey entry at all, neither the marker nor an empty text.
  EXPECT_FALSE(fresh.toJson().contains("apiKey"));
}

TEST(AiRecords, PricesAndCounts) {
  // Pastes the price list into a small plan object, so that a row needs to hold only the part that
  // differs.
  const auto tier = [](const char* prices) {
    return AiPlanTier::fromJson(parsed((QByteArray(R"({"key": "pro", "prices": )") + prices + "}").constData()));
  };
  struct Case {
    const char* prices;
    std::optional<QString> currency;
    qint64 monthly;
    bool free;
  };
  // Asked without a currency, the plan answers with pounds even when dollars come first, so the
  // first row gives 799 and not 999. With only euros listed, the euro price is used. An entry
  // without a currency counts as pounds, codes come out in capitals, and an entry that is not an
  // object is skipped.
  const std::vector<Case> cases = {
      {R"([{"currencyISO": "USD", "monthlyMinor": 999}, {"CurrencyISO": "GBP", "monthlyMinor": 799}])", "GBP", 799, false},
      {R"([{"currencyIso": "eur", "MonthlyMinor": 899}])", "EUR", 899, false},
      {R"([{"monthlyMinor": 0}])", "GBP", 0, true},
      {R"([])", std::nullopt, 0, true},
      {R"([3, {"currencyISO": "gbp", "monthlyMinor": 1}])", "GBP", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prices);
    const AiPlanTier t = tier(c.prices);
    const auto price = t.priceFor();
    ASSERT_EQ(price.has_value(), c.currency.has_value());
    // The fifth kind of row, an empty list, has no price to look into; it still gives an amount of
    // 0 and counts as free.
    if (price) {
      EXPECT_EQ(price->currency, *c.currency);
    }
    EXPECT_EQ(t.monthlyMinor(), c.monthly);
    EXPECT_EQ(t.isFree(), c.free);
  }
  // The limit sits in a nested object, in Pascal case and as text, and is still found.
  EXPECT_EQ(AiPlanTier::fromJson(parsed(R"({"Limits": {"AiMonthlyCredits": "300"}})")).aiMonthlyCredits, 300);
  // A limits value that is not an object does no harm, and the audience falls back to its default.
  EXPECT_EQ(AiPlanTier::fromJson(parsed(R"({"limits": 5})")).audience, "personal");

  struct Label {
    qint64 minor;
    const char* text;
  };
  // Amounts are in pence: 5 gives £0.05 and 123456 gives £1,234.56. The minus sign stands before
  // the pound sign.
  for (const Label& l : std::vector<Label>{{499, "£4.99"}, {1000, "£10.00"}, {5, "£0.05"}, {0, "£0.00"}, {123456, "£1,234.56"}, {-250, "-£2.50"}}) {
    AiCreditPack pack;
    pack.gbpMinor = l.minor;
    EXPECT_EQ(pack.gbpLabel(), QString::fromUtf8(l.text));
  }
  AiCreditPack pack;
  pack.gbpMinor = 1;
  pack.usdMinor = 2;
  pack.eurMinor = 3;
  // The currency code is matched without regard to case; one the pack has no price for gets the
  // pound price.
  EXPECT_EQ(pack.priceMinorFor("usd"), 2);
  EXPECT_EQ(pack.priceMinorFor("Eur"), 3);
  EXPECT_EQ(pack.priceMinorFor("JPY"), 1);

  // The short form starts at 10000; 9999 is still written out, with the separator of the language,
  // a comma in English and a point in German.
  EXPECT_EQ(formatCreditsCompact("en", 9999), "9,999");
  EXPECT_EQ(formatCreditsCompact("en", 10000), "10K");
  EXPECT_EQ(formatCreditsCompact("de", 9999), "9.999");
  EXPECT_EQ(formatUsageCount("en", 1234567), "1,234,567");
}

// Charged credits are read more strictly than other counts: 2.7 is cut to 2, but the text "3"
// gives 0. The outcome has to be "Success" with its capital; "success" is not ok.
TEST(AiRecords, ChatResultAndUsageWindows) {
  struct Case {
    const char* json;
    qint64 credits;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{R"({"outcome": "Success", "creditsCharged": 2.7})", 2, true},
                                         {R"({"outcome": "success", "creditsCharged": "3"})", 0, false},
                                         {R"({"outcome": 5})", 0, false}}) {
    SCOPED_TRACE(c.json);
    const AiPlatformChatResult r = AiPlatformChatResult::fromJson(parsed(c.json));
    EXPECT_EQ(r.creditsCharged, c.credits);
    EXPECT_EQ(r.ok(), c.ok);
  }
  const AiPlatformChatResult numbers = AiPlatformChatResult::fromJson(parsed(R"({"outcome": 5, "error": {"code": 1}})"));
  // Values that are not text are kept in text form: the number as "5", the error object as compact
  // JSON.
  EXPECT_EQ(numbers.outcome, "5");
  EXPECT_EQ(numbers.error.value_or(""), R"({"code":1})");

  // The moment of reading is passed in, because the seconds remaining are counted from it and the
  // test must not depend on the real time.
  const QDateTime read = QDateTime::fromString("2024-01-15T10:00:00Z", Qt::ISODate);
  const AiUsageWindows windows = AiUsageWindows::fromJson(
      parsed(R"({"Windows": [{"window": "5h", "secondsRemaining": 3600, "startUtc": "", "sinceUtc": "2024-01-15T05:00:00Z"},
      "x"], "balance": {"TotalAvailable": "12"}})"),
      read);
  // The "x" in the list is not an object and is left out.
  ASSERT_EQ(windows.windows.size(), 1);
  const AiUsageWindow& w = windows.windows[0];
  ASSERT_TRUE(w.startUtc);
  // The empty startUtc counts as missing, so the start comes from sinceUtc.
  EXPECT_EQ(w.startUtc->toString(Qt::ISODate), "2024-01-15T05:00:00Z");
  // Of 3600 seconds, 600 have passed since the reading, which leaves 3000. After 7200 the result
  // stops at 0 and does not go negative.
  EXPECT_EQ(w.timeRemainingSeconds(read.addSecs(600)), 3000);
  EXPECT_EQ(w.timeRemainingSeconds(read.addSecs(7200)), 0);
  EXPECT_EQ(windows.balance.totalAvailable, 12);
  EXPECT_EQ(AiUsageWindows::fromJson(parsed(R"({"balance": 3})"), read).balance.totalAvailable, 0);

  const QList<AiNodePresence> nodes =
      AiNodePresence::listFrom(QJsonArray{QJsonObject{{"name", "desk"}}, 4, QJsonObject{{"state", "online"}}});
  // The 4 is skipped, and the two nodes keep their order.
  ASSERT_EQ(nodes.size(), 2);
  EXPECT_EQ(nodes[0].kind, "local");
  // A node that sends no state is taken as offline, so it is not shown as reachable by mistake.
  EXPECT_EQ(nodes[0].state, "offline");
  EXPECT_EQ(nodes[1].state, "online");
  // An object where a list is expected gives no nodes and no error.
  EXPECT_TRUE(AiNodePresence::listFrom(QJsonObject{}).isEmpty());
}
