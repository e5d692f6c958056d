// What the AI clients send and how long they wait, on the fake backend: the
// method, path, query and body keys in order of every operation, the 25 s
// of a provider test against the 12 s of the rest, one key per purchase,
// and a provider key that leaves with its request and nowhere else.

#include "ai_world.h"

#include "core/observability/crash_reporter.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "features/billing/data/subscription_lifecycle.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/services/diagnostics/diagnostic_log_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Call = std::function<QCoro::Task<>()>;

// Drops the result type, so that calls returning different values can sit in one table. The answer
// is thrown away, but an exception still passes through to whoever awaits the call.
template <typename T>
Call callOf(std::function<QCoro::Task<T>()> start) {
  // `start` lives in the closure, not in the coroutine frame, so the returned Call has to outlive
  // the task it starts. startCall sees to that by holding its own copy.
  return [start]() -> QCoro::Task<> { (void)co_await start(); };
}

// Runs `call` in the background; `finished` turns true at its end,
// whether it returned or threw.
std::shared_ptr<bool> startCall(const Call& call) {
  auto done = std::make_shared<bool>(false);
  // The lambda captures nothing and takes its data as parameters, because parameters are copied
  // into the coroutine frame while captures would die with this temporary at the end of the
  // statement. The copy of the call also keeps its captures alive across suspensions.
  [](Call c, std::shared_ptr<bool> flag) -> QCoro::Task<> {
    try {
      co_await c();
    } catch (...) {
    }
    *flag = true;
  }(call, done);
  // The flag is shared, so a coroutine still running after a failed ASSERT left the test writes to
  // live memory.
  return done;
}

// One row of the table: how to start a call, and the request it has to produce.
struct Operation {
  const char* name;
  Call call;
  QString method;
  QString path;
  QString query;  // "audience=company", or empty
  // Top-level keys only, compared as a list, so a changed order fails as well as a missing or
  // added key. Empty for a request without a body.
  QStringList bodyKeys;
  // How long the call may wait for an answer. The two provider tests replace this default with 25
  // s.
  Millis budget{12000};
};

