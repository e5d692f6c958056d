// The connectors client against the fake backend: lenient readers, the link
// body, ids as one path segment, the end of a browser sign-in, whether the
// model on this computer can take a connector on, and a key that reaches
// neither crash reports, breadcrumbs nor the diagnostic log.

#include "connectors_world.h"

#include "core/config/app_config.h"
#include "core/observability/crash_reporter.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/shared/services/storage/preferences.h"
#include "features/settings/data/connectors_api.h"
#include "features/settings/data/local_ai_capability.h"
#include "features/settings/data/oauth_grants_api.h"
#include "l10n/app_localizations.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// Calls the connector and grant clients through runTask and compares their answers with what the
// fake backend or a scripted browser was told to say. Several tests are tables: each row sets a
// reply, a script or stored preferences and then makes the same call, so a new case is a new row.
// runTask wraps an answer in an optional of its own, separate from one the client may return. A
// reply registered for a route replaces the earlier one, so it has to be set before the call it is
// meant for.
class ConnectorsApiTest : public ConnectorsWorld {
protected:
  // A run without a result gives an empty list here, just as an answer without items does.
  QList<ConnectorCatalogItem> catalogue(const FakeReply& reply) {
    backend.on("GET", "/Connectors/available", reply);
    return runTask(ConnectorsApi::getCatalog()).value_or(QList<ConnectorCatalogItem>{});
  }
};

