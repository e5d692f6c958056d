// How the AI platform clients read their records: hosts Pascal first, MCP
// servers camel only, the token counters with their older keys, the
// subscription cache form, labels of blocked users, personas and payment
// methods, and wallet balances in either case.

#include "support/run_task.h"
#include "support/test_world.h"

#include "core/i18n/locale_controller.h"
#include "core/services/ai_platform/ai_host_models.h"
#include "core/services/ai_platform/user_mcp_servers_api.h"
#include "core/services/ai_platform/moderation_api.h"
#include "core/services/ai_platform/persona_api.h"
#include "features/billing/services/billing_service.h"
#include "features/billing/services/products_service.h"
#include "features/billing/services/subscription_token_service.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <vector>

namespace {

// Hands JSON built in place to the static readers of the client records and compares the fields,
// labels and rewritten JSON that come out. Several rules are held in local tables that a loop
// walks, with SCOPED_TRACE naming the failing row. Bad input has three outcomes, and callers
// depend on which one applies: a default or empty value, a skipped list element, or an
// ApiException for the whole record. No backend reply is set up here; the locale is the one piece
// of shared state that a test changes.
class AiClientRecordsTest : public TestWorld {};

TEST_F(AiClientRecordsTest, HostsReadThePascalKeyFirst) {
  const AiHost host = AiHost::fromJson(QJsonObject{
      {"DeviceId", "desk"},
      {"deviceId", "other"},
      {"name", "Desk PC"},
      {"Backends", QJsonArray{QJsonObject{{"Id", "whisper"}}, 7,
                              QJsonObject{{"id", "edge-tts"}, {"Kind", "voice"}, {"Models", QJsonArray{"jenny", 3}}},
                              QJsonObject{{"id", "vllm"}, {"caps", QJsonObject{{"Stt", true}, {"tts", "true"}}}},
                              QJsonObject{{"id", "ollama"}, {"caps", "stt"}}}},
      {"LoadedModels", QJsonArray{"qwen:7b", "llama3"}}});
  EXPECT_EQ(host.deviceId, "desk");
  EXPECT_EQ(host.name, "Desk PC");
  EXPECT_TRUE(host.online) << "no Online key counts as online";
  ASSERT_EQ(host.backends.size(), 4) << "an element that is not an object is skipped";
  EXPECT_EQ(host.backends[0].kind, "engine");
  EXPECT_EQ(host.backends[1].kind, "voice");
  EXPECT_EQ(host.backends[1].models, QStringList({"jenny", "3"}));
  struct Engine {
    int index;
    bool stt;
    bool tts;
  };
  // The bare 7 was dropped, so the indexes count whisper, edge-tts, vllm and ollama. whisper has
  // neither caps nor kind and still answers isStt. For vllm the JSON true under Stt counts and the
  // text "true" under tts does not. ollama has a text where the caps object belongs, which gives
  // neither and raises nothing.
  for (const Engine& e : std::vector<Engine>{{0, true, false}, {1, false, true}, {2, true, false}, {3, false, false}}) {
    SCOPED_TRACE(host.backends[e.index].id.toStdString());
    EXPECT_EQ(host.backends[e.index].isStt(), e.stt);
    EXPECT_EQ(host.backends[e.index].isTts(), e.tts);
  }
  EXPECT_FALSE(AiHost::fromJson(QJsonObject{{"Online", "true"}}).online) << "only the JSON true";
  EXPECT_FALSE(AiHost::fromJson(QJsonObject{{"online", false}}).online);
  // A text under a list key fails the whole host, in either spelling, so a malformed answer is not
  // mistaken for a host without backends or models.
  for (const char* key : {"Backends", "loadedModels"}) {
    SCOPED_TRACE(key);
    EXPECT_THROW(AiHost::fromJson(QJsonObject{{key, "qwen"}}), ApiException);
  }
  EXPECT_THROW(AiHost::fromJson(QJsonObject{{"backends", QJsonArray{QJsonObject{{"models", 1}}}}}), ApiException);
}

// The tag after the colon is compared when both names have one, so "qwen:7b" matches "qwen" in
// both directions but not "qwen:14b". The part before the colon must be equal and not just a
// prefix, or "qwen" would match "qwen2.5".
TEST_F(AiClientRecordsTest, AModelCountsAsLoadedWithOrWithoutItsTag) {
  struct Case {
    QStringList loaded;
    const char* model;
    bool isLoaded;
  };
  for (const Case& c : std::vector<Case>{{{"qwen:7b"}, "qwen", true},
                                         {{"qwen"}, "qwen:7b", true},
                                         {{"qwen2.5"}, "qwen", false},
                                         {{"qwen"}, "qwen2.5", false},
                                         {{"qwen:7b"}, "qwen:14b", false},
                                         {{"llama3", "qwen:7b"}, "qwen:7b", true},
                                         {{}, "qwen", false}}) {
    SCOPED_TRACE(c.model);
    AiHost host;
    host.loadedModels = c.loaded;
    EXPECT_EQ(host.isModelLoaded(QString::fromLatin1(c.model)), c.isLoaded);
  }
}

TEST_F(AiClientRecordsTest, VoiceProfileAndHubTokens) {
  const VoiceProfile empty = VoiceProfile::fromJson({});
  EXPECT_EQ(empty.sttProvider, "managed");
  EXPECT_EQ(empty.ttsProvider, "managed");
  EXPECT_EQ(empty.language, "auto");
  EXPECT_TRUE(empty.voice.isEmpty());
  EXPECT_FALSE(empty.usesBridge());
  EXPECT_TRUE(VoiceProfile::fromJson(QJsonObject{{"ttsProvider", "host"}}).usesBridge());
  EXPECT_TRUE(VoiceProfile::fromJson(QJsonObject{{"sttProvider", "host"}}).usesBridge());

  // An empty expiry leaves the optional without a value, so callers must test it before use.
  // SubscriptionTokenCreateResponse, further down, answers an unreadable expiry with the epoch
  // instead.
  EXPECT_FALSE(HubDeviceTokenInfo::fromJson(QJsonObject{{"expiresAt", ""}}).expiresAt);
  const HubDeviceTokenInfo token =
      HubDeviceTokenInfo::fromJson(QJsonObject{{"SessionId", "s1"}, {"ExpiresAt", "2027-01-02T03:04:05Z"}});
  EXPECT_EQ(token.sessionId, "s1");
  ASSERT_TRUE(token.expiresAt);
  EXPECT_EQ(*token.expiresAt, QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC));
  const HfTokenInfo hf = HfTokenInfo::fromJson(QJsonObject{{"hasUserToken", "true"}});
  EXPECT_FALSE(hf.hasUserToken);
  EXPECT_EQ(hf.source, "none");
}