// Builds new rows at each call. The lambdas capture the sample values by copy, since the locals
// they come from are gone once the table is returned.
std::vector<Operation> operations() {
  // The size of 3 matches the three bytes of "png", which the shape test later looks for in
  // base64.
  ComposerAttachment photo{"cat.png", QStringLiteral("image/png"), QByteArray("png"), 3, true};
  AiChain chain;
  chain.chain.append(AiChainHop{});
  // Sets every optional field, so the row built from it shows the full body in its full order.
  AiProviderConfigChange everything{"https://llm.example", "m1", "sk-1", "desk", "ollama", true, "share-1"};
  // The four empty fields have to be absent from the body, not sent as null: its row lists no
  // baseUrl, apiKey, keepModelLoaded or sharedProviderId.
  AiProviderConfigChange local{std::nullopt, "llama3", std::nullopt, "desk", "ollama", std::nullopt, std::nullopt};
  AiProviderTestRequest fullTest{"m1", "openai", "sk-1", "ollama", "https://llm.example", "desk", "Say hi", true};
  // Nothing but the provider is set, and the body holds that one key; fields left at their
  // defaults are not sent.
  AiProviderTestRequest bareTest;
  bareTest.provider = "halvix";
  AiPlatformSelection selection;
  selection.providerId = "openai";
  // The order counts: the first hop is sent as "active" and the second goes into "chain". The
  // first has no account, the second has one, so both forms are covered.
  const QList<PriorityHop> hops{{"managed", "halvix", "auto", std::nullopt}, {"byo", "openai", "gpt", "acc-1"}};

  // clang-format off
  return {
      {"getConfig", callOf<AiProviderConfig>([] { return AiProviderApi::getConfig(); }), "GET", "/AiProvider/config", {}, {}},
      {"saveConfig local", callOf<bool>([local] { return AiProviderApi::saveConfig("local", true, local); }),
       "PUT", "/AiProvider/config", {}, {"provider", "model", "useDeviceControl", "hostDeviceId", "backend"}},
      {"saveConfig everything", callOf<bool>([everything] { return AiProviderApi::saveConfig("openai", false, everything); }),
       "PUT", "/AiProvider/config", {}, {"provider", "baseUrl", "model", "apiKey", "useDeviceControl", "hostDeviceId",
                                         "backend", "keepModelLoaded", "sharedProviderId"}},
      {"getChain", callOf<AiChain>([] { return AiProviderApi::getChain(); }), "GET", "/AiProvider/chain", {}, {}},
      {"saveChain", callOf<bool>([chain] { return AiProviderApi::saveChain(chain); }), "PUT", "/AiProvider/chain", {},
       {"chain", "disableManagedFallback"}},
      {"catalog", callOf<QList<AiProviderInfo>>([] { return AiProviderApi::catalog(); }), "GET", "/AiProvider/catalog", {}, {}},
      {"test everything", callOf<AiTestResult>([fullTest] { return AiProviderApi::test(fullTest); }), "POST",
       "/AiProvider/test", {}, {"provider", "baseUrl", "model", "apiKey", "hostDeviceId", "backend", "prompt", "withSkills"},
       Millis(25000)},
      {"test bare", callOf<AiTestResult>([bareTest] { return AiProviderApi::test(bareTest); }), "POST", "/AiProvider/test",
       {}, {"provider"}, Millis(25000)},
      {"sharedWithMe", callOf<QList<SharedProvider>>([] { return AiProviderApi::sharedWithMe(); }), "GET", "/AiProvider/shared", {}, {}},
      {"share nobody", callOf<QString>([] { return AiProviderApi::share({}); }), "POST", "/AiProvider/share", {}, {"scope"}},
      {"share", callOf<QString>([] { return AiProviderApi::share({"a@example.com"}); }), "POST", "/AiProvider/share", {},
       {"scope", "emails"}},
      {"getCredits", callOf<AiCredits>([] { return AiProviderApi::getCredits(); }), "GET", "/AiProvider/credits", {}, {}},
      {"getPacks", callOf<QList<AiCreditPack>>([] { return AiProviderApi::getPacks(); }), "GET", "/AiProvider/credits/packs", {}, {}},
      {"purchasePack", callOf<AiPackPurchaseResult>([] { return AiProviderApi::purchasePack("GBP", "k-1", "p-1"); }), "POST",
       "/AiProvider/credits/purchase", {}, {"packId", "currency", "paymentMethod", "idempotencyKey"}},
      {"purchasePack without key", callOf<AiPackPurchaseResult>([] { return AiProviderApi::purchasePack("GBP", "", "p-1"); }),
       "POST", "/AiProvider/credits/purchase", {}, {"packId", "currency", "paymentMethod"}},
      {"getByoUsage", callOf<AiByoUsage>([] { return AiProviderApi::getByoUsage(); }), "GET", "/AiProvider/byo-usage", {}, {}},
      {"getProviderHealth", callOf<AiProviderHealth>([] { return AiProviderApi::getProviderHealth(); }), "GET", "/AiProvider/health", {}, {}},
      {"chat", callOf<AiPlatformChatResult>([photo] { return AiPlatformApi::chat("hi", {photo}, QStringLiteral("req-1")); }),
       "POST", "/AiPlatform/chat", {}, {"message", "requestId", "attachments"}},
      {"chat bare", callOf<AiPlatformChatResult>([] { return AiPlatformApi::chat("hi"); }), "POST", "/AiPlatform/chat", {}, {"message"}},
      {"getSelection", callOf<AiPlatformSelection>([] { return AiPlatformApi::getSelection(); }), "GET", "/AiSelection", {}, {}},
      {"saveSelection", callOf<bool>([selection] { return AiPlatformApi::saveSelection(selection); }), "PUT", "/AiSelection", {},
       {"active", "useDeviceControl"}},
      {"saveSelectionOrder", callOf<bool>([hops] { return AiPlatformApi::saveSelectionOrder(hops, false); }), "PUT",
       "/AiSelection", {}, {"active", "chain", "useDeviceControl"}},
      {"getSelectionDetail", callOf<AiSelectionDetail>([] { return AiPlatformApi::getSelectionDetail(); }), "GET", "/AiSelection", {}, {}},
      {"getAvailable", callOf<AiSelectionAvailability>([] { return AiPlatformApi::getAvailable(); }), "GET", "/AiSelection/available", {}, {}},
      {"getUsageWindows", callOf<AiUsageWindows>([] { return AiPlatformApi::getUsageWindows(); }), "GET",
       "/AiPlatform/usage/windows", {}, {}},
      {"getPlans", callOf<QList<AiPlanTier>>([] { return AiPlatformApi::getPlans("company"); }), "GET", "/Plans",
       "audience=company", {}},
      {"getNodePresence", callOf<QList<AiNodePresence>>([] { return AiPlatformApi::getNodePresence(); }), "GET",
       "/AiPlatform/nodes/presence", {}, {}},
      {"cancel subscription", callOf<LifecycleResult>([] { return SubscriptionLifecycleApi::cancel(true, QStringLiteral("company")); }),
       "POST", "/Billing/subscription/cancel", "audience=company", {"immediate"}},
  };
  // clang-format on
}

