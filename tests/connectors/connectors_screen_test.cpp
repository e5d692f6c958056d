// The connectors page offscreen with a scripted browser session: the cards
// in pinned order, every link outcome with its message, the key and surface
// sheets, unlinking, a failing switch going back, and two cards at work at
// once, each keeping its own controls off.

#include "connectors_world.h"

#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/services/storage/preferences.h"
#include "features/settings/presentation/controller/ai_connectors_controller.h"
#include "features/settings/presentation/screens/ai_connectors_screen.h"

#include <QLabel>

namespace {

// Makes names tool_0 up to tool_(n-1). The count is what the tests lean on: GitHub gets 11, more
// than the 8 tags its card is expected to show, while weather gets no tools and so no local-model
// line.
QJsonArray connectorTools(int n) {
  QJsonArray tools;
  for (int i = 0; i < n; ++i) tools.append(QString("tool_%1").arg(i));
  return tools;
}

// SetUp scripts the replies and the browser, and a test then calls open() to build the page on top
// of them. The helpers find a card or button by its object name on every call instead of keeping a
// pointer, because the page rebuilds its list after an outcome and an earlier card may be gone.
class ConnectorsScreenTest : public ConnectorsWorld {
protected:
  void SetUp() override {
    ConnectorsWorld::SetUp();
    // The fixture keeps a plain pointer so that tests can script answers, while the next line
    // hands ownership to OAuthBrowserSession. The pointer is good as long as this instance stays
    // installed, so a test must not install another and go on using it.
    session = new ScriptedBrowserSession;
    OAuthBrowserSession::setInstance(std::unique_ptr<OAuthBrowserSession>(session));
    (void)Preferences::instance().setString("halvix.selectedLocalModel", "qwen-3b");
    // The served order differs from the expected one on purpose: gmail, github, halvix, weather,
    // calendar. Missing fields matter too: weather has no name and no tools, and gmail and
    // calendar give no authKind, which for gmail comes out as an OAuth sign-in.
    backend.on("GET", "/Connectors/available",
               ok(QJsonArray{QJsonObject{{"id", "gmail"}, {"name", "Gmail"}, {"tools", connectorTools(3)}},
                             QJsonObject{{"id", "github"}, {"name", "GitHub"}, {"authKind", "apikey"}, {"tools", connectorTools(11)}},
                             QJsonObject{{"id", "halvix"}, {"name", "Halvix home"}, {"authKind", "none"},
                                         {"alwaysAvailable", true}, {"tools", connectorTools(12)}},
                             QJsonObject{{"id", "weather"}, {"authKind", "apikey"}, {"alwaysAvailable", true}},
                             QJsonObject{{"id", "calendar"}, {"name", "Calendar"}, {"description", "Events"}}}));
    // Two kinds of link: GitHub's status is written with a capital and must still count as linked,
    // whereas calendar's is pending and must leave its card offering to connect.
    mine(QJsonArray{QJsonObject{{"id", "l-gh"}, {"connectorId", "github"}, {"status", "Active"}, {"enabled", true},
                                {"surfaces", QJsonArray{"hub", "cloud"}}},
                    QJsonObject{{"id", "l-cal"}, {"connectorId", "calendar"}, {"status", "pending"}}});
  }
  void TearDown() override {
    // The page goes while the base fixture is still up. Left to the member's destructor, it would
    // outlive ConnectorsWorld::TearDown.
    page.reset();
    ConnectorsWorld::TearDown();
  }
  // Changes what the next load of the links gets. An open page does not notice by itself, so tests
  // call this just before the step that makes the page reload.
  void mine(const QJsonArray& links) { backend.on("GET", "/Connectors/mine", ok(links)); }
  // A failed ASSERT leaves only this function, not the test that called it, which is why callers
  // wrap it in ASSERT_NO_FATAL_FAILURE. The same goes for chooseSurface().
  void open() {
    page = std::make_unique<AiConnectorsScreen>();
    page->resize(700, 1400);
    page->show();
    ASSERT_TRUE(drive([&] { return !page->controller()->loading(); }));
    settle();
  }
  QWidget* cardOf(const QString& id) const { return visible(page.get(), "connector-card-" + id); }
  QString label(const QString& card, const char* name) const {
    auto* l = visible<QLabel>(cardOf(card), QString::fromLatin1(name));
    // A missing label gives a text that no expectation matches, so the check fails with a readable
    // value instead of crashing on null.
    return l ? l->text() : QString("<none>");
  }
  HalvixButton* button(const QString& card, const char* name) const {
    return visible<HalvixButton>(cardOf(card), QString::fromLatin1(name));
  }
  // Ends with the first sheet up: for weather, which needs a key, that is the key sheet, and for
  // gmail the surface sheet.
  void connect(const QString& id) {
    click(button(id, "connector-connect"));
    settle();
  }
  void chooseSurface(const char* which) {
    ASSERT_TRUE(panel()) << "no surface sheet";
    click(visible(panel(), QString("connector-surface-") + which));
    settle();
  }
  // With no snacks the index is -1, and value() then returns an empty string where at() would
  // assert.
  QString lastSnack() const { return panels.snacks.value(panels.snacks.size() - 1); }