TEST_F(AiClientRecordsTest, McpServersReadCamelKeysOnly) {
  // Pascal spellings are ignored, not refused, so this record reads like an empty one: 9 under
  // TimeoutSeconds leaves the default of 30. authHeaderName then has no value at all, which is not
  // the same as an empty text.
  const UserMcpServer bare = UserMcpServer::fromMap(QJsonObject{{"Id", "x"}, {"Name", "y"}, {"TimeoutSeconds", 9}});
  EXPECT_TRUE(bare.id.isEmpty());
  EXPECT_TRUE(bare.name.isEmpty());
  EXPECT_EQ(bare.timeoutSeconds, 30);
  EXPECT_EQ(bare.maxCallsPerHour, 100);
  EXPECT_EQ(bare.approvalPolicy, McpApproval::always);
  EXPECT_EQ(bare.authKind, McpAuthKind::none);
  EXPECT_FALSE(bare.authHeaderName);

  // The values test different kinds of leniency: the two enum texts are matched without regard to
  // case, "45" is read as a number, "many" falls back to the default of 100, and the text "true"
  // does not make a server trusted.
  const UserMcpServer s = UserMcpServer::fromMap(QJsonObject{{"id", "m1"},
                                                             {"authKind", "Bearer"},
                                                             {"approvalPolicy", "WRITES"},
                                                             {"timeoutSeconds", "45"},
                                                             {"maxCallsPerHour", "many"},
                                                             {"trusted", "true"},
                                                             {"hasSecret", true},
                                                             {"lastCheckedUtc", "2026-12-01T10:00:00Z"},
                                                             {"allowedTools", QJsonArray{"search"}}});
  EXPECT_EQ(s.authKind, McpAuthKind::bearer);
  EXPECT_EQ(s.approvalPolicy, McpApproval::writes);
  EXPECT_EQ(s.timeoutSeconds, 45);
  EXPECT_EQ(s.maxCallsPerHour, 100);
  EXPECT_FALSE(s.trusted);
  EXPECT_TRUE(s.hasSecret);
  EXPECT_TRUE(s.lastCheckedUtc);
  EXPECT_EQ(s.allowedTools, QStringList({"search"}));
  EXPECT_EQ(UserMcpServer::fromMap(QJsonObject{{"authKind", "basic"}}).authKind, McpAuthKind::none);
  EXPECT_THROW(UserMcpServer::fromMap(QJsonObject{{"discoveredTools", "search"}}), ApiException);
}