TEST_F(ConnectorsApiTest, ListsArriveBareOrUnderValueAndNothingElse) {
  // The entry in the middle is not an object and must be skipped without losing the one after it.
  // The two ids also differ in the case of their key.
  const QJsonArray two{QJsonObject{{"id", "gmail"}}, QJsonValue("not an object"), QJsonObject{{"Id", "github"}}};
  struct Case {
    const char* name;
    FakeReply reply;
    QStringList ids;
  };
  const std::vector<Case> cases{
      {"bare list", FakeReply::json(two), {"gmail", "github"}},
      {"under value", ok(QJsonObject{{"value", two}}), {"gmail", "github"}},
      {"under Value", ok(QJsonObject{{"Value", two}}), {"gmail", "github"}},
      {"under items", ok(QJsonObject{{"items", two}}), {}},
      {"not a list", ok(QJsonObject{{"value", "gmail"}}), {}},
      {"server error", failure(), {}},
      {"signed out", failure(401), {}},
  };
  // The refresh is refused too, so the 401 row cannot get a new token and ends with an empty list
  // like the other failures.
  backend.on("POST", "/token/refresh", refusal());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList ids;
    for (const ConnectorCatalogItem& item : catalogue(c.reply)) ids.append(item.id);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(ConnectorsApiTest, RecordsTakeTheirDefaultsAndOnlyRealBooleans) {
  // Each record leaves something out or sends it in the wrong type: a has no kind, b uses
  // capitalised keys, halvix sends its tools as a text, and d has a kind the client does not know.
  const QList<ConnectorCatalogItem> items = catalogue(ok(QJsonArray{
      QJsonObject{{"id", "a"}, {"name", "A"}, {"description", ""}, {"alwaysAvailable", "true"},
                  {"tools", QJsonArray{"one", QJsonValue(), "", 7}}},
      QJsonObject{{"Id", "b"}, {"AuthKind", "apikey"}, {"Description", "Keys"}, {"AlwaysAvailable", true}},
      QJsonObject{{"id", "halvix"}, {"authKind", "none"}, {"tools", "list_devices"}},
      QJsonObject{{"id", "d"}, {"authKind", "magic"}}}));
  ASSERT_EQ(items.size(), 4);
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  EXPECT_TRUE(items[0].isOauth()) << "no kind is a sign-in";
  // An empty description is read as none.
  EXPECT_EQ(items[0].description, std::nullopt);
  EXPECT_FALSE(items[0].alwaysAvailable) << "the text \"true\" is not true";
  // Null and the empty text are dropped from the tools, while the number 7 is kept as text.
  EXPECT_EQ(items[0].tools, (QStringList{"one", "7"}));
  EXPECT_EQ(items[0].localizedAuthLabel(t), "Sign in (OAuth)");
  EXPECT_TRUE(items[1].needsApiKey());
  EXPECT_TRUE(items[1].alwaysAvailable);
  EXPECT_EQ(items[1].description, QString("Keys"));
  EXPECT_EQ(items[1].localizedAuthLabel(t), "API key");
  EXPECT_TRUE(items[2].isHalvix());
  // A single text in place of a list gives no tools, not a list of one.
  EXPECT_TRUE(items[2].tools.isEmpty());
  EXPECT_EQ(items[2].localizedAuthLabel(t), "No sign-in");
  // A kind without its own label is shown as the word that was sent.
  EXPECT_EQ(items[3].localizedAuthLabel(t), "magic");

  backend.on("GET", "/Connectors/mine",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "l1"}, {"connectorId", "a"}, {"status", "Active"},
                                                             {"enabled", "false"}, {"linkedAt", "2026-01-02T03:04:05Z"},
                                                             {"Surfaces", QJsonArray{"hub", "cloud"}}},
                                                 QJsonObject{{"id", "l2"}, {"enabled", false}, {"linkedAt", "soon"}}}}}));
  const QList<UserConnector> links = runTask(ConnectorsApi::getMine()).value_or(QList<UserConnector>{});
  ASSERT_EQ(links.size(), 2);
  // A value that is not a boolean falls back to the field's default. That default is true for
  // enabled and false for alwaysAvailable, which is why two texts have opposite results in this
  // test.
  EXPECT_TRUE(links[0].enabled) << "the text \"false\" is not false";
  // The status was sent as Active, so its case does not matter; the second link has no status and
  // is not active.
  EXPECT_TRUE(links[0].isActive());
  EXPECT_EQ(links[0].surfaces, (QStringList{"hub", "cloud"}));
  ASSERT_TRUE(links[0].linkedAt);
  EXPECT_EQ(links[0].linkedAt->toUTC(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
  EXPECT_FALSE(links[1].enabled);
  // A text that is not a date leaves linkedAt empty, and the link itself is still listed.
  EXPECT_FALSE(links[1].linkedAt);
  EXPECT_FALSE(links[1].isActive());
}

TEST_F(ConnectorsApiTest, TheLinkBodyHoldsOnlyWhatWasGivenAndTheAnswerNamesTheNextStep) {
  backend.on("POST", "/Connectors/link", ok(QJsonObject{{"status", "active"}, {"id", "l9"}}));
  const auto result = runTask(ConnectorsApi::link(QString(), "gmail", {}));
  // Two optionals are checked: the outer one says the task ended, the inner one that the client
  // got a usable answer.
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->outcome, ConnectorLinkOutcome::linked);
  // The whole body is compared, so a null key or an empty surfaces list must leave its field out;
  // sending it as null or empty would fail here.
  EXPECT_EQ(backend.requestsTo("/Connectors/link").last().json(),
            (QJsonObject{{"connectorId", "gmail"}, {"appRedirect", "halvix://connectors-callback"}}));

  (void)runTask(ConnectorsApi::link(QString("sk-1"), "github", {"cloud", "local"}));
  EXPECT_EQ(backend.requestsTo("/Connectors/link").last().json(),
            (QJsonObject{{"connectorId", "github"}, {"apiKey", "sk-1"}, {"surfaces", QJsonArray{"cloud", "local"}},
                         {"appRedirect", "halvix://connectors-callback"}}));

  struct Case {
    QJsonObject answer;
    ConnectorLinkOutcome outcome;
    std::optional<QString> url;
  };
  // The names of the fields may be capitalised but the status values may not: Status is read,
  // while OAUTH_REDIRECT matches no known status and falls through to linked. An empty address is
  // read as none, so the outcome can be authorize with nothing to open.
  const std::vector<Case> cases{
      {{{"status", "oauth_redirect"}, {"authorizationUrl", "https://id.example/auth"}}, ConnectorLinkOutcome::authorize,
       QString("https://id.example/auth")},
      {{{"Status", "oauth_flow_pending"}, {"AuthorizationUrl", ""}}, ConnectorLinkOutcome::authorize, std::nullopt},
      {{{"status", "connector_not_configured"}, {"provider", "google"}}, ConnectorLinkOutcome::notConfigured, std::nullopt},
      {{{"status", "OAUTH_REDIRECT"}}, ConnectorLinkOutcome::linked, std::nullopt},
  };
  for (const Case& c : cases) {
    // The reader is called directly here, so these rows need no reply from the backend.
    const ConnectorLinkResult r = ConnectorLinkResult::fromJson(c.answer);
    EXPECT_EQ(r.outcome, c.outcome) << toString(r.outcome).toStdString();
    EXPECT_EQ(r.authorizationUrl, c.url);
  }

  backend.on("POST", "/Connectors/link", failure());
  const auto failed = runTask(ConnectorsApi::link(QString(), "gmail", {}));
  // The call itself came to its end, so the outer optional is set and only the inner one is empty.
  ASSERT_TRUE(failed);
  EXPECT_FALSE(*failed) << "a failed link is none";
}

