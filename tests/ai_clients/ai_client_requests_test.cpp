// What the AI platform clients send, on the fake backend: method, path,
// query and body keys in order for every operation, the consent body byte
// for byte, every id as one path segment (an unusable one sends nothing),
// the host listing's overall limit and its account's cache, the unblock
// fallback, moderation that answers false, and how answers are read.

#include "ai_clients_world.h"

#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/services/ai_platform/mcp_access_api.h"
#include "core/services/ai_platform/oauth_consent_api.h"
#include "core/services/ai_platform/user_mcp_servers_api.h"
#include "core/shared/services/api/api_client.h"
#include "core/services/ai_platform/moderation_api.h"
#include "core/services/ai_platform/persona_api.h"
#include "features/billing/services/billing_service.h"
#include "features/billing/services/products_service.h"
#include "features/billing/services/subscription_token_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QUrlQuery>

#include <functional>
#include <vector>

namespace {

using Call = std::function<QCoro::Task<>()>;

// Starts client operations against the fake backend and checks the recorded request or the value
// read from the reply. callOf wraps a task of any result type in a Call that drops the result, so
// that operations of different types fit in one table. The usual path is to register a reply,
// start the call, drive until its flag is set and read the backend's log, which is cleared between
// cases because paths are reused. taskResult is used where the answer or its exception matters.
// Account, clock and crash events come from the fixture and are shared within a test.
template <typename T>
Call callOf(std::function<QCoro::Task<T>()> start) {
  // The capture lives in the closure and not in the coroutine's own frame, so a Call has to
  // outlive the task it started.
  return [start]() -> QCoro::Task<> { (void)co_await start(); };
}

// One expected request. query is compared in decoded form, and bodyKeys is an ordered list, so a
// key that moves fails as well as one that is missing. An empty query or key list claims that
// nothing is sent there.
struct Operation {
  const char* name;
  Call call;
  QString method;
  QString path;
  QString query;
  QStringList bodyKeys;
  bool authenticated = true;
};

// Pairs of rows show what is left out of a body: the full form carries the optional keys, and the
// bare one has empty values that must not be sent. installAndRun with "" as its model, for
// example, sends backend alone and not an empty model.
std::vector<Operation> operations() {
  const VoiceProfile voice{"host", "desk", "host", "hub", "jenny", "en"};
  // Left at its defaults, this profile names no host device, and the two host keys are expected to
  // be missing from the body.
  VoiceProfile managed;
  UserMcpServerDraft draft{"Docs", "https://mcp.example", "docs", McpAuthKind::header, "X-Key", "s3cret",
                           McpApproval::writes};
  // The empty prefix, header name and secret are not sent, which leaves five of the eight keys of
  // the full draft.
  UserMcpServerDraft bareDraft{"Docs", "https://mcp.example", "", McpAuthKind::none, "", "", McpApproval::always};
  UserMcpServerChange change{"Docs", "https://mcp.example", "new-secret", false, McpAuthKind::bearer, "X-Key",
                             McpApproval::never};
  UserMcpServerChange toggle;
  // A null secret leaves the stored one alone: the expected body has enabled and nothing else. An
  // empty secret key in the body could be read as a wish to clear it.
  toggle.secret = QString();
  toggle.enabled = true;
  WalletTransfer transfer{"GBP", 500, "t-1", "rent", "pat-1", "b@example.com", "bob"};
  // Just four fields are set, so e-mail, note and payment token must be left out of the body and
  // not sent empty.
  WalletTransfer byName;
  byName.currency = "GBP";
  byName.amountMinor = 100;
  byName.idempotencyKey = "t-2";
  byName.recipientUsername = "bob";
  PaymentAuthorizationRequest authorize{"GBP", 500, "nonce-1", "b@example.com", "bob"};

  // clang-format off
  return {
      {"hosts", callOf<QList<AiHost>>([] { return AiProviderApi::hosts(); }), "GET", "/AiProvider/hosts", {}, {}},
      {"installBackend", callOf<bool>([] { return AiProviderApi::installBackend("desk", "ollama"); }), "POST",
       "/AiProvider/hosts/desk/install", {}, {"backend"}},
      {"loginBackend", callOf<bool>([] { return AiProviderApi::loginBackend("desk"); }), "POST",
       "/AiProvider/hosts/desk/login/start", {}, {"backend"}},
      {"installAndRun", callOf<bool>([] { return AiProviderApi::installAndRun("desk", "ollama", "qwen"); }), "POST",
       "/AiProvider/hosts/desk/install-and-run", {}, {"backend", "model"}},
      {"installAndRun without model", callOf<bool>([] { return AiProviderApi::installAndRun("desk", "ollama", ""); }),
       "POST", "/AiProvider/hosts/desk/install-and-run", {}, {"backend"}},
      {"pullModel", callOf<bool>([] { return AiProviderApi::pullModel("desk", "ollama", "qwen"); }), "POST",
       "/AiProvider/hosts/desk/models/pull", {}, {"backend", "model"}},
      {"deleteModel", callOf<bool>([] { return AiProviderApi::deleteModel("desk", "ollama", "qwen"); }), "POST",
       "/AiProvider/hosts/desk/models/delete", {}, {"backend", "model"}},
      {"keepLoaded", callOf<bool>([] { return AiProviderApi::keepLoaded("desk", "ollama", "qwen", true); }), "POST",
       "/AiProvider/hosts/desk/keep-loaded", {}, {"backend", "model", "enabled"}},
      {"installSttLanguage", callOf<bool>([] { return AiProviderApi::installSttLanguage("desk", "fa"); }), "POST",
       "/AiProvider/sttLanguage/install", {}, {"host", "language"}},
      {"sttLanguages", callOf<QStringList>([] { return AiProviderApi::sttLanguages("desk"); }), "GET",
       "/AiProvider/sttLanguages", "host=desk", {}},
      {"voices", callOf<QStringList>([] { return AiProviderApi::voices("desk"); }), "GET", "/AiProvider/voices",
       "host=desk&backend=edge-tts", {}},
      {"getVoiceProfile", callOf<VoiceProfile>([] { return AiProviderApi::getVoiceProfile(); }), "GET", "/AiProvider/voice", {}, {}},
      {"saveVoiceProfile", callOf<bool>([voice] { return AiProviderApi::saveVoiceProfile(voice); }), "PUT", "/AiProvider/voice",
       {}, {"sttProvider", "sttHostDeviceId", "ttsProvider", "ttsHostDeviceId", "voice", "language"}},
      {"saveVoiceProfile managed", callOf<bool>([managed] { return AiProviderApi::saveVoiceProfile(managed); }), "PUT",
       "/AiProvider/voice", {}, {"sttProvider", "ttsProvider", "voice", "language"}},
      {"getHfToken", callOf<HfTokenInfo>([] { return AiProviderApi::getHfToken(); }), "GET", "/AiProvider/hf-token", {}, {}},
      {"setHfToken", callOf<bool>([] { return AiProviderApi::setHfToken("hf_x"); }), "PUT", "/AiProvider/hf-token", {}, {"token"}},
      {"getDefaultHfToken", callOf<QString>([] { return AiProviderApi::getDefaultHfToken(); }), "GET",
       "/AiProvider/default-hf-token", {}, {}},
      {"listHubDeviceTokens", callOf<QList<HubDeviceTokenInfo>>([] { return AiProviderApi::listHubDeviceTokens("hub"); }),
       "GET", "/AiProvider/hosts/hub/device-token", {}, {}},
      {"mintHubDeviceToken", callOf<HubDeviceTokenMint>([] { return AiProviderApi::mintHubDeviceToken("hub", "Kitchen"); }),
       "POST", "/AiProvider/hosts/hub/device-token", {}, {"deviceName"}},
      {"mintHubDeviceToken unnamed", callOf<HubDeviceTokenMint>([] { return AiProviderApi::mintHubDeviceToken("hub", ""); }),
       "POST", "/AiProvider/hosts/hub/device-token", {}, {}},
      {"revokeHubDeviceToken", callOf<bool>([] { return AiProviderApi::revokeHubDeviceToken("hub"); }), "DELETE",
       "/AiProvider/hosts/hub/device-token", {}, {}},
      {"eligibleDevices", callOf<QList<EligibleDevice>>([] { return McpAccessApi::eligibleDevices(); }), "GET",
       "/mcp-access/eligible-devices", {}, {}},
      {"resources", callOf<QList<ResourceAccess>>([] { return McpAccessApi::resources(); }), "GET", "/mcp-access/resources", {}, {}},
      {"myShares", callOf<QList<ShareMcpRow>>([] { return McpAccessApi::myShares(); }), "GET", "/mcp-access/my-shares", {}, {}},
      {"myDevices", callOf<QList<OwnedDevice>>([] { return McpAccessApi::myDevices(); }), "GET", "/shareabledevices/my-devices", {}, {}},
      {"setOwnMcp", [] { return McpAccessApi::setOwnMcp("cam", true, false); }, "PUT", "/mcp-access/own", {},
       {"deviceId", "enabled", "canWrite"}},
      {"setShareMcp", [] { return McpAccessApi::setShareMcp("u2", "cam", true, true); }, "PUT", "/mcp-access/share", {},
       {"sharedUserId", "deviceId", "enabled", "canWrite"}},
      {"setResourceMcp", [] { return McpAccessApi::setResourceMcp("calendar", false, false); }, "PUT", "/mcp-access/resource", {},
       {"resource", "enabled", "canWrite"}},
      {"servers", callOf<UserMcpServersResult>([] { return UserMcpServersApi::list(); }), "GET", "/mcp-access/servers", {}, {}},
      {"create server", callOf<UserMcpServer>([draft] { return UserMcpServersApi::create(draft); }), "POST", "/mcp-access/servers",
       {}, {"name", "url", "toolPrefix", "authKind", "authHeaderName", "secret", "approvalPolicy", "enabled"}},
      {"create bare server", callOf<UserMcpServer>([bareDraft] { return UserMcpServersApi::create(bareDraft); }), "POST",
       "/mcp-access/servers", {}, {"name", "url", "authKind", "approvalPolicy", "enabled"}},
      {"update server", callOf<UserMcpServer>([change] { return UserMcpServersApi::update("m1", change); }), "PUT",
       "/mcp-access/servers/m1", {}, {"name", "url", "secret", "enabled", "authKind", "authHeaderName", "approvalPolicy"}},
      {"switch server on, secret kept", callOf<UserMcpServer>([toggle] { return UserMcpServersApi::update("m1", toggle); }),
       "PUT", "/mcp-access/servers/m1", {}, {"enabled"}},
      {"remove server", [] { return UserMcpServersApi::remove("m1"); }, "DELETE", "/mcp-access/servers/m1", {}, {}},
      {"sessionInfo", callOf<OAuthSessionInfo>([] { return OAuthConsentApi::sessionInfo("s1"); }), "GET", "/oauth/session-info",
       "sid=s1", {}, false},
      {"blocked", callOf<QList<BlockedUser>>([] { return ModerationApi::blocked(); }), "GET", "/Report/blocked", {}, {}},
      {"block", callOf<bool>([] { return ModerationApi::block("u7"); }), "POST", "/Report/block", {}, {"userId"}},
      {"unblock", callOf<bool>([] { return ModerationApi::unblock("u7"); }), "POST", "/Report/unblock", {}, {"userId"}},
      {"report", callOf<bool>([] { return ModerationApi::report("rude", "abuse", "you!", QString("m9"), "message"); }), "POST",
       "/Report", {}, {"targetType", "targetId", "reason", "details", "reportedText"}},
      {"report bare", callOf<bool>([] { return ModerationApi::report("", "spam", "", std::nullopt, "user"); }), "POST",
       "/Report", {}, {"targetType", "reason"}},
      {"personas", callOf<QList<PersonaItem>>([] { return PersonaApi::list(); }), "GET", "/Persona", {}, {}},
      {"listWallets", callOf<QList<WalletBalance>>([] { return BillingService::listWallets("u1"); }), "GET", "/wallet/u1", {}, {}},
      {"listTransactions", callOf<QList<WalletTransaction>>([] { return BillingService::listTransactions("u1", "GBP"); }),
       "GET", "/wallet/u1/GBP/transactions", {}, {}},
      {"paymentOptions", callOf<PaymentOptions>([] { return BillingService::paymentOptions("GB"); }), "GET",
       "/payments/currencies", "country=GB", {}, false},
      {"paymentOptions anywhere", callOf<QStringList>([] { return BillingService::availableCurrencies(); }), "GET",
       "/payments/currencies", {}, {}, false},
      {"transfer", callOf<QJsonObject>([transfer] { return BillingService::transfer(transfer); }), "POST", "/wallet/transfer", {},
       {"currencyISO", "amountMinor", "idempotencyKey", "recipientEmail", "recipientUsername", "note", "paymentAuthToken"}},
      {"transfer by user name", callOf<QJsonObject>([byName] { return BillingService::transfer(byName); }), "POST",
       "/wallet/transfer", {}, {"currencyISO", "amountMinor", "idempotencyKey", "recipientUsername"}},
      {"requestPaymentAuthorization", callOf<QString>([authorize] { return BillingService::requestPaymentAuthorization(authorize); }),
       "POST", "/payments/authorize", {},
       {"currencyISO", "amountMinor", "faceAttestationNonce", "method", "recipientEmail", "recipientUsername"}},
      {"listActive", callOf<QList<Subscription>>([] { return BillingService::listActive(); }), "GET", "/entitlements/me", {}, {}},
      {"cancel", callOf<bool>([] { return BillingService::cancel(); }), "POST", "/Billing/subscription/cancel", {}, {"immediate"}},
      {"getCatalog", callOf<QList<ProductWithPlansDto>>([] { return ProductsService::getCatalog(); }), "GET", "/products", {}, {}},
      {"getMyEntitlements", callOf<QList<UserEntitlement>>([] { return ProductsService::getMyEntitlements(); }), "GET",
       "/entitlements/me", {}, {}},
      {"createToken", callOf<SubscriptionTokenCreateResponse>([] { return SubscriptionTokenService::createToken(); }), "POST",
       "/SubscriptionToken/Create", {}, {}},
  };
  // clang-format on
}

class AiClientRequestsTest : public AiClientsWorld {};

TEST_F(AiClientRequestsTest, EveryOperationSendsItsShape) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    // The log is cleared per row because rows share paths, as the two transfers do; without that,
    // the count of one below would fail at the second of them.
    backend.clearLog();
    // The same empty list under "value" is queued for every row, whatever the client expects to
    // read. This test looks at what went out, not at what is made of the answer.
    backend.enqueue(op.method, op.path, ok(QJsonObject{{"value", QJsonArray{}}}));
    const auto done = startCall(op.call);
    ASSERT_TRUE(drive([&] { return *done; }));
    const auto sent = backend.requestsTo(op.path);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().method, op.method);
    EXPECT_EQ(sent.first().query.toString(QUrl::FullyDecoded), op.query);
    EXPECT_EQ(bodyKeys(sent.first()), op.bodyKeys);
    // Checked both ways: a row marked false, such as sessionInfo, fails when the header is sent
    // although none is expected.
    EXPECT_EQ(sent.first().hasHeader("authorization"), op.authenticated);
  }
  // Values that are fixed or kept out.
  const auto only = [&](const char* path) { return backend.requestsTo(QString::fromLatin1(path)).last().json(); };
  // The loop above cleared the log before each row, so three operations are sent again for a look
  // at their values; their keys have been checked already.
  backend.clearLog();
  for (const char* name : {"loginBackend", "requestPaymentAuthorization", "create server"})
    for (const Operation& op : operations())
      if (QLatin1String(op.name) == QLatin1String(name)) {
        backend.enqueue(op.method, op.path, ok());
        const auto done = startCall(op.call);
        ASSERT_TRUE(drive([&] { return *done; }));
      }
  EXPECT_EQ(only("/AiProvider/hosts/desk/login/start").value("backend").toString(), "claude-cli");
  EXPECT_EQ(only("/payments/authorize").value("method").toString(), "face");
  EXPECT_EQ(only("/payments/authorize").value("amountMinor"), QJsonValue(500));
  EXPECT_EQ(only("/mcp-access/servers").value("authKind").toString(), "header");
  EXPECT_EQ(only("/mcp-access/servers").value("approvalPolicy").toString(), "writes");
  EXPECT_EQ(only("/mcp-access/servers").value("enabled"), QJsonValue(true));
}