class AiRequestsTest : public AiWorld {};

}  // namespace

// Two passes over the table. The first checks the outline of every request; the second repeats
// three of them without clearing the log in between, to look at nested values.
TEST_F(AiRequestsTest, EveryOperationSendsItsShape) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    // Rows share paths, such as the GET and the PUT of the configuration, so an old entry would
    // otherwise be taken for this row's first request.
    backend.clearLog();
    // An empty object is not a valid answer for every call. One that throws on it still counts as
    // finished in startCall, and what it sent is checked all the same.
    backend.enqueue(op.method, op.path, ok(QJsonObject{}));
    const auto done = startCall(op.call);
    ASSERT_TRUE(drive([&] { return *done; }));
    const auto sent = backend.requestsTo(op.path);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().method, op.method);
    // A row without a query holds a null string, which Qt compares as equal to the empty string of
    // a request that has none.
    EXPECT_EQ(sent.first().query.toString(QUrl::FullyDecoded), op.query);
    EXPECT_EQ(bodyKeys(sent.first()), op.bodyKeys);
    EXPECT_TRUE(sent.first().header("authorization").startsWith("Bearer "));
  }
  // Inside the bodies: a hop, an attachment, the selection order.
  backend.clearLog();
  // Kept in a variable so that find and its loop read the same rows; find returns a copy of the
  // one it picks.
  const auto all = operations();
  const auto find = [&](const char* name) {
    for (const Operation& op : all)
      if (QLatin1String(op.name) == QLatin1String(name)) return op;
    // A name that matches no row gives the first one, so a row renamed in the table has to be
    // renamed in the list below too.
    return all.front();
  };
  // The three rows use three different paths, which is why first() is enough to tell their
  // requests apart afterwards.
  for (const char* name : {"chat", "saveSelectionOrder", "saveConfig everything"}) {
    const Operation op = find(name);
    backend.enqueue(op.method, op.path, ok(QJsonObject{}));
    const auto done = startCall(op.call);
    ASSERT_TRUE(drive([&] { return *done; }));
  }
  const auto chat = backend.requestsTo("/AiPlatform/chat").first();
  // Parsed with the ordered reader because QJsonObject sorts its keys, which would hide the order
  // that was sent.
  const auto attachment = OrderedJsonIo::parse(chat.body)->at("attachments").at(0);
  QStringList keys;
  for (auto it = attachment.begin(); it != attachment.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, QStringList({"kind", "mimeType", "name", "sizeBytes", "dataBase64"}));
  // The bytes 70 6E 67 split into the six-bit values 28, 6, 57 and 39, giving "cG5n". Three bytes
  // make exactly four characters, so there is no padding.
  EXPECT_EQ(chat.json().value("attachments").toArray()[0].toObject().value("dataBase64").toString(), "cG5n");

  const QJsonObject order = backend.requestsTo("/AiSelection").first().json();
  // The whole object is compared, so an accountId sent as null for the hop without an account
  // would fail here.
  EXPECT_EQ(order.value("active").toObject(), (QJsonObject{{"source", "managed"}, {"providerId", "halvix"}, {"modelId", "auto"}}));
  // Index 0 of the chain is the second hop of the list; the first has moved to "active" and is not
  // repeated.
  EXPECT_EQ(order.value("chain").toArray()[0].toObject().value("accountId").toString(), "acc-1");
  // Compared as a JSON value because toBool() would also give false for a missing key.
  EXPECT_EQ(order.value("useDeviceControl"), QJsonValue(false));
}