TEST_F(ConnectorsApiTest, UnlinkAndSwitchSendTheLinkIdAsOnePathSegment) {
  // The slash inside the id must travel as %2F. Unescaped, a/b would become two path segments and
  // name another route.
  backend.on("DELETE", "/Connectors/a%2Fb", ok());
  backend.on("POST", "/Connectors/a%2Fb/enabled", FakeReply::json(QJsonObject{{"success", true}}));
  EXPECT_TRUE(runTask(ConnectorsApi::unlink("a/b")).value_or(false));
  EXPECT_TRUE(runTask(ConnectorsApi::setEnabled("a/b", false)).value_or(false)) << "an answer without data counts";
  EXPECT_EQ(backend.requestsTo("/Connectors/a%2Fb/enabled").last().json(), (QJsonObject{{"enabled", false}}));

  backend.on("DELETE", "/Connectors/a%2Fb", FakeReply::json(QJsonObject{{"success", false}}));
  backend.on("POST", "/Connectors/a%2Fb/enabled", failure());
  // The fallback is the opposite of what is expected, true here and false above, so a task that
  // gives no result fails the check and cannot pass by accident.
  EXPECT_FALSE(runTask(ConnectorsApi::unlink("a/b")).value_or(true));
  EXPECT_FALSE(runTask(ConnectorsApi::setEnabled("a/b", true)).value_or(true));
  // In a URL path two dots mean the parent, so such an id cannot be a segment of its own.
  EXPECT_FALSE(runTask(ConnectorsApi::unlink("..")).value_or(true)) << "a dot-dot id is never sent";
  EXPECT_EQ(count("DELETE", "/Connectors/.."), 0);

  // The question mark is escaped as %3F as well, since it would otherwise end the path and begin
  // the query.
  backend.on("POST", "/oauth/grants/g%2F1%3Fx/revoke", ok());
  EXPECT_TRUE(runTask(OauthGrantsApi::revokeGrant("g/1?x")).value_or(false));
}