TEST_F(AiClientRequestsTest, TheConsentBodyGoesOutInItsOwnOrder) {
  backend.enqueue("POST", "/oauth/authorize/complete", ok(QJsonObject{{"RedirectUrl", "https://app.example/done"}}));
  OAuthConsentAnswer answer{"s1", "totp", "123456", {"d1", "d2"}, false, {}, true};
  EXPECT_EQ(taskResult(OAuthConsentApi::authorizeComplete(answer)), "https://app.example/done");
  // Raw bytes are compared because QJsonObject sorts its keys, and parsing the body would hide the
  // order this request must keep. The empty resourceKeys goes out as [], unlike the empty fields
  // that other bodies leave out.
  EXPECT_EQ(backend.requestsTo("/oauth/authorize/complete").first().body,
            QByteArray(R"({"sid":"s1","method":"totp","code":"123456","deviceIds":["d1","d2"],"fullAccess":false,)"
                       R"("resourceKeys":[],"fullResourceAccess":true})"));
  // A successful reply with an empty address is turned into an ApiException with status 0, so it
  // cannot pass for a finished consent.
  backend.enqueue("POST", "/oauth/authorize/complete", ok(QJsonObject{{"redirectUrl", ""}}));
  try {
    taskResult(OAuthConsentApi::authorizeComplete(answer));
    ADD_FAILURE() << "an answer without an address must fail";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 0);
    EXPECT_EQ(e.message(), "The connection could not be completed.");
  }
}