// Pins the order in which the label is decided. enabled comes first, so a disabled server reads
// "Disabled" even after a good check. Then comes lastCheckOk, where a missing value or the text
// "true" counts as not checked. A failed check shows its own error text, or a general message when
// that text is empty.
TEST_F(AiClientRecordsTest, AServerCardNamesItsStatusInEnglishAndPersian) {
  struct Case {
    QJsonObject json;
    const char* en;
    const char* fa;
  };
  // "TLS handshake failed" is expected unchanged in both languages because it comes from the
  // record. The Persian row with tools has its own separator and Persian digits, so the count has
  // to be formatted for the language.
  const std::vector<Case> cases{
      {{{"enabled", false}, {"lastCheckOk", true}}, "Disabled", "غیرفعال"},
      {{{"enabled", true}, {"lastCheckOk", true}}, "Connected", "متصل"},
      {{{"enabled", true}, {"lastCheckOk", true}, {"discoveredTools", QJsonArray{"a", "b", "c"}}},
       "Connected · 3 tools", "متصل • ۳ ابزار"},
      {{{"enabled", true}}, "Not checked yet", "هنوز بررسی نشده"},
      {{{"enabled", true}, {"lastCheckOk", "true"}}, "Not checked yet", "هنوز بررسی نشده"},
      {{{"enabled", true}, {"lastCheckOk", false}, {"lastCheckError", "TLS handshake failed"}},
       "TLS handshake failed", "TLS handshake failed"},
      {{{"enabled", true}, {"lastCheckOk", false}, {"lastCheckError", ""}}, "Could not connect", "اتصال ممکن نشد"},
  };
  // setLocale is a task and has to finish before the strings are fetched below; otherwise the
  // labels could still come in the previous language.
  for (const char* language : {"en", "fa"}) {
    runTask(LocaleController::instance().setLocale(AppLocale(language)));
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(QJsonDocument(c.json).toJson().toStdString() + language);
      const QString want = QString::fromUtf8(QLatin1String(language) == QLatin1String("en") ? c.en : c.fa);
      const QString got = UserMcpServer::fromMap(c.json).localizedStatusLabel(t);
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(AiClientRecordsTest, TheNineteenTokenCounters) {
  // One row per counter, with exactly one of the two member pointers set. The pointer also tells
  // the rule: the three plain counters read 0 when missing, and the sixteen optional ones stay
  // without a value, so a missing count differs from a count of 0.
  struct Counter {
    const char* key;
    qint64 UserEntitlementTokens::*whole;
    std::optional<qint64> UserEntitlementTokens::*optional;
  };
  using T = UserEntitlementTokens;
  const std::vector<Counter> counters{
      {"totalTokensGranted", &T::totalTokensGranted, nullptr},
      {"totalTokensUsed", &T::totalTokensUsed, nullptr},
      {"remainingTokens", &T::remainingTokens, nullptr},
      {"sentTokensIncluded", nullptr, &T::sentTokensIncluded},
      {"receivedTokensIncluded", nullptr, &T::receivedTokensIncluded},
      {"sentTokensUsed", nullptr, &T::sentTokensUsed},
      {"receivedTokensUsed", nullptr, &T::receivedTokensUsed},
      {"sentTokensRemaining", nullptr, &T::sentTokensRemaining},
      {"receivedTokensRemaining", nullptr, &T::receivedTokensRemaining},
      {"pureSentTokenCount", nullptr, &T::pureSentTokenCount},
      {"pureReceivedTokenCount", nullptr, &T::pureReceivedTokenCount},
      {"pureTotalTokenCount", nullptr, &T::pureTotalTokenCount},
      {"chatRoomPureSentTokensUsed", nullptr, &T::chatRoomPureSentTokensUsed},
      {"chatRoomPureReceivedTokensUsed", nullptr, &T::chatRoomPureReceivedTokensUsed},
      {"wholeSentTokensUsed", nullptr, &T::wholeSentTokensUsed},
      {"wholeReceivedTokensUsed", nullptr, &T::wholeReceivedTokensUsed},
      {"apiPromptTokenCount", nullptr, &T::apiPromptTokenCount},
      {"apiCompletionTokenCount", nullptr, &T::apiCompletionTokenCount},
      {"apiTotalTokenCount", nullptr, &T::apiTotalTokenCount},
  };
  ASSERT_EQ(counters.size(), 19u);
  // Brings both kinds to one optional type so the checks can be shared. whole must be tested
  // first, since reading through a null member pointer is undefined.
  const auto value = [](const T& t, const Counter& c) -> std::optional<qint64> {
    return c.whole ? std::optional<qint64>(t.*c.whole) : t.*c.optional;
  };
  const T none = T::fromMap({});
  for (const Counter& c : counters) {
    SCOPED_TRACE(c.key);
    const QString camel = QString::fromLatin1(c.key);
    QString pascal = camel;
    pascal[0] = pascal[0].toUpper();
    EXPECT_EQ(value(none, c), c.whole ? std::optional<qint64>(0) : std::nullopt);
    EXPECT_EQ(value(T::fromMap(QJsonObject{{camel, 12.9}}), c), 12) << "a number is truncated";
    EXPECT_EQ(value(T::fromMap(QJsonObject{{pascal, "1500"}}), c), 1500) << "a text that spells it";
    EXPECT_EQ(value(T::fromMap(QJsonObject{{camel, "lots"}}), c), c.whole ? std::optional<qint64>(0) : std::nullopt);
  }
  struct Older {
    const char* older;
    std::optional<qint64> T::*counter;
    const char* current;
  };
  // Older and current keys are both tried in mixed case. With 4 under the older key and 9 under
  // the current one the result is 9, whichever of them starts with a capital, so case does not
  // affect which key is preferred.
  for (const Older& o : std::vector<Older>{{"peurSentTokensUsed", &T::pureSentTokenCount, "pureSentTokenCount"},
                                           {"PeurReceivedTokensUsed", &T::pureReceivedTokenCount, "pureReceivedTokenCount"},
                                           {"chatRoomPeurSentTokensUsed", &T::chatRoomPureSentTokensUsed,
                                            "ChatRoomPureSentTokensUsed"},
                                           {"ChatRoomPeurReceivedTokensUsed", &T::chatRoomPureReceivedTokensUsed,
                                            "chatRoomPureReceivedTokensUsed"}}) {
    SCOPED_TRACE(o.older);
    EXPECT_EQ(T::fromMap(QJsonObject{{o.older, 4}}).*o.counter, 4);
    EXPECT_EQ(T::fromMap(QJsonObject{{o.older, 4}, {o.current, 9}}).*o.counter, 9) << "the current key wins";
  }
  EXPECT_FALSE(UserEntitlement::fromMap(QJsonObject{{"tokens", 5}}).tokens) << "only an object is read";
  EXPECT_TRUE(UserEntitlement::fromMap(QJsonObject{{"Tokens", QJsonObject{}}}).tokens);
}

TEST_F(AiClientRecordsTest, PlansAndTheSubscriptionCacheForm) {
  const ProductPlanDto plan = ProductPlanDto::fromMap(QJsonObject{{"CurrencyISO", "GBP"}, {"DurationMonths", 12}});
  EXPECT_EQ(plan.priceMinor, 0);
  EXPECT_EQ(plan.currencyISO, "GBP");
  EXPECT_EQ(plan.durationMonths, 12);
  EXPECT_FALSE(plan.tokensIncluded);
  // Plan numbers are strict, unlike the token counters: "12" as text, a fraction such as 9.5 and a
  // boolean raise instead of being converted, so a price is not silently rounded.
  for (const QJsonObject& bad : {QJsonObject{{"durationMonths", "12"}}, QJsonObject{{"priceMinor", 9.5}},
                                 QJsonObject{{"tokensIncluded", true}}})
    EXPECT_THROW(ProductPlanDto::fromMap(bad), ApiException);
  EXPECT_THROW(ProductWithPlansDto::fromMap(QJsonObject{{"product", "p1"}}), ApiException);

  // Two values change on reading: the number 7 becomes the text "7", and 41.7 is cut to 41. The
  // expected output further down is this object with just those two replaced, so any other
  // difference is a lost or altered field.
  const QJsonObject full{{"id", 7},         {"userId", "u1"},         {"productId", "p1"},
                         {"productName", "Pro"}, {"subscriptionType", "Subscription"}, {"startDate", "2026-01-01"},
                         {"endDate", "2027-01-01"}, {"tokensUsed", 41.7}, {"deviceId", "cam"},
                         {"isActive", true}};
  const Subscription s = Subscription::fromMap(full);
  EXPECT_EQ(s.id, "7");
  EXPECT_EQ(s.tokensUsed, 41);
  EXPECT_TRUE(s.isActive);
  QJsonObject written = full;
  written["id"] = "7";
  written["tokensUsed"] = 41;
  EXPECT_EQ(s.toJson(), written);
  // The text "41" is not converted here and tokensUsed is written as null, though the token
  // counters above would read it. The text "true" does not make the subscription active either.
  const QJsonObject empty = Subscription::fromMap(QJsonObject{{"tokensUsed", "41"}, {"isActive", "true"}}).toJson();
  EXPECT_EQ(empty.keys(), written.keys()) << "always the same ten keys";
  EXPECT_EQ(empty.keys().size(), 10);
  // These five are written as null when unknown, while productId and isActive have plain defaults,
  // an empty text and false. Whoever reads the cached form has to expect both.
  for (const char* key : {"id", "userId", "productName", "tokensUsed", "deviceId"}) {
    EXPECT_TRUE(empty.value(key).isNull()) << key;
  }
  EXPECT_EQ(empty.value("productId"), QJsonValue(""));
  EXPECT_EQ(empty.value("isActive"), QJsonValue(false));

  const SubscriptionTokenCreateResponse created = SubscriptionTokenCreateResponse::fromJson(
      QJsonObject{{"token", "st-1"}, {"scopes", QJsonArray{"camera", 2}}, {"expiresAt", "soon"}});
  EXPECT_EQ(created.rateLimitPerHour, 1000);
  EXPECT_EQ(created.scopes, QStringList({"camera", "2"}));
  EXPECT_EQ(created.expiresAt.toMSecsSinceEpoch(), 0) << "an unreadable expiry is the epoch";
  EXPECT_EQ(SubscriptionTokenCreateResponse::fromJson(QJsonObject{{"rateLimitPerHour", "250"}}).rateLimitPerHour, 250);
  const QJsonObject tokenJson = created.toJson();
  EXPECT_EQ(tokenJson.keys().size(), 9);
  EXPECT_FALSE(tokenJson.contains("token")) << "the secret is not part of the record";
  EXPECT_TRUE(tokenJson.value("lastUsedAt").isNull());
}

TEST_F(AiClientRecordsTest, LabelsOfBlockedUsersPersonasAndPaymentMethods) {
  struct Blocked {
    BlockedUser user;
    const char* label;
  };
  // The label is the trimmed name, or the trimmed address when the name is blank. With neither it
  // is empty: the id is not shown in their place, whether it has eight characters or nine.
  for (const Blocked& b : std::vector<Blocked>{{{"u-1", "  Sara  ", "s@example.com", ""}, "Sara"},
                                               {{"u-1", "  ", " s@example.com ", ""}, "s@example.com"},
                                               {{"12345678", "", "", ""}, ""},
                                               {{"123456789", "", "", ""}, ""}}) {
    SCOPED_TRACE(b.label);
    EXPECT_EQ(b.user.label(), QString::fromUtf8(b.label));
  }

  struct Persona {
    const char* name;
    QJsonValue isActive;
    bool active;
  };
  // Of the values tried, "No", a blank text, 0 and false switch a persona off. Whatever the reader
  // does not recognise leaves it on, as "maybe", an object and a missing key show, so an odd value
  // does not hide a persona.
  for (const Persona& p : std::vector<Persona>{{"yes", "yes", true},
                                               {"spaced one", " 1 ", true},
                                               {"No", "No", false},
                                               {"blank", "  ", false},
                                               {"zero", 0, false},
                                               {"two", 2, true},
                                               {"false", false, false},
                                               {"absent", QJsonValue(QJsonValue::Undefined), true},
                                               {"an object", QJsonObject{{"on", false}}, true},
                                               {"other text", "maybe", true}}) {
    SCOPED_TRACE(p.name);
    QJsonObject json{{"id", "p1"}};
    if (!p.isActive.isUndefined()) json.insert("IsActive", p.isActive);
    const auto item = PersonaItem::fromJson(json);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->isActive, p.active);
  }
  // The kind is trimmed, lowered and given a capital first letter, with the underscore kept: "
  // voice_HUB " becomes "Voice_hub". As there is no name, the id is displayed.
  const auto hub = PersonaItem::fromJson(QJsonObject{{"id", "p9"}, {"kind", " voice_HUB "}});
  ASSERT_TRUE(hub);
  EXPECT_EQ(hub->kindLabel(), "Voice_hub");
  EXPECT_EQ(hub->displayName(), "p9");
  EXPECT_EQ(PersonaItem::fromJson(QJsonObject{{"id", "p9"}})->kindLabel(), "Device");
  EXPECT_FALSE(PersonaItem::fromJson(QJsonObject{{"name", "No id"}})) << "a persona without an id is dropped";

  struct Method {
    const char* key;
    const char* label;
  };
  // Keys are looked up without regard to case, and one that is not known comes back as it was
  // given, so "Klarna" keeps its capital.
  for (const Method& m : std::vector<Method>{{"stripe", "Card"},
                                             {"STRIPE", "Card"},
                                             {"Pay_By_Bank", "Pay by Bank"},
                                             {"gocardless", "Direct Debit (SEPA/BACS)"},
                                             {"openbanking", "Open Banking"},
                                             {"starling", "Bank transfer"},
                                             {"ach", "ACH bank debit"},
                                             {"Klarna", "Klarna"}}) {
    SCOPED_TRACE(m.key);
    EXPECT_EQ(PaymentOptions::labelFor(QString::fromLatin1(m.key)), QString::fromLatin1(m.label));
  }
}

TEST_F(AiClientRecordsTest, WalletRecordsInEitherCase) {
  struct Balance {
    QJsonObject json;
    const char* currency;
    qint64 amount;
  };
  // The Pascal key wins by being present, not by being readable: AmountMinor "a lot" yields 0, and
  // the 5 under amountMinor is not tried. Numeric text is accepted, and 99.9 is cut to 99.
  for (const Balance& b : std::vector<Balance>{{{{"CurrencyIso", "GBP"}, {"AmountMinor", 1250}}, "GBP", 1250},
                                               {{{"currencyIso", "EUR"}, {"AmountMinor", "1250"}}, "EUR", 1250},
                                               {{{"currencyIso", "USD"}, {"amountMinor", 300}}, "USD", 300},
                                               {{{"CurrencyIso", "IRR"}, {"currencyIso", "x"}, {"AmountMinor", 99.9}}, "IRR", 99},
                                               {{{"AmountMinor", "a lot"}, {"amountMinor", 5}}, "", 0},
                                               {{}, "", 0}}) {
    SCOPED_TRACE(b.currency);
    const WalletBalance w = WalletBalance::fromJson(b.json);
    EXPECT_EQ(w.currencyIso, b.currency);
    EXPECT_EQ(w.amountMinor, b.amount);
  }
  const WalletTransaction t = WalletTransaction::fromJson(
      QJsonObject{{"type", 3}, {"AmountMinor", -500}, {"createdAt", "2026-12-01T10:00:00Z"}, {"IdempotencyKey", "k1"}});
  EXPECT_EQ(t.type, 3);
  EXPECT_EQ(t.amountMinor, -500);
  EXPECT_EQ(t.createdAt, "2026-12-01T10:00:00Z");
  EXPECT_EQ(t.idempotencyKey, "k1");
  EXPECT_EQ(WalletTransaction::fromJson({}).type, 0);
  // The type is stricter than the amount beside it: a numeric text, a fraction and a boolean
  // raise, while a missing type reads as 0.
  for (const QJsonValue& type : {QJsonValue("3"), QJsonValue(2.5), QJsonValue(true)})
    EXPECT_THROW(WalletTransaction::fromJson(QJsonObject{{"Type", type}}), ApiException);
}

}  // namespace