  ScriptedBrowserSession* session = nullptr;
  std::unique_ptr<AiConnectorsScreen> page;
};

TEST_F(ConnectorsScreenTest, CardsShowPinnedOrderTagsLinksAndTheLocalModel) {
  ASSERT_NO_FATAL_FAILURE(open());
  QStringList order;
  for (const ConnectorCatalogItem& c : page->controller()->catalogue()) order.append(c.id);
  // The alwaysAvailable pair, halvix and weather, comes first, and the other three follow. Within
  // both groups the served order holds.
  EXPECT_EQ(order, (QStringList{"halvix", "weather", "gmail", "github", "calendar"}));

  EXPECT_EQ(label("weather", "connector-title"), "weather") << "no name: the id";
  EXPECT_EQ(label("gmail", "connector-subtitle"), "Sign in (OAuth)");
  EXPECT_EQ(label("calendar", "connector-subtitle"), "Events");
  // Weather is always available yet has no link, so it carries the chip and a connect button at
  // the same time.
  EXPECT_EQ(visible<HalvixChip>(cardOf("weather"), "connector-chip")->accessibleState().name, "Always on");
  EXPECT_EQ(visible<HalvixChip>(cardOf("github"), "connector-chip")->accessibleState().name, "Active");
  EXPECT_EQ(button("weather", "connector-connect")->label(), "Set up");
  EXPECT_EQ(button("gmail", "connector-connect")->label(), "Connect");
  EXPECT_EQ(button("calendar", "connector-connect")->label(), "Connect") << "a pending link is not linked";
  EXPECT_FALSE(visible(cardOf("gmail"), "connector-chip"));

  EXPECT_EQ(label("github", "connector-runs-on"), "Runs on: Hub, Cloud");
  EXPECT_TRUE(visible(cardOf("github"), "connector-enabled-github"));
  EXPECT_TRUE(button("github", "connector-unlink"));
  // The number of tools alone does not decide this line: halvix has 12 and runs locally, while
  // GitHub with 11 needs the cloud.
  EXPECT_EQ(label("github", "connector-local-line"), "Needs cloud AI — local model qwen-3b can't run this");
  EXPECT_EQ(label("halvix", "connector-local-line"), "Runs on your local model (qwen-3b)");
  EXPECT_EQ(label("gmail", "connector-local-line"), "Runs on your local model (qwen-3b)");
  EXPECT_EQ(visible(cardOf("github"), "connector-tools")->findChildren<QWidget*>("connector-tag").size(), 8);
  EXPECT_FALSE(visible(cardOf("weather"), "connector-local-line")) << "no tools, no line";
}

TEST_F(ConnectorsScreenTest, TheKeyAndSurfaceSheetsSendOnlyWhatTheUserChose) {
  ASSERT_NO_FATAL_FAILURE(open());
  // The reply would let a link succeed, so a request slipping out of one of the abandoned tries
  // would show up in the count below.
  backend.on("POST", "/Connectors/link", ok(QJsonObject{{"status", "active"}}));
  // Dismissed key sheet, empty key, dismissed surface sheet: nothing goes out.
  connect("weather");
  EXPECT_EQ(panels.title(), "Connect weather");
  panels.dismiss();
  settle();
  connect("weather");
  click(visible(panel(), "connector-key-continue"));
  settle();
  EXPECT_FALSE(panel()) << "an empty key stops at once";
  connect("weather");
  visible<HalvixTextField>(panel(), "connector-key-field")->setText("  sk-weather-1  ");
  click(visible(panel(), "connector-key-continue"));
  settle();
  EXPECT_EQ(panels.title(), "Where should weather run?");
  panels.dismiss();
  settle();
  // Covers all three abandoned tries together. Giving up is also silent, hence no snack.
  EXPECT_EQ(count("POST", "/Connectors/link"), 0);
  EXPECT_TRUE(panels.snacks.isEmpty());

  connect("weather");
  visible<HalvixTextField>(panel(), "connector-key-field")->setText("  sk-weather-1  ");
  click(visible(panel(), "connector-key-continue"));
  settle();
  // The reply to the link request carries just a status. The link itself arrives when the page
  // loads its links again, so the new list has to be in place before the surface is chosen.
  mine(QJsonArray{QJsonObject{{"id", "l-w"}, {"connectorId", "weather"}, {"status", "active"}}});
  ASSERT_NO_FATAL_FAILURE(chooseSurface("both"));
  ASSERT_TRUE(drive([&] { return page->controller()->linkOf("weather").has_value(); }));
  const QJsonObject body = backend.requestsTo("/Connectors/link").last().json();
  EXPECT_EQ(body.value("apiKey").toString(), "sk-weather-1") << "trimmed";
  // The single choice "both" is sent as two surfaces, cloud and local.
  EXPECT_EQ(body.value("surfaces").toArray(), (QJsonArray{"cloud", "local"}));
  EXPECT_EQ(panels.snacks, (QStringList{"weather linked"}));
}

// Runs the cases one after another on the same page. The links reply never gains a gmail entry, so
// even after the "linked" case the card offers Connect again and the next case can start from it.
TEST_F(ConnectorsScreenTest, EveryLinkAndSignInOutcomeEndsWithItsMessage) {
  ASSERT_NO_FATAL_FAILURE(open());
  struct Case {
    const char* name;
    FakeReply link;
    // Runs before the card is clicked, so the browser's answer is already waiting when the sign-in
    // opens.
    std::function<void()> script;
    QString snack;        // empty: none
    QString dialogTitle;  // empty: none
  };
  const QJsonObject redirect{{"status", "oauth_redirect"}, {"authorizationUrl", "https://id.example/auth"}};
  const std::vector<Case> cases{
      {"unreachable", failure(), [] {}, "Could not reach the server", ""},
      {"not configured", ok(QJsonObject{{"status", "connector_not_configured"}}), [] {}, "", "Not set up yet"},
      {"no address", ok(QJsonObject{{"status", "oauth_flow_pending"}}), [] {}, "This connector isn't set up yet", ""},
      {"linked", ok(redirect), [&] { session->answer("halvix://connectors-callback?status=linked"); }, "Gmail connected", ""},
      {"cancelled", ok(redirect), [&] { session->fail("cancelled"); }, "", ""},
      {"user cancelled", ok(redirect), [&] { session->answer("halvix://connectors-callback?status=user_cancelled"); }, "", ""},
      {"unverified", ok(redirect), [&] { session->answer("halvix://connectors-callback?status=provider_unverified"); }, "",
       "Google hasn't approved this app yet"},
      {"admin", ok(redirect), [&] { session->answer("halvix://connectors-callback?status=admin_blocked"); }, "",
       "Your organisation blocks this app"},
      {"other", ok(redirect), [&] { session->answer("halvix://connectors-callback?status=denied"); },
       "Couldn't connect Gmail — please try again", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panels.snacks.clear();
    backend.on("POST", "/Connectors/link", c.link);
    c.script();
    // Requests add up over the cases, so the wait below compares with the count before this one. A
    // plain "not busy" would already be true before the link has gone out.
    const int linksBefore = count("POST", "/Connectors/link");
    connect("gmail");
    ASSERT_NO_FATAL_FAILURE(chooseSurface("cloud"));
    // The link goes out once the sheet's answer is taken up: the card is not
    // busy yet right after the choice, and its outcome comes some time later.
    ASSERT_TRUE(drive([&] {
      return count("POST", "/Connectors/link") > linksBefore && !page->controller()->isBusy("gmail");
    }));
    settle();
    // value(0) is empty when no snack was shown, so the same comparison also proves silence for
    // cases with an empty snack.
    EXPECT_EQ(panels.snacks.value(0), c.snack);
    EXPECT_EQ(panels.title(), c.dialogTitle);
    // A dialog left open would still be there when the next case looks for its surface sheet.
    if (panel()) {
      answer(QVariant(true));
      settle();
    }
    // The page builds its list again after each outcome: the new one shows a turn later.
    ASSERT_TRUE(drive([&] { return button("gmail", "connector-connect") != nullptr; }));
    EXPECT_TRUE(button("gmail", "connector-connect")->isEnabled()) << "the card is usable again";
  }
  // Of the nine cases, six reply with the redirect. The first three must end without opening the
  // browser.
  EXPECT_EQ(session->opened.size(), 6);
}

TEST_F(ConnectorsScreenTest, UnlinkAsksFirstAndAFailingSwitchGoesBack) {
  ASSERT_NO_FATAL_FAILURE(open());
  backend.on("DELETE", "/Connectors/l-gh", ok());
  click(button("github", "connector-unlink"));
  settle();
  EXPECT_EQ(panels.title(), "Unlink GitHub?");
  // Declining must send nothing, although the DELETE reply is ready.
  answer(QVariant(false));
  settle();
  EXPECT_EQ(count("DELETE", "/Connectors/l-gh"), 0);

  backend.on("POST", "/Connectors/l-gh/enabled", failure());
  click(visible(cardOf("github"), "connector-enabled-github"));
  settle();
  ASSERT_TRUE(drive([&] { return !page->controller()->isBusy("github"); }));
  settle();
  EXPECT_EQ(lastSnack(), "Could not change GitHub");
  EXPECT_TRUE(visible<HalvixSwitch>(cardOf("github"), "connector-enabled-github")->value()) << "back on";
  // The request asked for off, so the switch standing on again comes from the failure and not from
  // a tap that was never sent.
  EXPECT_EQ(backend.requestsTo("/Connectors/l-gh/enabled").last().json(), (QJsonObject{{"enabled", false}}));

  backend.on("POST", "/Connectors/l-gh/enabled", ok());
  // This tap turns GitHub off only because the failed one went back to on. Had the switch stayed
  // off, the tap would ask for on and the awaited snack would not come.
  click(visible(cardOf("github"), "connector-enabled-github"));
  ASSERT_TRUE(drive([&] { return lastSnack() == "GitHub is off"; }));
  settle();
  EXPECT_EQ(visible<HalvixChip>(cardOf("github"), "connector-chip")->accessibleState().name, "Off");

  click(button("github", "connector-unlink"));
  settle();
  // Set before confirming, since the reload that follows the unlink reads this list. The snack and
  // the reload are waited for separately.
  mine(QJsonArray{});
  answer(QVariant(true));
  ASSERT_TRUE(drive([&] { return lastSnack() == "GitHub unlinked"; }));
  ASSERT_TRUE(drive([&] { return !page->controller()->linkOf("github"); })) << "reloaded";
}

TEST_F(ConnectorsScreenTest, ASignInOnOneCardKeepsItBusyWhileAnotherCardWorks) {
  ASSERT_NO_FATAL_FAILURE(open());
  backend.on("POST", "/Connectors/link",
             ok(QJsonObject{{"status", "oauth_redirect"}, {"authorizationUrl", "https://id.example/auth"}}));
  // Passing true holds the sign-in open: the answer is scripted, but the flow does not finish
  // until held->release is completed at the end.
  auto held = session->answer("halvix://connectors-callback?status=linked", true);
  connect("gmail");
  ASSERT_NO_FATAL_FAILURE(chooseSurface("cloud"));
  // Once the browser has opened, the gmail sign-in is truly under way, so the GitHub switch below
  // overlaps with it.
  ASSERT_TRUE(drive([&] { return session->opened.size() == 1; }));
  EXPECT_TRUE(page->controller()->isBusy("gmail"));

  backend.on("POST", "/Connectors/l-gh/enabled", ok());
  click(visible(cardOf("github"), "connector-enabled-github"));
  ASSERT_TRUE(drive([&] { return lastSnack() == "GitHub is off"; }));
  settle();
  EXPECT_TRUE(page->controller()->isBusy("gmail")) << "the other card's end leaves this one busy";
  EXPECT_FALSE(button("gmail", "connector-connect")->isEnabled());
  // Calls the controller directly, because the disabled button would swallow a click and prove
  // nothing about the controller's own guard. In pinned order, index 2 is gmail, after halvix and
  // weather.
  fireAndForget(page->controller()->connectConnector(page->controller()->catalogue().at(2)), "test.again");
  settle();
  EXPECT_FALSE(panel()) << "a busy card starts nothing";
  // Still the one request from the first connect.
  EXPECT_EQ(count("POST", "/Connectors/link"), 1);

  // Lets the held sign-in finish. The last snack was GitHub's until now, so the new one must come
  // from gmail.
  held->release.complete(true);
  ASSERT_TRUE(drive([&] { return !page->controller()->isBusy("gmail"); }));
  EXPECT_EQ(lastSnack(), "Gmail connected");
}

}  // namespace