// Steps the test clock to just before and just after each budget: 11.8 s and 12.2 s for most rows,
// 24.8 s and 25.2 s for the two provider tests. No real waiting is needed.
TEST_F(AiRequestsTest, AProviderTestWaits25SecondsAndTheRest12) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    backend.clearLog();
    backend.enqueue(op.method, op.path, FakeReply::never());
    const auto done = startCall(op.call);
    // The request has to be out before the clock moves, or the time would pass before the call had
    // begun to wait.
    ASSERT_TRUE(backend.waitForRequest(op.path));
    clock.advance(op.budget - Millis(200));
    // Gives a timeout that came too early the chance to end the call; without this the flag could
    // be false just because no event had run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(*done) << "gave up before its budget";
    clock.advance(Millis(400));
    ASSERT_TRUE(drive([&] { return *done; }, Millis(1))) << "still waiting after its budget";
  }
}

// Feeds answers of varying form to the readers and pins which are accepted, which give a fallback
// and which throw. The steps run in order, and some rely on answers set earlier.
TEST_F(AiRequestsTest, ReadingAnswers) {
  // Two rules at once: the capitalised "Id" is read as the id, and the bare number 3 is skipped
  // because it is no object. One entry is left.
  backend.on("GET", "/AiProvider/catalog", ok(QJsonObject{{"items", QJsonArray{QJsonObject{{"Id", "mistral"}}, 3}}}));
  const auto catalog = taskResult(AiProviderApi::catalog());
  ASSERT_EQ(catalog.size(), 1);
  EXPECT_EQ(catalog[0].id, "mistral");
  // Here the entry is an object, but its suggestedModels is a number where a list belongs. That is
  // not skipped like the number above.
  backend.on("GET", "/AiProvider/catalog", ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"suggestedModels", 1}}}}}));
  EXPECT_THROW(taskResult(AiProviderApi::catalog()), ApiException) << "a malformed entry fails the whole call";

  // Both keys are capitalised here, and the chain is read just as it is from lower case.
  backend.on("GET", "/AiProvider/chain", ok(QJsonObject{{"Chain", QJsonArray{QJsonObject{{"provider", "openai"}}}},
                                                        {"DisableManagedFallback", true}}));
  const AiChain chain = taskResult(AiProviderApi::getChain());
  ASSERT_EQ(chain.chain.size(), 1);
  EXPECT_TRUE(chain.disableManagedFallback);
  backend.on("GET", "/AiProvider/chain", ok(QJsonObject{{"chain", QJsonObject{}}}));
  // The chain editor's read is strict: a chain that is an object throws, while the selection
  // detail at the end of this test reads a malformed chain as empty.
  EXPECT_THROW(taskResult(AiProviderApi::getChain()), ApiException);

  // Lists the REST client wrapped under "value", and one that is not a list.
  backend.on("GET", "/AiProvider/shared", FakeReply::json(QJsonArray{QJsonObject{{"id", "s1"}, {"online", true}}}));
  const auto shared = taskResult(AiProviderApi::sharedWithMe());
  ASSERT_EQ(shared.size(), 1);
  EXPECT_TRUE(shared[0].online);
  backend.on("GET", "/AiProvider/credits/packs", FakeReply::json(QJsonArray{QJsonObject{{"Id", "p1"}}}));
  EXPECT_EQ(taskResult(AiProviderApi::getPacks()).size(), 1);
  backend.on("GET", "/AiProvider/credits/packs", ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "p1"}}}}}));
  EXPECT_EQ(taskResult(AiProviderApi::getPacks()).size(), 1);
  // A list under a key the reader does not know gives no packs and no exception, so a renamed key
  // would look like an empty shop.
  backend.on("GET", "/AiProvider/credits/packs", ok(QJsonObject{{"packs", QJsonArray{QJsonObject{{"id", "p1"}}}}}));
  EXPECT_TRUE(taskResult(AiProviderApi::getPacks()).isEmpty());

  // The text shown is the sample on success and the error on failure; without them it is "OK" or
  // "Failed".
  struct TestCase {
    QJsonObject data;
    bool ok;
    const char* text;
  };
  // In the third row "ok" is the string "true". Only a real boolean counts, so the test is taken
  // as failed and its error is shown.
  for (const TestCase& c : std::vector<TestCase>{{{{"ok", true}}, true, "OK"},
                                                 {{{"ok", true}, {"sample", "Hello"}}, true, "Hello"},
                                                 {{{"ok", "true"}, {"error", "bad key"}}, false, "bad key"},
                                                 {{{"ok", false}}, false, "Failed"}}) {
    backend.enqueue("POST", "/AiProvider/test", ok(c.data));
    const AiTestResult r = taskResult(AiProviderApi::test(AiProviderTestRequest{}));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.text, c.text);
  }

  // Never-failing reads give their fallbacks on a server error.
  for (const char* path : {"/Plans", "/AiPlatform/usage/windows", "/AiSelection/available", "/AiPlatform/nodes/presence",
                           "/AiSelection", "/AiProvider/health", "/AiProvider/credits", "/AiPlatform/credits"})
    backend.on("GET", path, failure("down"));
  EXPECT_TRUE(taskResult(AiPlatformApi::getPlans("personal")).isEmpty());
  const AiUsageWindows windows = taskResult(AiPlatformApi::getUsageWindows());
  EXPECT_TRUE(windows.windows.isEmpty());
  EXPECT_EQ(windows.balance.totalAvailable, 0);
  EXPECT_FALSE(taskResult(AiPlatformApi::getAvailable()).loaded);
  EXPECT_TRUE(taskResult(AiPlatformApi::getNodePresence()).isEmpty());
  const AiSelectionDetail detail = taskResult(AiPlatformApi::getSelectionDetail());
  EXPECT_TRUE(detail.hops.isEmpty());
  // When the read fails, device control is on. An answer with an unusable value turns it off
  // instead, as the last check of this test shows.
  EXPECT_TRUE(detail.useDeviceControl);
  EXPECT_TRUE(taskResult(AiProviderApi::getProviderHealth()).providers.isEmpty());
  // Empty because both balance paths are failing at this point; one of them answering would be
  // enough for a value.
  EXPECT_FALSE(taskResult(AiPlatformCreditsApi::getCredits()));
  // Uses the same path as getSelectionDetail, yet throws where that one falls back. A caller has
  // to choose between knowing of the failure and getting a default.
  EXPECT_THROW(taskResult(AiPlatformApi::getSelection()), ApiException);
  // The cancellation reports its failure through `ok` and does not throw, unlike the read above.
  EXPECT_FALSE(taskResult(SubscriptionLifecycleApi::cancel(false)).ok);

  // The balance: the provider service first, the platform's own after it fails.
  backend.on("GET", "/AiPlatform/credits", ok(QJsonObject{{"TotalAvailable", 7}, {"allowanceCredits", 10}}));
  // The provider service still fails from the loop above, so the 7 comes from the platform's own
  // balance.
  EXPECT_EQ(taskResult(AiPlatformCreditsApi::getCredits())->totalAvailable, 7);
  // A MonthlyTotal of -1 means unlimited. The 40 remaining is then dropped and the total becomes
  // 0, while the 3 purchased credits are kept. Code that reads the total has to check the
  // allowance first.
  backend.on("GET", "/AiProvider/credits", ok(QJsonObject{{"MonthlyTotal", -1}, {"TotalRemaining", 40}, {"Purchased", 3}}));
  const auto unlimited = taskResult(AiPlatformCreditsApi::getCredits());
  ASSERT_TRUE(unlimited);
  EXPECT_EQ(unlimited->allowanceCredits, -1);
  EXPECT_EQ(unlimited->totalAvailable, 0) << "nothing counted against an unlimited allowance";
  EXPECT_EQ(unlimited->purchasedCredits, 3);

  // The selection detail: hops need a provider id; a chain that is not a list is empty.
  backend.on("GET", "/AiSelection",
             ok(QJsonObject{{"active", QJsonObject{{"source", "managed"}}},
                            {"chain", QJsonArray{QJsonObject{{"ProviderId", "openai"}, {"AccountId", ""}}, 5}},
                            {"useDeviceControl", "yes"}}));
  // Of the chain entries the number 5 is dropped and the object stays. "active" has no provider
  // id, so it adds no hop, and one is left.
  const AiSelectionDetail order = taskResult(AiPlatformApi::getSelectionDetail());
  ASSERT_EQ(order.hops.size(), 1);
  EXPECT_EQ(order.hops[0].providerId, "openai");
  // The entry names no source and is read as managed.
  EXPECT_EQ(order.hops[0].source, "managed");
  // An empty account id is read as no account, so it cannot be mistaken for a real one.
  EXPECT_FALSE(order.hops[0].accountId);
  // "yes" is not a boolean, so it counts as off.
  EXPECT_FALSE(order.useDeviceControl);
}