TEST_F(ConnectorsApiTest, TheEndOfABrowserSignInIsReadFromItsReturnOrItsError) {
  // The shared instance takes ownership and the plain pointer stays for the scripts and the checks
  // below.
  auto* session = new ScriptedBrowserSession;
  OAuthBrowserSession::setInstance(std::unique_ptr<OAuthBrowserSession>(session));
  struct Case {
    const char* name;
    std::function<void()> script;
    ConnectorAuthStatus status;
    std::optional<QString> detail;
  };
  // Each script sets the browser's answer or error before authorize is called. The status value is
  // compared without regard to case, so LINKED counts, and an unknown one becomes the detail of a
  // failure. An error that speaks of cancel or abort counts as the user's own choice and carries
  // no detail; another error is a session_error.
  const std::vector<Case> cases{
      {"Status in capitals", [&] { session->answer("halvix://connectors-callback?Status=LINKED"); },
       ConnectorAuthStatus::linked, std::nullopt},
      {"no status", [&] { session->answer("halvix://connectors-callback"); }, ConnectorAuthStatus::failed,
       QString("unknown")},
      {"admin blocked", [&] { session->answer("halvix://connectors-callback?status=admin_blocked"); },
       ConnectorAuthStatus::failed, QString("admin_blocked")},
      {"Cancel", [&] { session->fail("User pressed Cancel"); }, ConnectorAuthStatus::cancelled, std::nullopt},
      {"abort", [&] { session->fail("flow abort"); }, ConnectorAuthStatus::cancelled, std::nullopt},
      {"other error", [&] { session->fail("browser crashed"); }, ConnectorAuthStatus::failed, QString("session_error")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    const auto result = runTask(ConnectorOAuthLauncher::authorize("https://id.example/auth?x=1"));
    ASSERT_TRUE(result);
    // The statuses are compared by name, so a failing row prints words and not numbers.
    EXPECT_EQ(toString(result->status), toString(c.status));
    EXPECT_EQ(result->detail, c.detail);
  }
  EXPECT_EQ(session->schemes.value(0), "halvix");

  // The configuration is shared, so a copy is kept and only the scheme is cleared in a second one.
  const AppConfig before = AppConfig::current();
  AppConfig noScheme = before;
  noScheme.urlScheme.clear();
  AppConfig::setCurrent(noScheme);
  const int opened = int(session->opened.size());
  const auto unsupported = runTask(ConnectorOAuthLauncher::authorize("https://id.example/auth"));
  // Put back before the checks, because a failing ASSERT leaves the test at once and the empty
  // scheme would remain.
  AppConfig::setCurrent(before);
  ASSERT_TRUE(unsupported);
  EXPECT_EQ(unsupported->status, ConnectorAuthStatus::unsupportedProduct);
  EXPECT_EQ(unsupported->detail, QString("product_has_no_app_redirect"));
  EXPECT_EQ(session->opened.size(), opened) << "nothing is opened without a return scheme";
}

TEST_F(ConnectorsApiTest, TheLocalModelTakesSmallConnectorsAndOnlyAMissingKeyFallsThrough) {
  // The model takes up to ten tools: tool0 to tool9 pass, and tool10 makes eleven and is refused.
  LocalAiCapability model{QString("qwen-small")};
  ConnectorCatalogItem connector;
  connector.id = "github";
  for (int i = 0; i < 10; ++i) connector.tools.append(QString("tool%1").arg(i));
  EXPECT_TRUE(model.canRun(connector)) << "ten tools";
  connector.tools.append("tool10");
  EXPECT_FALSE(model.canRun(connector)) << "eleven tools";
  connector.id = "halvix";
  EXPECT_TRUE(model.canRun(connector)) << "the product's own, whatever its size";
  // The connector still has eleven tools and no longer the special id, so alwaysAvailable alone
  // lifts the limit here.
  connector.id = "big";
  connector.alwaysAvailable = true;
  EXPECT_TRUE(model.canRun(connector));

  struct Case {
    const char* name;
    QList<std::pair<QString, QString>> stored;
    std::optional<QString> model;
  };
  // The keys are tried from the newest to the oldest, and the first one that is stored decides. A
  // stored empty text therefore ends the search without a model, while a key that is absent passes
  // it on: with b under the second key and c under the third, the answer is b.
  const std::vector<Case> cases{
      {"nothing stored", {}, std::nullopt},
      {"the current key", {{"halvix.selectedLocalModel", "a"}, {"selectedLocalModel", "b"}}, QString("a")},
      {"an empty current key stops", {{"halvix.selectedLocalModel", ""}, {"selectedLocalModel", "b"}}, std::nullopt},
      {"the older key", {{"selectedLocalModel", "b"}, {"edge_ai_selected_model", "c"}}, QString("b")},
      {"the oldest key", {{"edge_ai_selected_model", "c"}}, QString("c")},
  };
  Preferences& prefs = Preferences::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preferences are shared between the rows, so all the keys are cleared first; a newer key left
    // from the row before would hide the older one under test.
    for (const char* key : LocalAiCapability::modelKeys) (void)prefs.remove(QString::fromLatin1(key));
    for (const auto& [key, value] : c.stored) (void)prefs.setString(key, value);
    const LocalAiCapability loaded = LocalAiCapability::load();
    EXPECT_EQ(loaded.model, c.model);
    EXPECT_EQ(loaded.hasModel(), c.model.has_value());
  }
}

TEST_F(ConnectorsApiTest, AnApiKeyReachesNoReportBreadcrumbOrLog) {
  (void)runTask(DiagnosticLogService::instance().init(), Millis(10000));
  const QString key = QStringLiteral("sk-live-7d1e0c9b8a");
  // The key is sent three times, through a server error, a refusal with a message and a success,
  // because each outcome may report or log something different.
  backend.on("POST", "/Connectors/link", failure());
  (void)runTask(ConnectorsApi::link(key, "github", {"cloud"}));
  backend.on("POST", "/Connectors/link", FakeReply::json(QJsonObject{{"success", false}, {"message", "bad key"}}, 400));
  (void)runTask(ConnectorsApi::link(key, "github", {}));
  backend.on("POST", "/Connectors/link", ok(QJsonObject{{"status", "active"}}));
  (void)runTask(ConnectorsApi::link(key, "github", {}));
  // Work still queued after the calls gets its turn before the records are searched.
  settle();
  ASSERT_EQ(count("POST", "/Connectors/link"), 3);
  EXPECT_TRUE(backend.requestsTo("/Connectors/link").last().body.contains(key.toUtf8())) << "the key does leave with its call";
  const QByteArray bytes = key.toUtf8();
  // The whole event is turned into JSON, so the key would be found in whichever field it ended up.
  for (const CrashEvent& e : crashes->events)
    EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains(bytes));
  // A breadcrumb holds text in two places, its message and its data map, and both are searched.
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs()) {
    EXPECT_FALSE(b.message.contains(key));
    EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson().contains(bytes));
  }
  QFile log(DiagnosticLogService::instance().bufferFilePath());
  if (log.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(log.readAll().contains(bytes));
  }
}

}  // namespace