TEST_F(AiClientRequestsTest, EveryIdIsOneSegmentAndAnUnusableOneSendsNothing) {
  // An operation that has an id in its path. prefix and suffix are the fixed parts around that id,
  // so the expected path is prefix, escaped id, suffix; method tells this request from others that
  // the operation may send.
  struct Client {
    const char* name;
    QString prefix;
    QString suffix;
    std::function<Call(QString)> call;
    const char* method;
  };
  const std::vector<Client> clients{
      {"host job", "/AiProvider/hosts/", "/install",
       [](QString id) { return callOf<bool>([id] { return AiProviderApi::installBackend(id, "ollama"); }); }, "POST"},
      {"hub token", "/AiProvider/hosts/", "/device-token",
       [](QString id) { return callOf<HubDeviceTokenMint>([id] { return AiProviderApi::mintHubDeviceToken(id, ""); }); }, "POST"},
      {"wallet", "/wallet/", "",
       [this](QString id) {
         users.insert("access-u1", id);  // the bearer's own wallet, whatever its id
         return callOf<QList<WalletBalance>>([id] { return BillingService::listWallets(id); });
       },
       "GET"},
      {"currency", "/wallet/u1/", "/transactions",
       [this](QString id) {
         // The wallet row before this one has left the token mapped to the last id it tried, so
         // the owner is set back to u1, whose wallet path is used here.
         users.insert("access-u1", "u1");
         return callOf<QList<WalletTransaction>>([id] { return BillingService::listTransactions("u1", id); });
       },
       "GET"},
      {"MCP server", "/mcp-access/servers/", "",
       [](QString id) { return callOf<UserMcpServer>([id] { return UserMcpServersApi::update(id, UserMcpServerChange{}); }); },
       "PUT"},
      {"blocked user", "/Report/block/", "", [](QString id) { return callOf<bool>([id] { return ModerationApi::unblock(id); }); },
       "DELETE"},
  };
  struct Id {
    QString id;
    const char* segment;  // null: refused
  };
  // Pasted in unescaped, "/" would add a segment, "?" would start a query and "#" a fragment,
  // which is not sent; "&host=x" matters for the query check at the end. "é" becomes its two
  // escaped UTF-8 bytes. The dot forms are refused because URL handling can resolve them as path
  // steps even when they are escaped.
  const std::vector<Id> ids{{"a/b", "a%2Fb"},          {"..", nullptr},         {".", nullptr},
                            {"?x=1", "%3Fx%3D1"},      {"#top", "%23top"},      {"&host=x", "%26host%3Dx"},
                            {QString::fromUtf8("é"), "%C3%A9"}, {"", nullptr}};
  // A 404 here sends unblock on to its DELETE, the request that has the id in its path and that
  // the last row looks for.
  backend.on("POST", "/Report/unblock", failure("gone", 404));
  for (const Client& c : clients) {
    for (const Id& id : ids) {
      SCOPED_TRACE(std::string(c.name) + " " + id.id.toStdString());
      backend.clearLog();
      backend.on(c.method, c.prefix + "*", ok());
      const auto done = startCall(c.call(id.id));
      ASSERT_TRUE(drive([&] { return *done; }));
      // Filtering by prefix and method leaves out the first POST of unblock, which goes to a fixed
      // path whatever the id is.
      QStringList reached;
      for (const RecordedRequest& r : backend.requests())
        if (r.path.startsWith(c.prefix) && r.method == QLatin1String(c.method)) reached << r.path;
      if (!id.segment) {
        EXPECT_TRUE(reached.isEmpty()) << reached.join(' ').toStdString();
        continue;
      }
      // Comparing whole lists demands one request with the id escaped once: "a/b" gives
      // "/AiProvider/hosts/a%2Fb/install", and escaping twice would show as "%252F".
      EXPECT_EQ(reached, QStringList{c.prefix + QLatin1String(id.segment) + c.suffix});
      // If the id "?x=1" had been split at its question mark, x would show up here as a query.
      for (const RecordedRequest& r : backend.requests()) EXPECT_TRUE(r.query.isEmpty()) << r.path.toStdString();
    }
  }
  // A host in a query is one value of its own parameter.
  for (const Id& id : ids) {
    SCOPED_TRACE(id.id.toStdString());
    backend.clearLog();
    backend.on("GET", "/AiProvider/voices", ok(QJsonObject{{"voices", QJsonArray{"jenny"}}}));
    const auto done = startCall(callOf<QStringList>([h = id.id] { return AiProviderApi::voices(h); }));
    ASSERT_TRUE(drive([&] { return *done; }));
    const auto sent = backend.requestsTo("/AiProvider/voices");
    if (id.id.isEmpty()) {
      EXPECT_TRUE(sent.isEmpty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1);
    const QUrlQuery& q = sent.first().query;
    EXPECT_EQ(q.queryItemValue("host", QUrl::FullyDecoded), id.id);
    EXPECT_EQ(q.allQueryItemValues("backend"), QStringList{"edge-tts"});
    // Two items in all: an unescaped "&host=x" would have added a second host and made three.
    EXPECT_EQ(q.queryItems().size(), 2);
  }
}

TEST_F(AiClientRequestsTest, HostsAnswerTheAccountsLastListWithin20Seconds) {
  backend.on("GET", "/AiProvider/hosts", failure("down"));
  EXPECT_TRUE(taskResult(AiProviderApi::hosts()).isEmpty()) << "no success yet: no hosts";
  backend.on("GET", "/AiProvider/hosts",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"DeviceId", "desk"}, {"LoadedModels", QJsonArray{"qwen"}}}, 4}}}));
  // This success fills the account's last list, which the timed-out call below falls back on. The
  // bare 4 among the hosts is dropped.
  const auto first = taskResult(AiProviderApi::hosts());
  ASSERT_EQ(first.size(), 1);
  EXPECT_EQ(first[0].deviceId, "desk");

  // The failed call at the start may have left an event, so the list is emptied before events are
  // counted.
  crashes->events.clear();
  backend.clearLog();
  backend.on("GET", "/AiProvider/hosts", FakeReply::never());
  auto result = std::make_shared<std::optional<QList<AiHost>>>();
  // The shared result is passed as a parameter and not captured. Parameters are copied into the
  // coroutine frame, while the temporary lambda and its captures are gone after this statement,
  // with the task still waiting.
  [](std::shared_ptr<std::optional<QList<AiHost>>> out) -> QCoro::Task<> { *out = co_await AiProviderApi::hosts(); }(result);
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/hosts"));
  const qint64 start = clock.monotonicMs();
  // 19.8 s is just short of the limit, and events are processed so that a timer due by then would
  // have run. The check that follows therefore shows that the call still waits.
  clock.advance(Millis(19800));
  QCoreApplication::processEvents();
  EXPECT_FALSE(result->has_value()) << "gave up before 20 s";
  ASSERT_TRUE(drive([&] { return result->has_value(); }, Millis(50)));
  // The bound of 20500 ms leaves half a second beyond the limit, room for the 50 ms steps.
  EXPECT_LE(clock.monotonicMs() - start, 20500);
  ASSERT_EQ((*result)->size(), 1);
  EXPECT_EQ((*result)->at(0).deviceId, "desk");
  // The attempt still under way runs out on its own; the failure counts once.
  for (int i = 0; i < 40; ++i) {
    // Forty more seconds, one at a time with events processed in between, so that timers started
    // by earlier steps get their turn too.
    clock.advance(Millis(1000));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(crashes->at("AiProviderApi.hosts").size(), 1);
  EXPECT_EQ(crashes->events.size(), 1);

  // A request that brought no answer ended in the kept list for u1. For u2 the failure must give
  // an empty list, which shows that the list belongs to an account.
  switchTo("u2");
  backend.on("GET", "/AiProvider/hosts", failure("down"));
  EXPECT_TRUE(taskResult(AiProviderApi::hosts()).isEmpty()) << "another account's hosts are not this one's";
}