// A page asks for the balance as it opens, and so do the plan's windows it
// shows: reads asked while one is out share its answer, or its failure.
TEST_F(AiRequestsTest, BalanceReadsAskedTogetherShareOneRead) {
  // The windows answer at once and carry no balance, so what the plan shows as balance can only
  // come from the shared credits read.
  backend.on("GET", "/AiPlatform/usage/windows", ok(QJsonObject{{"windows", QJsonArray{}}}));
  struct Case {
    const char* name;
    FakeReply reply;
    bool answered;
  } cases[] = {
      {"an answer", ok(QJsonObject{{"MonthlyTotal", 100}, {"MonthlyUsed", 10}, {"TotalRemaining", 90}}), true},
      {"a failure", failure("down"), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearLog();
    // The delay keeps the first read open long enough for the other two to join it. With an
    // instant answer they might each send their own request.
    c.reply.delay = Millis(200);
    backend.on("GET", "/AiProvider/credits", c.reply);
    int answers = 0, failures = 0;
    // Captures the counters by reference, which holds because the test drives every started read
    // to its end before they go out of scope.
    const auto read = [&]() -> QCoro::Task<> {
      try {
        const AiCredits credits = co_await AiProviderApi::getCredits();
        // A wrong value is counted neither as an answer nor as a failure, so the totals below
        // catch it.
        if (credits.totalRemaining == 90) ++answers;
      } catch (const ApiException&) {
        // Counted here because startCall would swallow the exception without a trace.
        ++failures;
      }
    };
    const auto first = startCall(read);
    const auto second = startCall(read);
    std::optional<AiUsageWindows> windows;
    const auto plan = startCall([&]() -> QCoro::Task<> { windows = co_await AiPlatformApi::getUsageWindows(); });
    ASSERT_TRUE(drive([&] { return *first && *second && *plan; }));
    // Three readers, one request: the two direct reads and the one made for the plan's windows.
    EXPECT_EQ(backend.requestsTo("/AiProvider/credits").size(), 1);
    // The plan's read is not counted, as it goes through its own call; hence 2 and not 3.
    EXPECT_EQ(answers, c.answered ? 2 : 0);
    EXPECT_EQ(failures, c.answered ? 0 : 2);
    ASSERT_TRUE(windows);
    // A failed balance does not fail the windows. They arrive with a total of 0.
    EXPECT_EQ(windows->balance.totalAvailable, c.answered ? 90 : 0);
    // Once it is in, the next read asks again.
    const auto later = startCall(read);
    ASSERT_TRUE(drive([&] { return *later; }));
    // The log still holds the shared request, so 2 means one new one. After a failure this shows
    // that the failure was not kept either.
    EXPECT_EQ(backend.requestsTo("/AiProvider/credits").size(), 2);
  }
}

// Sends one purchase three times, through a timeout, a 503 and a success, then makes a second
// purchase of the same pack and compares the keys at the end.
TEST_F(AiRequestsTest, APurchaseKeepsItsKeyUntilItIsSettled) {
  backend.enqueue("POST", "/AiProvider/credits/purchase", FakeReply::never());
  AiPackPurchase purchase("pack-5", "GBP");
  auto first = std::make_shared<std::optional<AiPackPurchaseResult>>();
  // Takes a plain pointer, since `purchase` outlives the wait below. The result is shared and
  // stays empty until send() has returned.
  [](AiPackPurchase* p, std::shared_ptr<std::optional<AiPackPurchaseResult>> out) -> QCoro::Task<> {
    *out = co_await p->send();
  }(&purchase, first);
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/credits/purchase"));
  // 100 ms past the 12 s budget, so the unanswered request is given up.
  clock.advance(Millis(12100));
  ASSERT_TRUE(drive([&] { return first->has_value(); }));
  EXPECT_FALSE((*first)->paid);
  EXPECT_EQ((*first)->reason.value_or(""), "error");
  EXPECT_FALSE(purchase.isSettled()) << "no answer: the wallet may have been charged";

  // A 503 does not say whether the purchase went through, so the object stays open and may be sent
  // again.
  backend.enqueue("POST", "/AiProvider/credits/purchase", failure("try later", 503));
  EXPECT_FALSE(taskResult(purchase.send()).paid);
  EXPECT_FALSE(purchase.isSettled());
  backend.enqueue("POST", "/AiProvider/credits/purchase", ok(QJsonObject{{"paid", true}, {"Credits", 500}}));
  const AiPackPurchaseResult paid = taskResult(purchase.send());
  EXPECT_TRUE(paid.paid);
  EXPECT_EQ(paid.credits, 500);
  EXPECT_EQ(paid.currency, "GBP") << "the requested currency when the answer names none";
  EXPECT_TRUE(purchase.isSettled());

  // Same pack and same currency as before, so a different key can only come from the new object.
  AiPackPurchase next("pack-5", "GBP");
  backend.enqueue("POST", "/AiProvider/credits/purchase", ok(QJsonObject{{"paid", true}}));
  (void)taskResult(next.send());

  const auto sent = backend.requestsTo("/AiProvider/credits/purchase");
  // The log was not cleared: the timeout, the 503, the success and the second purchase, in that
  // order.
  ASSERT_EQ(sent.size(), 4);
  const QString key = sent[0].json().value("idempotencyKey").toString();
  EXPECT_TRUE(key.startsWith("pack:pack-5:")) << key.toStdString();
  EXPECT_EQ(sent[1].json().value("idempotencyKey").toString(), key);
  EXPECT_EQ(sent[2].json().value("idempotencyKey").toString(), key);
  EXPECT_NE(sent[3].json().value("idempotencyKey").toString(), key) << "a new purchase is a new intent";

  struct Refusal {
    int status;
    const char* message;
    const char* reason;
  };
  // insufficient_funds needs both the status 400 and the wallet message. The same message with 402
  // gives "error", and so does 400 with another message.
  for (const Refusal& r : std::vector<Refusal>{{400, "Insufficient wallet balance", "insufficient_funds"},
                                               {402, "Insufficient wallet balance", "error"},
                                               {400, "Pack not found", "error"}}) {
    SCOPED_TRACE(r.message);
    // A new object for each row, because each refusal settles the one it was sent with.
    AiPackPurchase refused("pack-9", "USD");
    backend.enqueue("POST", "/AiProvider/credits/purchase", failure(r.message, r.status));
    const AiPackPurchaseResult out = taskResult(refused.send());
    EXPECT_EQ(out.reason.value_or(""), r.reason);
    EXPECT_EQ(out.message.value_or(""), r.message);
    // A refusal leaves the currency empty, while a paid answer without one takes the requested
    // currency.
    EXPECT_TRUE(out.currency.isEmpty());
    EXPECT_TRUE(refused.isSettled()) << "a refusal is a definite answer";
  }
}

// Saves a configuration with a key twice, once refused and once unanswered, then searches every
// place where the error could have left a trace.
TEST_F(AiRequestsTest, AProviderKeyLeavesWithItsRequestOnly) {
  const QString key = QStringLiteral("sk-live-7f3a9c2e51");
  AiProviderConfigChange change;
  change.apiKey = key;
  change.model = "gpt-4o";

  // The server echoes the key in its refusal; then nothing answers at all.
  backend.enqueue("PUT", "/AiProvider/config", failure("Key " + key + " was rejected", 500, "provider_rejected"));
  // Replies are taken in the order they were queued: the refusal goes to the first attempt, the
  // silence to the second.
  backend.enqueue("PUT", "/AiProvider/config", FakeReply::never());
  // A call that did not throw would leave an empty value here and fail the comparison below.
  std::vector<std::optional<int>> statuses;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto status = std::make_shared<std::optional<int>>();
    auto message = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    [](AiProviderConfigChange c, std::shared_ptr<std::optional<int>> st, std::shared_ptr<QString> msg,
       std::shared_ptr<bool> flag) -> QCoro::Task<> {
      try {
        co_await AiProviderApi::saveConfig("openai", true, c);
      } catch (const ApiException& e) {
        *st = e.status();
        *msg = e.message();
      }
      *flag = true;
    }(change, status, message, done);
    // Waits for a total of attempt + 1 requests. The log still holds the first one, which would
    // otherwise end the second wait before anything was sent.
    ASSERT_TRUE(backend.waitForRequest("/AiProvider/config", Millis(5000), attempt + 1));
    if (attempt == 1) clock.advance(Millis(12100));
    ASSERT_TRUE(drive([&] { return *done; }));
    statuses.push_back(*status);
    // The server's text holds the key, so the message must have been cleaned before it reached the
    // caller.
    EXPECT_FALSE(message->contains(key)) << message->toStdString();
  }
  // 500 is the status of the refusal; 0 stands for a request that got no answer.
  EXPECT_EQ(statuses, (std::vector<std::optional<int>>{500, 0}));
  // Without this the searches for the key would also pass if it had been lost before sending.
  EXPECT_EQ(backend.requestsTo("/AiProvider/config").first().json().value("apiKey").toString(), key) << "it was sent";
  settle();

  // Both attempts are reported, the timeout as well as the refusal.
  const auto reports = crashes->at("ai_provider.save_config");
  ASSERT_EQ(reports.size(), 2);
  // Status and code survive, so a report can still be told apart without the server's text.
  EXPECT_EQ(reports[0].extra.value("status").toInt(), 500);
  EXPECT_EQ(reports[0].extra.value("code").toString(), "provider_rejected");
  // Goes through all events, not just the two above, and searches the whole serialised form so
  // that no field is left out.
  for (const CrashEvent& e : crashes->events) {
    const QByteArray event = QJsonDocument(e.toJson()).toJson();
    EXPECT_FALSE(event.contains(key.toUtf8())) << event.toStdString();
  }
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs()) {
    EXPECT_FALSE(b.message.contains(key));
    // Breadcrumbs carry a data map beside the message, and the key could sit in either.
    EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson().contains(key.toUtf8()));
  }
  QFile log(DiagnosticLogService::instance().bufferFilePath());
  // A log that cannot be opened, for instance because nothing was written yet, leaves nothing to
  // search.
  if (log.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(log.readAll().contains(key.toUtf8()));
  }
}