TEST_F(AiClientRequestsTest, ModerationAnswersFalseInsteadOfRaising) {
  struct Failure {
    const char* name;
    std::function<FakeReply()> reply;
  };
  const std::vector<Failure> failures{{"server error", [] { return failure("boom"); }},
                                      {"dropped connection", [] { return dropped(); }}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    for (const char* path : {"/Report/block", "/Report/unblock", "/Report"}) backend.on("POST", path, f.reply());
    // The fallback has to fail too, or unblock would answer true through its DELETE.
    backend.on("DELETE", "/Report/block/*", f.reply());
    for (const auto& call : std::vector<std::function<QCoro::Task<bool>()>>{
             [] { return ModerationApi::block("u7"); }, [] { return ModerationApi::unblock("u7"); },
             [] { return ModerationApi::report("", "spam", "", std::nullopt, "user"); }}) {
      // The optional stays empty if the call raises, so comparing it with a filled false tells an
      // answer of false from an exception that ended the call early.
      auto answer = std::make_shared<std::optional<bool>>();
      const auto done = startCall([call, answer]() -> QCoro::Task<> { *answer = co_await call(); });
      ASSERT_TRUE(drive([&] { return *done; }, Millis(50)));
      EXPECT_EQ(*answer, std::optional<bool>(false));
    }
  }
  // block has its id in the body, where a dot cannot alter the path, yet the same ids are refused
  // there too: the answer is false and no request is made.
  for (const char* id : {"", ".", ".."}) {
    backend.clearLog();
    EXPECT_FALSE(taskResult(ModerationApi::block(id)));
    EXPECT_FALSE(taskResult(ModerationApi::unblock(id)));
    EXPECT_TRUE(backend.requests().isEmpty());
  }

  // Unblocking falls back to deleting the block.
  backend.clearLog();
  backend.on("POST", "/Report/unblock", failure("not here", 404));
  backend.on("DELETE", "/Report/block/*", ok());
  EXPECT_TRUE(taskResult(ModerationApi::unblock("u 7")));
  // The POST comes first, and its 404 leads to the DELETE, whose success decides the result. The
  // id is escaped in that path, "u 7" becoming "u%207".
  ASSERT_EQ(backend.requests().size(), 2);
  EXPECT_EQ(backend.requests()[1].path, "/Report/block/u%207");
  backend.clearLog();
  backend.on("POST", "/Report/unblock", ok());
  EXPECT_TRUE(taskResult(ModerationApi::unblock("u7")));
  EXPECT_EQ(backend.requests().size(), 1) << "no fallback after a success";
}

TEST_F(AiClientRequestsTest, ReadingAnswers) {
  // Payment options: the server's lists in their case, else the fallbacks.
  backend.on("GET", "/payments/currencies", ok(QJsonObject{{"currencies", QJsonArray{"gbp", "usd"}}, {"Methods", QJsonArray{"STRIPE", "Pay_By_Bank"}}}));
  // Both lists are brought to one case whatever the server sends, currencies to upper and methods
  // to lower. The keys are found in either spelling, here "currencies" beside "Methods".
  PaymentOptions options = taskResult(BillingService::paymentOptions("GB"));
  EXPECT_EQ(options.currencies, QStringList({"GBP", "USD"}));
  EXPECT_EQ(options.methods, QStringList({"stripe", "pay_by_bank"}));
  EXPECT_EQ(options.methodLabels(), QStringList({"Card", "Pay by Bank"}));
  backend.on("GET", "/payments/currencies", ok(QJsonObject{{"currencies", QJsonArray{}}}));
  // An empty list in a good answer is replaced by four built-in currencies, IRR included although
  // the country is IR; the missing methods become stripe alone.
  options = taskResult(BillingService::paymentOptions("IR"));
  EXPECT_EQ(options.currencies, QStringList({"GBP", "USD", "EUR", "IRR"})) << "an empty answer is not a failure";
  EXPECT_EQ(options.methods, QStringList({"stripe"}));
  backend.on("GET", "/payments/currencies", failure("down"));
  // When the request fails the country does matter, whatever its case: "ir" gets the list without
  // IRR, and "GB" gets all four. The empty answer above was not narrowed this way, so the two
  // fallbacks must be kept apart.
  EXPECT_EQ(taskResult(BillingService::availableCurrencies("ir")), QStringList({"GBP", "USD", "EUR"}));
  EXPECT_EQ(taskResult(BillingService::availableCurrencies("GB")), QStringList({"GBP", "USD", "EUR", "IRR"}));

  // Wallets: a bare list, another user's wallet refused by the backend.
  backend.on("GET", "/wallet/u1", FakeReply::json(QJsonArray{QJsonObject{{"CurrencyIso", "GBP"}, {"AmountMinor", "1250"}}, 3}));
  // A bare array is read as well as a wrapped one. The 3 in it is dropped, and the text "1250"
  // becomes a number.
  const auto wallets = taskResult(BillingService::listWallets("u1"));
  ASSERT_EQ(wallets.size(), 1);
  EXPECT_EQ(wallets[0].amountMinor, 1250);
  backend.on("GET", "/wallet/u2", ok());
  EXPECT_THROW(taskResult(BillingService::listWallets("u2")), ApiException);
  backend.on("GET", "/wallet/u1/GBP/transactions",
             ok(QJsonObject{{"transactions", QJsonArray{QJsonObject{{"Type", 1}, {"AmountMinor", 200}}}}}));
  EXPECT_EQ(taskResult(BillingService::listTransactions("u1", "GBP")).size(), 1);
  // Rows are found under "value" as well as under "transactions". One whose type is the text "1"
  // raises for the whole list, so no partial history is returned.
  backend.on("GET", "/wallet/u1/GBP/transactions", ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"Type", "1"}}}}}));
  EXPECT_THROW(taskResult(BillingService::listTransactions("u1", "GBP")), ApiException) << "a type must be an integer";

  // Payment authorisation never fails.
  backend.on("POST", "/payments/authorize", ok(QJsonObject{{"Token", "pat-9"}}));
  EXPECT_EQ(taskResult(BillingService::requestPaymentAuthorization({})), "pat-9");
  backend.on("POST", "/payments/authorize", failure("no face"));
  // The failure comes back as an empty token and not as an exception, so callers must test for the
  // empty text before they use it.
  EXPECT_EQ(taskResult(BillingService::requestPaymentAuthorization({})), "");

  // Active subscriptions from the entitlements.
  backend.on("GET", "/entitlements/me",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"productId", "p1"}, {"name", "Pro"}, {"startsAt", "2026-01-01"},
                                                             {"subscription", QJsonObject{{"isActive", true}, {"expiresAt", "2027-01-01"}}}},
                                                 QJsonObject{{"productId", "p2"}, {"subscription", QJsonObject{{"isActive", false}}}},
                                                 QJsonObject{{"productId", "p3"}}}}}));
  const auto active = taskResult(BillingService::listActive());
  ASSERT_EQ(active.size(), 1);
  EXPECT_EQ(active[0].productId, "p1");
  EXPECT_EQ(active[0].productName, "Pro");
  EXPECT_EQ(active[0].startDate, "2026-01-01") << "the entitlement's start when the subscription has none";
  EXPECT_EQ(active[0].endDate, "2027-01-01");
  EXPECT_EQ(active[0].subscriptionType, "Subscription");
  EXPECT_FALSE(active[0].id);
  backend.on("GET", "/entitlements/me", failure("down"));
  EXPECT_TRUE(taskResult(BillingService::listActive()).isEmpty());
  backend.on("POST", "/Billing/subscription/cancel", failure("down"));
  EXPECT_FALSE(taskResult(BillingService::cancel()));

  // The catalogue: strict plan numbers, a list that must be a list.
  backend.on("GET", "/products", ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"Product", QJsonObject{{"Id", "p1"}}},
                                                                                 {"plans", QJsonArray{QJsonObject{{"priceMinor", 999}}, 1}}}}}}));
  const auto catalog = taskResult(ProductsService::getCatalog());
  ASSERT_EQ(catalog.size(), 1);
  EXPECT_EQ(catalog[0].product.id, "p1");
  // The bare 1 is dropped from the plans, but a plan object with a bad number is not: below, the
  // text "3" as a duration fails the whole catalogue.
  ASSERT_EQ(catalog[0].plans.size(), 1);
  EXPECT_EQ(catalog[0].plans[0].priceMinor, 999);
  // The first case is well-formed but has its list under "products"; without "value" the client
  // raises instead of returning an empty catalogue.
  for (const QJsonObject& bad : {QJsonObject{{"products", QJsonArray{}}},
                                 QJsonObject{{"value", QJsonArray{QJsonObject{{"plans", QJsonArray{QJsonObject{{"durationMonths", "3"}}}}}}}}}) {
    backend.on("GET", "/products", ok(bad));
    EXPECT_THROW(taskResult(ProductsService::getCatalog()), ApiException);
  }

  // MCP lists: rows without their key are dropped; defaults.
  backend.on("GET", "/mcp-access/servers", ok(QJsonObject{{"servers", QJsonArray{QJsonObject{{"id", "m1"}}, "x"}}}));
  const UserMcpServersResult servers = taskResult(UserMcpServersApi::list());
  EXPECT_EQ(servers.servers.size(), 1);
  // The reply gives no limit, so the maximum of 10 is the client's default.
  EXPECT_EQ(servers.max, 10);
  backend.on("GET", "/mcp-access/resources",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"Resource", "calendar"}}, QJsonObject{{"label", "no key"}}}}}));
  const auto resources = taskResult(McpAccessApi::resources());
  ASSERT_EQ(resources.size(), 1);
  // Defaults for a reply that is silent on both: the resource is enabled but may not be written
  // to.
  EXPECT_TRUE(resources[0].enabled);
  EXPECT_FALSE(resources[0].canWrite);
  backend.on("GET", "/shareabledevices/my-devices", ok(QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", "cam"}}, QJsonObject{{"name", "x"}}}}}));
  const auto owned = taskResult(McpAccessApi::myDevices());
  ASSERT_EQ(owned.size(), 1);
  // A device without a name shows its id. The second row has a name but no id and is dropped,
  // since the id is its key.
  EXPECT_EQ(owned[0].name, "cam");
  EXPECT_EQ(owned[0].type, "device");
  backend.on("GET", "/mcp-access/my-shares",
             ok(QJsonObject{{"shares", QJsonArray{QJsonObject{{"deviceId", "cam"}, {"sharedUserId", "u2"}, {"McpEnabled", true}},
                                                  QJsonObject{{"deviceId", "cam"}}}}}));
  const auto shares = taskResult(McpAccessApi::myShares());
  // A share needs both the device and the user; the second row has the device alone and is
  // dropped.
  ASSERT_EQ(shares.size(), 1);
  EXPECT_TRUE(shares[0].mcpEnabled);

  // Host queries and tokens.
  backend.on("GET", "/AiProvider/sttLanguages", ok(QJsonObject{{"Languages", QJsonArray{"en", "fa"}}}));
  EXPECT_EQ(taskResult(AiProviderApi::sttLanguages("desk")), QStringList({"en", "fa"}));
  backend.on("GET", "/AiProvider/sttLanguages", ok(QJsonObject{{"languages", "en"}}));
  // A text where the list belongs raises here, while listHubDeviceTokens, tried next, answers the
  // same kind of reply with an empty list.
  EXPECT_THROW(taskResult(AiProviderApi::sttLanguages("desk")), ApiException);
  backend.on("GET", "/AiProvider/hosts/hub/device-token", ok(QJsonObject{{"tokens", "none"}}));
  EXPECT_TRUE(taskResult(AiProviderApi::listHubDeviceTokens("hub")).isEmpty());
  backend.on("GET", "/AiProvider/default-hf-token", failure("down"));
  EXPECT_EQ(taskResult(AiProviderApi::getDefaultHfToken()), "");

  // Personas: the first present list key decides.
  backend.on("GET", "/Persona", ok(QJsonObject{{"Data", QJsonArray{QJsonObject{{"id", "p1"}}, QJsonObject{{"name", "no id"}}}},
                                               {"personas", QJsonArray{QJsonObject{{"id", "p2"}}}}}));
  // Data is found first and used alone: p2 under personas is neither added nor used in place of
  // the row dropped for having no id.
  const auto personas = taskResult(PersonaApi::list());
  ASSERT_EQ(personas.size(), 1);
  EXPECT_EQ(personas[0].id, "p1");
}

}  // namespace
