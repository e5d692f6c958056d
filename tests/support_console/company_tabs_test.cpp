// The AI and phone lines tabs against the console's fake backend: the
// company consent banner in each state, reads once per grant in force,
// the server's refusals shown as failures and never as data, nothing served
// from an offline copy, listening in on a live call, and ending access.

#include "support_console_world.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "features/support_console/presentation/controller/support_company_controller.h"
#include "features/support_console/presentation/controller/support_customer_controller.h"
#include "features/support_console/presentation/screens/support_customer_tabs.h"
#include "features/support_console/presentation/widgets/support_company_consent_banner.h"
#include "features/support_console/presentation/widgets/support_company_sections.h"
#include "features/support_console/presentation/widgets/support_company_ui.h"
#include "l10n/keys/support.h"
#include "l10n/app_localizations.h"
#include "support/look_shots.h"
#include "support/painted_runs.h"
#include "support/recording_presenter.h"

#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <deque>
#include <memory>

namespace {

// The message given here is what the screen may repeat to the user, which lets a test recognise
// the refusal it queued.
FakeReply tabsRefusal(int status, const char* message) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
}

// Answers dialogs and sheets in order from a script; anything unscripted is dismissed.
class ScriptedPresenter : public RecordingPresenter {
public:
  // Answers are functions, not values, because they run at the moment the question is shown. A
  // test can thus change the backend first, as the step-up sheet does when it confirms the window
  // before saying yes.
  std::deque<std::function<QVariant()>> answers;
  QStringList asked;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    // Recorded before the script is consulted, so a dismissed question counts as asked too.
    asked.append(request.kind == Kind::dialog ? QStringLiteral("dialog") : QStringLiteral("sheet"));
    // An invalid QVariant stands for dismissal. It differs from QVariant(false), which is an
    // explicit no, and the tests use both.
    if (answers.empty()) co_return QVariant();
    // The function is copied before pop_front destroys the stored one, then called once the queue
    // is already in its next state.
    const auto next = answers.front();
    answers.pop_front();
    co_return next();
  }
};

class SupportCompanyTabsTest : public SupportConsoleWorld {
protected:
  // Reduced motion and the presenter instance are shared by the whole process, so TearDown has to
  // put both back.
  void SetUp() override {
    SupportConsoleWorld::SetUp();
    HalvixMotion::setReduced(true);
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    // The window goes first, while the presenter and the base world its widgets may still use are
    // in place.
    host.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    HalvixMotion::setReduced(false);
    SupportConsoleWorld::TearDown();
  }

  // Setting tenantRootId makes this a company grant; the customer grant below sets targetUserId
  // instead. The returned reference lets a caller adjust the grant the backend holds.
  SupportConsoleFake::Grant& companyGrant(const QString& id, const QString& company, QStringList permissions,
                                          const QString& admin = "admin-1") {
    SupportConsoleFake::Grant g;
    g.id = id;
    g.tenantRootId = company;
    g.grantedByUserId = admin;
    g.delegatedPermissions = std::move(permissions);
    return fake->addGrant("staff-1", g);
  }
  // The default scope opens both customer bodies. A narrower one such as "ai-models" lets the AI
  // body open while the calls stay closed.
  SupportConsoleFake::Grant& userGrant(const QString& id, const QString& target, const QString& scope = "full") {
    SupportConsoleFake::Grant g;
    g.id = id;
    g.targetUserId = target;
    g.scope = scope;
    return fake->addGrant("staff-1", g);
  }
  // One authority for each company section: agents, connectors and phone lines. Leave one out and
  // that section shows the missing-authority banner without sending a read.
  static QStringList allAuthorities() { return {"read.restricted", "connector.view", "telephony.view"}; }
  // The records are picked for their gaps, so changing one can empty a check elsewhere. ag-1 has a
  // blank name and no published version, cn-1 has no healthy time, t1 has an empty effect, and
  // ln-3 has no plan.
  void fillCompany(const QString& company) {
    SupportConsoleFake::Company& c = fake->company(company);
    c.agents = QJsonArray{QJsonObject{{"agentId", "ag-1"}, {"name", " "}, {"isEnabled", " TRUE "}},
                          QJsonObject{{"agentId", "ag-2"}, {"name", "Night desk"}, {"publishedVersionNumber", 2}}};
    c.instructions.insert("ag-1", QJsonObject{{"versionNumber", 3}, {"instructions", "<b>Be kind</b>"}});
    c.connectors = QJsonArray{QJsonObject{{"connectorId", "cn-1"}, {"name", "CRM"}, {"reach", "pairedGateway"},
                                          {"lastErrorClass", "Timeout"}, {"lastErrorChars", 512},
                                          {"tools", QJsonObject{{"total", 2}, {"usable", 1}}}}};
    c.redactions = QJsonArray{QJsonObject{{"field", "endpointUrl"}, {"reason", "Inside their network"}}};
    c.tools.insert("cn-1", QJsonArray{QJsonObject{{"toolId", "t1"}, {"sensitivity", "personal"}, {"effect", ""}}});
    c.lines = QJsonArray{QJsonObject{{"lineId", "ln-1"}, {"name", "Main"}, {"hasPublishedPlan", true}},
                         QJsonObject{{"lineId", "ln-2"}, {"hasPublishedPlan", true}},
                         QJsonObject{{"lineId", "ln-3"}, {"hasPublishedPlan", false}}};
    // Only ln-1 gets a plan. ln-2 claims a published one but has none here, which is how the tests
    // reach the "No published routing" banner. The child node is listed before the root, and its
    // ring group has no members.
    c.routing.insert("ln-1", QJsonObject{{"version", 2}, {"rootNodeId", "root"},
                                        {"nodes", QJsonArray{QJsonObject{{"nodeId", "kid"}, {"kind", "ringGroup"}},
                                                             QJsonObject{{"nodeId", "root"}, {"kind", "menu"}}}}});
  }
  // The three calls cover the choices a card makes: live and inbound, live and outbound, and not
  // live. No hosts are given, which the AI body has to show as 0.
  void fillCustomer(const QString& user) {
    SupportConsoleFake::Customer& c = fake->customer(user);
    c.aiOverview = QJsonObject{{"config", QJsonObject{{"provider", "openai"}}},
                               {"chain", QJsonObject{{"disableManagedFallback", true}}}};
    c.calls = QJsonArray{QJsonObject{{"callId", "in-1"}, {"direction", "INBOUND"}, {"isLive", true}},
                         QJsonObject{{"callId", "out-1"}, {"direction", "outbound"}, {"isLive", true}},
                         QJsonObject{{"callId", "old-1"}, {"seconds", 1}}};
  }

  // The session read, then the tab in a window of its own.
  template <typename Tab>
  Tab* open() {
    // The session is created and loaded once per test and then kept across tabs. A grant changed
    // on the fake is therefore unknown to it until refreshGrants runs, and several tests depend on
    // that delay.
    if (!session) {
      session = new SupportConsoleSession(HttpSupportConsoleGateway::shared());
      holder.reset(session);
      EXPECT_TRUE(finish(session->load()));
    }
    host = std::make_unique<QWidget>();
    // The height matters to the long-list test: cards are built near the visible part, so a taller
    // window builds more of them.
    host->resize(720, 1400);
    auto* layout = new QVBoxLayout(host.get());
    // The tab is a child of host, so the returned pointer is good until host is reset or replaced.
    auto* tab = new Tab(session, host.get());
    layout->addWidget(tab);
    host->show();
    settle();
    return tab;
  }
  // The condition never comes true, so each round runs to its limit. That gives pending work and
  // repaints time to finish, but it also moves the test clock, which counts against any grant that
  // is about to expire.
  void settle(int rounds = 15) {
    for (int i = 0; i < rounds; ++i) (void)driveUntil(clock, [] { return false; }, 20, Millis(20));
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, kDriveLimitMs, Millis(20)); }
  template <typename T = QWidget>
  T* find(QWidget* root, const QString& name) const {
    // Takes the first match that is not hidden within the window. Names repeat from card to card,
    // so pass the card as root to narrow the search; root itself is not examined. Returns null
    // when nothing matches.
    for (T* w : root->findChildren<T*>(name))
      if (w->isVisibleTo(host.get())) return w;
    return nullptr;
  }
  // Tests look the section up again after a press or an answer, because a pointer kept across a
  // rebuild could refer to a deleted widget.
  QWidget* section(const char* name) const { return find(host.get(), QString::fromLatin1(name)); }
  // A missing root, banner or label gives an empty string, so a comparison with the expected title
  // fails normally and does not crash.
  QString bannerTitle(QWidget* root, const QString& name) const {
    QWidget* w = root ? find(root, name) : nullptr;
    auto* label = w ? w->findChild<QLabel*>("halvix-banner-title") : nullptr;
    return label ? label->text() : QString();
  }
  QString bannerMessage(QWidget* root, const QString& name) const {
    QWidget* w = root ? find(root, name) : nullptr;
    auto* label = w ? w->findChild<QLabel*>("halvix-banner-message") : nullptr;
    return label ? label->text() : QString();
  }
  // Activates the button directly, without a mouse event, so it need not be scrolled into view. A
  // missing button fails the test but returns from this helper alone; the caller carries on with
  // its next line.
  void press(QWidget* root, const QString& name) {
    auto* button = find<HalvixButton>(root, name);
    ASSERT_TRUE(button) << name.toStdString();
    button->activate();
    settle();
  }
  // The same for chips, which are a different widget type and are worked through their accessible
  // action.
  void tap(QWidget* root, const QString& name) {
    auto* chip = find<HalvixChip>(root, name);
    ASSERT_TRUE(chip) << name.toStdString();
    chip->accessibleActivate();
    settle();
  }
  int sent(const QString& path) const { return int(backend.requestsTo(path).size()); }
  const AppLocalizations& en() const { return AppLocalizations::of(host.get()); }

  ScriptedPresenter presenter;
  SupportConsoleSession* session = nullptr;
  std::unique_ptr<SupportConsoleSession> holder;
  std::unique_ptr<QWidget> host;
};

TEST_F(SupportCompanyTabsTest, TheBannerSaysWhereTheCompanyConsentStands) {
  // Each call replaces host, which deletes the banner before it. A returned pointer must therefore
  // be used before the next call.
  const auto built = [&](SupportConsent consent, QList<SupportGrant> grants, const QString& authority,
                         std::function<void()> refresh = {}, std::function<void()> revoke = {}) {
    host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    layout->addWidget(new SupportCompanyConsentBanner(consent, grants, {}, authority, refresh, revoke, host.get()));
    host->show();
    return host.get();
  };
  // The grant has no administrator and no end time on purpose: the first gives the warning text
  // below, the second leaves the minutes chip out.
  SupportGrant g;
  g.id = "g1";
  g.tenantRootId = "acme";
  g.delegatedPermissions = {"telephony.view", "mystery.key"};

  QWidget* none = built({SupportConsentState::none, std::nullopt}, {}, "read.restricted");
  EXPECT_EQ(bannerTitle(none, "support-company-consent-none"), "No company has consented");

  int refreshed = 0;
  // The unknown state is the one that offers a refresh button, and the counter shows that one
  // press runs the callback exactly once.
  QWidget* unknown = built({SupportConsentState::unknown, std::nullopt}, {}, "read.restricted", [&] { ++refreshed; });
  press(unknown, "support-company-consent-refresh");
  EXPECT_EQ(refreshed, 1);

  // The grant is held but delegates telephony.view and an unknown key, not connector.view. The
  // message has to give both the readable name and the key, so that an administrator can be told
  // what to add.
  QWidget* missing = built({SupportConsentState::authorityNotDelegated, g}, {g}, "connector.view");
  const QString why = bannerMessage(missing, "support-company-consent-missing");
  EXPECT_TRUE(why.contains("“Connected systems” (connector.view)")) << why.toStdString();

  QWidget* scope = built({SupportConsentState::scopeInsufficient, g}, {g}, "read.restricted");
  EXPECT_EQ(bannerTitle(scope, "support-company-consent-scope"), "This consent does not cover this screen");

  // Unattributed, with one chip per delegation and no end-access chip unless asked for.
  QWidget* active = built({SupportConsentState::active, g}, {g}, "telephony.view");
  EXPECT_EQ(bannerTitle(active, "support-company-consent-active"), "Consent live for acme");
  EXPECT_EQ(bannerMessage(active, "support-company-consent-active"),
            "No administrator is recorded against this consent, so company reads will be refused.");
  EXPECT_EQ(find(active, "support-company-permission-telephony.view")->property("label").toString(), "Phone lines and routing");
  // A key the console does not know still gets a chip, under a general label, so an unfamiliar
  // delegation is not silently left out.
  EXPECT_EQ(find(active, "support-company-permission-mystery.key")->property("label").toString(), "Sensitive content");
  // No end time means no minutes chip, and an empty revoke callback means no chip for ending
  // access.
  EXPECT_FALSE(find(active, "support-company-consent-minutes"));
  EXPECT_FALSE(find(active, "support-company-consent-revoke"));

  // Minutes are cut down but never shown as 0 for time that remains: 299 seconds gives 4, and 40
  // seconds gives 1. The tone changes below five full minutes, so 300 seconds is still neutral and
  // 299 is already a warning.
  struct Left {
    int seconds;
    const char* label;
    const char* tone;
  } lefts[] = {{4 * 60 + 59, "4 minutes left", "warning"}, {5 * 60, "5 minutes left", "neutral"}, {40, "1 minute left", "warning"}};
  for (const Left& l : lefts) {
    g.grantedByUserId = "admin-9";
    g.sessionExpiresUtc = clock.nowUtc().addSecs(l.seconds);
    // The clock is not driven between setting the end time and building the banner, so the seconds
    // in the table are exact. An empty lambda is enough to make the revoke chip appear.
    QWidget* timed = built({SupportConsentState::active, g}, {g}, "telephony.view", {}, [] {});
    auto* chip = find(timed, "support-company-consent-minutes");
    ASSERT_TRUE(chip) << l.label;
    EXPECT_EQ(chip->property("label").toString(), l.label);
    EXPECT_EQ(chip->property("tone").toString(), l.tone) << l.label;
    EXPECT_EQ(bannerMessage(timed, "support-company-consent-active"), "Given by admin-9");
    EXPECT_TRUE(find(timed, "support-company-consent-revoke"));
  }
}

TEST_F(SupportCompanyTabsTest, ChoosingACompanyReadsOnceUnderItAndAnEndedGrantIsGone) {
  // With two company grants the console must not pick one by itself. Until a chip is tapped, the
  // section asks which company is meant and sends no read.
  companyGrant("cg-1", "acme", allAuthorities());
  companyGrant("cg-2", "globex", allAuthorities());
  fillCompany("acme");
  auto* tab = open<SupportAiScreen>();
  QWidget* agents = section("support-company-agents-section");
  EXPECT_EQ(bannerTitle(agents, "support-company-consent-choose"), "Choose which company");
  EXPECT_TRUE(bannerMessage(agents, "support-company-consent-choose").contains("You hold 2 company-wide"));
  EXPECT_EQ(find(agents, "support-company-grant-cg-2")->property("label").toString(), "globex");
  EXPECT_EQ(sent("/support/companies/agents"), 0);

  tap(agents, "support-company-grant-cg-1");
  ASSERT_TRUE(waitFor([&] { return find(section("support-company-agents-section"), "support-company-agent-ag-2") != nullptr; }));
  EXPECT_EQ(sent("/support/companies/agents"), 1);
  EXPECT_EQ(sent("/support/companies/connectors"), 1);
  // Further notifications with the same grant send nothing.
  ASSERT_TRUE(finish(session->refreshGrants()));
  // Choosing the grant that is already chosen, like refreshing the grants just before, notifies
  // the tab without changing what it should show. A count of 2 below would mean it reads on every
  // notice.
  session->selectCompanyGrant(QString("cg-1"));
  settle();
  EXPECT_EQ(sent("/support/companies/agents"), 1);
  EXPECT_EQ(sent("/support/companies/connectors"), 1);

  agents = section("support-company-agents-section");
  // A blank name shows the id; " TRUE " is enabled; no published version is an alert.
  EXPECT_EQ(find(agents, "support-company-agent-ag-1")->findChild<QLabel*>("support-card-title")->text(), "ag-1");
  // The search starts from the card because both agents' cards can hold a chip with this name.
  EXPECT_TRUE(find(find(agents, "support-company-agent-ag-1"), "support-agent-on"));
  EXPECT_EQ(find(find(agents, "support-company-agent-ag-1"), "support-agent-unpublished")->property("tone"), "alert");
  press(agents, "support-company-instructions-ag-1");
  agents = section("support-company-agents-section");
  auto* words = find<QLabel>(agents, "support-company-instructions-text");
  ASSERT_TRUE(words);
  EXPECT_EQ(words->text(), "<b>Be kind</b>");
  EXPECT_EQ(words->textFormat(), Qt::PlainText) << "server words never become markup";
  EXPECT_TRUE(words->textInteractionFlags() & Qt::TextSelectableByMouse);

  // Connectors: the failure by class and length, reach, tool counts and the redaction notice.
  QWidget* connectors = section("support-company-connectors-section");
  // The card gives the class of the failure and how long its text was, 512 characters, in place of
  // the text itself.
  EXPECT_EQ(bannerTitle(connectors, "support-connector-last-failure"), "Last failure: Timeout");
  EXPECT_TRUE(bannerMessage(connectors, "support-connector-last-failure").contains("512 characters"));
  EXPECT_EQ(find(connectors, "support-connector-reach")->property("label").toString(), "On their own hardware");
  // The connector has no last healthy time, which is shown as a warning of its own and not as a
  // blank date.
  EXPECT_EQ(find(connectors, "support-connector-never-reached")->property("tone"), "warning");
  EXPECT_TRUE(find(connectors, "support-redaction-notice"));
  press(connectors, "support-connector-tools-cn-1");
  connectors = section("support-company-connectors-section");
  // The tool has a sensitivity but an empty effect. Half a classification counts as none.
  EXPECT_EQ(find(connectors, "support-tool-unclassified")->property("tone"), "warning");

  // The company grant ends: it is gone at once, and the grants are read again.
  const int reads = sent("/support/access/active");
  // The end time is set on the fake, so the refresh below is needed for the session to learn it.
  // That refresh accounts for one read; the check for more than reads + 1 needs a further one,
  // caused by the time running out.
  fake->grant("cg-1")->expires = clock.nowUtc().addSecs(90);
  ASSERT_TRUE(finish(session->refreshGrants()));
  settle();
  // One jump past the 90 seconds, so the grant ends between two moments of the clock and not while
  // a read is being driven.
  clock.advance(Millis(91'000));
  settle();
  EXPECT_GT(sent("/support/access/active"), reads + 1) << "the banner asked for the grants when the time ran out";
  EXPECT_FALSE(find(section("support-company-agents-section"), "support-company-agent-ag-1"));
  EXPECT_EQ(bannerTitle(section("support-company-agents-section"), "support-company-consent-active"),
            "Consent live for globex")
      << "the one grant left is chosen, and nothing of acme stays under it";
  (void)tab;
}

TEST_F(SupportCompanyTabsTest, RefusalsAreShownAsFailuresAndNeverAsData) {
  companyGrant("cg-1", "acme", {"read.restricted", "connector.view"});
  fillCompany("acme");
  open<SupportLinesScreen>();
  QWidget* lines = section("support-company-lines-section");
  // The session already knows that the authority is missing, so the section explains it at once,
  // with no spinner and no request for the server to refuse.
  EXPECT_TRUE(bannerMessage(lines, "support-company-consent-missing").contains("“Phone lines and routing” (telephony.view)"));
  EXPECT_FALSE(find(lines, "support-company-lines-loading"));
  EXPECT_EQ(sent("/support/companies/lines"), 0) << "a missing authority sends nothing";

  // The server's own refusals: no administrator (403) and a grant it no longer holds.
  host.reset();
  // The old window is gone before the grant changes, so the refresh cannot make it react. Full
  // authorities with no administrator get past the console's own check, which leaves the refusal
  // to the server.
  fake->grant("cg-1")->delegatedPermissions = allAuthorities();
  fake->grant("cg-1")->grantedByUserId.clear();
  ASSERT_TRUE(finish(session->refreshGrants()));
  open<SupportLinesScreen>();
  ASSERT_TRUE(waitFor([&] { return find(section("support-company-lines-section"), "support-failure-forbidden") != nullptr; }));
  EXPECT_FALSE(find(section("support-company-lines-section"), "support-company-line-ln-1"));

  host.reset();
  fake->grant("cg-1")->grantedByUserId = "admin-1";
  // The grants are deliberately not refreshed. The session still believes this one is active, so
  // the tab sends its read and the failure shown is the server's answer to a grant that has been
  // revoked.
  fake->grant("cg-1")->state = SupportConsoleFake::Grant::State::revoked;
  open<SupportAiScreen>();
  ASSERT_TRUE(waitFor([&] { return find(section("support-company-agents-section"), "support-failure-grant") != nullptr; }));
  EXPECT_FALSE(find(section("support-company-agents-section"), "support-company-agent-ag-1"));

  // Routing of a line with nothing published is a banner, not a failure.
  host.reset();
  fake->grant("cg-1")->state = SupportConsoleFake::Grant::State::active;
  open<SupportLinesScreen>();
  ASSERT_TRUE(waitFor([&] { return find(section("support-company-lines-section"), "support-company-line-ln-2") != nullptr; }));
  lines = section("support-company-lines-section");
  EXPECT_FALSE(find(lines, "support-line-routing-ln-3")) << "no routing button without a published plan";
  EXPECT_EQ(find(lines, "support-line-unpublished")->property("tone"), "alert");
  // ln-2 offers its button because it claims a published plan, but the backend has none. That
  // answer has to become the calm banner and not the general failure card, which the next checks
  // tell apart.
  press(lines, "support-line-routing-ln-2");
  ASSERT_TRUE(waitFor([&] { return find(section("support-company-lines-section"), "support-company-routing-unpublished") != nullptr; }));
  EXPECT_EQ(bannerTitle(section("support-company-lines-section"), "support-company-routing-unpublished"), "No published routing");
  EXPECT_FALSE(find(section("support-company-lines-section"), "support-failure-view"));
  press(section("support-company-lines-section"), "support-line-routing-ln-1");
  ASSERT_TRUE(waitFor([&] { return find(section("support-company-lines-section"), "support-routing-node-root") != nullptr; }));
  lines = section("support-company-lines-section");
  // The depth is worked out from rootNodeId, not from the order of the list: the root came second
  // and sits at 0, while the child came first and is set in by 16.
  EXPECT_EQ(find(lines, "support-routing-node-root")->property("indent").toInt(), 0);
  EXPECT_EQ(find(lines, "support-routing-node-kid")->property("indent").toInt(), 16);
  // A ring group without members would let callers ring out unheard, so the card points it out.
  EXPECT_TRUE(find(lines, "support-node-rings-nobody"));

  // An AI-only customer grant opens the AI body and leaves the calls hidden.
  host.reset();
  // This scope covers AI models and not calls. The lines tab has to say so by itself: no spinner,
  // no unread note, and no request for the calls.
  userGrant("ug-1", "cust-1", "ai-models");
  fillCustomer("cust-1");
  ASSERT_TRUE(finish(session->refreshGrants()));
  open<SupportLinesScreen>();
  EXPECT_TRUE(find(host.get(), "support-consent-scope-insufficient"));
  EXPECT_FALSE(find(host.get(), "support-calls-loading") || find(host.get(), "support-calls-unread"));
  EXPECT_EQ(sent("/support/content/users/cust-1/calls"), 0);
  host.reset();
  open<SupportAiScreen>();
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-customer-ai-card") != nullptr; }));
  EXPECT_TRUE(find(host.get(), "support-ai-fallback-disabled"));
  // The overview lists no hosts at all, and the label must then say 0 and not disappear.
  EXPECT_EQ(find(host.get(), "support-ai-hosts")->property("label").toString(), "0 AI hosts online");
}

TEST_F(SupportCompanyTabsTest, AfterTheConsentEndsNothingIsServedFromAnOfflineCopy) {
  companyGrant("cg-1", "acme", allAuthorities());
  userGrant("ug-1", "cust-1");
  fillCompany("acme");
  fillCustomer("cust-1");
  // Both tabs are first filled from working reads. Without that there would be nothing an offline
  // copy could hold, and the checks after the switch would prove nothing.
  open<SupportAiScreen>();
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-customer-ai-card") != nullptr; }));
  ASSERT_TRUE(find(host.get(), "support-company-agent-ag-1"));
  host.reset();
  open<SupportLinesScreen>();
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-call-in-1") != nullptr; }));
  ASSERT_TRUE(find(host.get(), "support-company-line-ln-1"));
  host.reset();

  fake->grant("cg-1")->state = SupportConsoleFake::Grant::State::revoked;
  fake->grant("ug-1")->state = SupportConsoleFake::Grant::State::revoked;
  // Nothing listens on this port: every request fails in transport.
  QJsonObject values = settings->values();
  values.insert("apiBaseUrl", "https://127.0.0.1:1");
  // The overrides belong to the whole process, so they are restored at the end of the test; a
  // later test would otherwise keep calling a dead port.
  BuildSettings::instance().setOverrides(values);
  AppEnv::reset();

  for (int tab = 0; tab < 2; ++tab) {
    if (tab == 0)
      open<SupportAiScreen>();
    else
      open<SupportLinesScreen>();
    // The AI tab has three places that read: agents, connectors and the customer's AI body. The
    // lines tab has two, the lines and the calls. The session still holds the revoked grants, so
    // each of them tries to read and fails.
    ASSERT_TRUE(waitFor([&] { return host->findChildren<QWidget*>("support-failure-offline").size() >= (tab == 0 ? 3 : 2); }))
        << "every section and body of tab " << tab << " shows the offline failure";
    // Names from both tabs are checked on both passes, so content cannot turn up under the wrong
    // tab either.
    for (const char* old : {"support-company-agent-ag-1", "support-company-connector-cn-1", "support-customer-ai-card",
                            "support-company-line-ln-1", "support-call-in-1"})
      EXPECT_FALSE(find(host.get(), old)) << old;
    host.reset();
  }
  BuildSettings::instance().setOverrides(settings->values());
  AppEnv::reset();
}

TEST_F(SupportCompanyTabsTest, ListeningInAsksBeforeAnInboundCallAndRepeatsAfterAStepUp) {
  userGrant("ug-1", "cust-1");
  fillCustomer("cust-1");
  // The seat claims the right to speak and a disclosed caller number, the two things a listener's
  // seat should draw attention to.
  fake->customer("cust-1").seat = QJsonObject{{"canPublish", true}, {"callerNumberDisclosed", true}, {"role", "listener"}};
  auto* tab = open<SupportLinesScreen>();
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-call-in-1") != nullptr; }));
  EXPECT_FALSE(find(host.get(), "support-call-listen-old-1")) << "a call that is not live offers nothing";
  const QString supervise = "/support/act-as/users/cust-1/calls/in-1/supervise";

  // Cancelled: nothing is sent.
  presenter.answers.push_back([] { return QVariant(false); });
  press(host.get(), "support-call-listen-in-1");
  EXPECT_EQ(presenter.asked, QStringList({"dialog"}));
  EXPECT_EQ(sent(supervise), 0);
  // Dismissed: nothing either.
  press(host.get(), "support-call-listen-in-1");
  EXPECT_EQ(sent(supervise), 0);

  // Confirmed outside a step-up window: the server asks for one, the sheet
  // confirms it, and the same call is asked again, with the question again.
  presenter.answers.push_back([] { return QVariant(true); });
  // The question is answered yes but no window is open, so this first request is sent and refused.
  // It is the 1 in the count below.
  press(host.get(), "support-call-listen-in-1");
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-failure-step-up") != nullptr; }));
  EXPECT_EQ(sent(supervise), 1);
  // Queued in the order they will be asked: first the sheet, whose answer opens a 300-second
  // window on the backend, then the question about the call. Swapped, the yes meant for the call
  // would go to the sheet and no window would open.
  presenter.answers.push_back([&] {
    fake->confirmStepUp("staff-1", clock.nowUtc().addSecs(300));
    return QVariant(true);
  });
  presenter.answers.push_back([] { return QVariant(true); });
  // Emptied so that the list compared below covers this retry alone.
  presenter.asked.clear();
  press(host.get(), "support-failure-confirm");
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-seat-card") != nullptr; }));
  EXPECT_EQ(presenter.asked, QStringList({"sheet", "dialog"}));
  EXPECT_EQ(sent(supervise), 2);
  EXPECT_EQ(find(host.get(), "support-seat-can-speak")->property("label").toString(), "CAN SPEAK — report this");
  EXPECT_EQ(find(host.get(), "support-seat-can-speak")->property("tone"), "alert");
  EXPECT_TRUE(find(host.get(), "support-seat-disclosed"));
  // Dismissing only forgets the seat.
  const int before = int(backend.requests().size());
  press(host.get(), "support-seat-dismiss");
  EXPECT_FALSE(find(host.get(), "support-seat-card"));
  EXPECT_EQ(int(backend.requests().size()), before);

  // One request at a time: while the outbound call's request runs, no card offers another.
  backend.enqueue("POST", "/support/act-as/users/cust-1/calls/out-1/supervise",
                  tabsRefusal(403, "step_up_required").after(Millis(60'000)));
  press(host.get(), "support-call-listen-out-1");
  for (const char* name : {"support-call-listen-in-1", "support-call-listen-out-1"}) {
    auto* button = find<HalvixButton>(host.get(), name);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isDisabled()) << name;
  }
  // Goes straight to the tab, past the disabled buttons. The first call is in-1, and its count
  // must stay at 2.
  tab->supervise(tab->controller()->calls()[0]);
  settle();
  EXPECT_EQ(sent(supervise), 2);
  // Waits for the delayed refusal to arrive, so the request is not still running when the window
  // is torn down.
  ASSERT_TRUE(waitFor([&] { return !tab->controller()->supervising(); }));

  // The console asks the server and nothing else: no media connection.
  for (const RecordedRequest& r : backend.requests()) EXPECT_TRUE(r.path.startsWith("/support/")) << r.path.toStdString();
}

TEST_F(SupportCompanyTabsTest, EndingAccessClearsOnSuccessAndKeepsEverythingOnFailure) {
  companyGrant("cg-1", "acme", allAuthorities());
  userGrant("ug-1", "cust-1");
  fillCompany("acme");
  fillCustomer("cust-1");
  open<SupportLinesScreen>();
  // Both bodies must be on screen before anything is ended; otherwise their absence later would
  // prove nothing.
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-company-line-ln-1") && find(host.get(), "support-call-in-1"); }));
  EXPECT_TRUE(find(section("support-company-lines-section"), "support-company-consent-revoke"));

  // Failures keep what is shown and say why.
  backend.enqueue("POST", "/support/access/revoke", tabsRefusal(500, "Revoke is down"));
  tap(section("support-company-lines-section"), "support-company-consent-revoke");
  EXPECT_EQ(presenter.lastText(), "Revoke is down");
  EXPECT_TRUE(find(host.get(), "support-company-line-ln-1"));
  backend.enqueue("POST", "/support/access/revoke", tabsRefusal(500, "Still down"));
  tap(host.get(), "support-consent-revoke");
  EXPECT_EQ(presenter.lastText(), "Still down");
  EXPECT_TRUE(find(host.get(), "support-call-in-1"));

  // Success: both go, with no confirmation asked.
  tap(section("support-company-lines-section"), "support-company-consent-revoke");
  ASSERT_TRUE(waitFor([&] { return !find(host.get(), "support-company-line-ln-1"); }));
  EXPECT_TRUE(find(section("support-company-lines-section"), "support-company-consent-none"));
  tap(host.get(), "support-consent-revoke");
  ASSERT_TRUE(waitFor([&] { return !find(host.get(), "support-call-in-1"); }));
  // The script was empty throughout, so a question would have been dismissed and recorded here.
  EXPECT_TRUE(presenter.asked.isEmpty());

  // With nothing selected, ending access does nothing at all.
  const int revokes = sent("/support/access/revoke");
  host.reset();
  auto* ai = open<SupportAiScreen>();
  QMetaObject::invokeMethod(ai, [] {});
  EXPECT_FALSE(find(host.get(), "support-consent-revoke"));
  EXPECT_EQ(sent("/support/access/revoke"), revokes);
}

TEST_F(SupportCompanyTabsTest, ALongListBuildsItsCardsAsTheyComeIntoSight) {
  companyGrant("cg-1", "acme", allAuthorities());
  fillCompany("acme");
  // Sixty lines are far more than the window can hold. Only the last one gets a plan, so its
  // routing can be opened just after scrolling all the way down.
  QJsonArray lines;
  for (int i = 0; i < 60; ++i)
    lines.append(QJsonObject{{"lineId", QString("ln-%1").arg(i)}, {"name", QString("Line %1").arg(i)}, {"hasPublishedPlan", true}});
  fake->company("acme").lines = lines;
  fake->company("acme").routing.insert("ln-59", QJsonObject{{"version", 1}, {"rootNodeId", "root"},
                                                           {"nodes", QJsonArray{QJsonObject{{"nodeId", "root"}, {"kind", "menu"}}}}});
  open<SupportLinesScreen>();
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-company-line-ln-0") != nullptr; }));
  const auto built = [&] {
    int n = 0;
    // Counts cards that exist under their own name, so space merely reserved for a card does not
    // count.
    for (int i = 0; i < 60; ++i) n += find(host.get(), QString("support-company-line-ln-%1").arg(i)) ? 1 : 0;
    return n;
  };
  const int first = built();
  // More than one card shows that the visible part is filled; fewer than 30 of the 60 shows that
  // the rest are still waiting.
  EXPECT_GT(first, 1);
  EXPECT_LT(first, 30) << "only the cards near the visible part are built";

  // Scrolled to the end, the last card is there and works like any other.
  auto* scroll = host->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // The maximum is read again in each round because cards built on the way can change the length
  // of the page. The loop stops once the last line's button exists, or after 40 rounds, in which
  // case the press below fails.
  for (int round = 0; round < 40 && !find(host.get(), "support-line-routing-ln-59"); ++round) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle(2);
  }
  press(host.get(), "support-line-routing-ln-59");
  ASSERT_TRUE(waitFor([&] { return find(host.get(), "support-routing-node-root") != nullptr; }));
  // Neither scrolling nor opening a panel may read the list again. Cards are built from the answer
  // already held.
  EXPECT_EQ(sent("/support/companies/lines"), 1);
  EXPECT_EQ(find<HalvixButton>(host.get(), "support-line-routing-ln-59")->label(), en().text(tx::supportConsoleCompanyRoutingHide))
      << "the opened line is rebuilt in place";
}

TEST_F(SupportCompanyTabsTest, CardTextsMeasureAsPlainLabelsDoAndFollowTheirText) {
  host = std::make_unique<QWidget>();
  const QString longText = QString("Answers the main number and sends callers on. ").repeated(6);
  // Each role starts with one length and changes to another, in both directions, so a size
  // remembered from the first text would show as a wrong height after the change.
  struct Case {
    SupportCompanyUi::TextRole role;
    QString first;
    QString then;
  } cases[] = {{SupportCompanyUi::TextRole::small, "Short", longText},
               {SupportCompanyUi::TextRole::body, longText, "Short"},
               {SupportCompanyUi::TextRole::title, "Title", "A much longer title than before"}};
  for (const Case& c : cases) {
    QLabel* measured = SupportCompanyUi::text(host.get(), "measured", c.first, c.role);
    // An ordinary label with the same font, wrapping and plain format serves as the reference.
    // Sizes are compared with it and not with fixed numbers, which would depend on the fonts
    // installed.
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setWordWrap(measured->wordWrap());
    plain.setFont(measured->font());
    // Returning to the first text checks that a remembered measurement is matched to the right
    // text and not merely replaced once.
    for (const QString& text : {c.first, c.then, c.first}) {
      measured->setText(text);
      plain.setText(text);
      for (int width : {120, 320, 640})
        EXPECT_EQ(measured->heightForWidth(width), plain.heightForWidth(width)) << text.size() << " at " << width;
      EXPECT_EQ(measured->sizeHint(), plain.sizeHint()) << text.size();
      EXPECT_EQ(measured->minimumSizeHint(), plain.minimumSizeHint()) << text.size();
    }
  }
}

TEST_F(SupportCompanyTabsTest, Shots) {
  companyGrant("cg-1", "demo-company", allAuthorities());
  userGrant("ug-1", "cust-1");
  fillCompany("demo-company");
  fillCustomer("cust-1");
  LookShots shots(clock);
  // Builds a fresh window each time it is called and opens the panels whose cards the shot lists
  // as parts. Each wait comes before the press that needs its button.
  const auto opened = [&](bool lines) -> QWidget* {
    host.reset();
    QWidget* tab = lines ? static_cast<QWidget*>(open<SupportLinesScreen>()) : static_cast<QWidget*>(open<SupportAiScreen>());
    (void)tab;
    if (lines) {
      EXPECT_TRUE(waitFor([&] { return find(host.get(), "support-call-in-1") && find(host.get(), "support-line-routing-ln-1"); }));
      press(host.get(), "support-line-routing-ln-1");
      EXPECT_TRUE(waitFor([&] { return find(host.get(), "support-company-routing-card") != nullptr; }));
    } else {
      EXPECT_TRUE(waitFor([&] { return find(host.get(), "support-company-instructions-ag-1") && find(host.get(), "support-customer-ai-card"); }));
      press(host.get(), "support-company-instructions-ag-1");
      press(host.get(), "support-connector-tools-cn-1");
      EXPECT_TRUE(waitFor([&] { return find(host.get(), "support-connector-tools-card") != nullptr; }));
    }
    settle();
    // Ownership passes to the caller and host becomes null. Lookups go through host, so anything
    // that has to be found or pressed must come before this line.
    return host.release();
  };
  // Sentences that quote an id (a call's room, an authority's key), as the
  // Arabic look writes them.
  const std::unique_ptr<AppLocalizations> arabic = lookupAppLocalizations(AppLocale("ar"));
  const auto arabicLine = [](const QString& line) { return PaintedRuns::withoutDirectionMarks(line); };
  const QString room = arabicLine(arabic->text(tx::supportConsoleSuperviseRoom, QStringLiteral("call-in-1")));
  // The expected sentence is put together with the banner's own label function, so a change in the
  // wording of the authority carries over to the comparison.
  const QString missing = arabicLine(arabic->text(tx::supportConsoleCompanyConsentMissingAuthorityBody,
                                                  SupportCompanyConsentBanner::authorityLabel(*arabic, "connector.view"),
                                                  QStringLiteral("connector.view")));
  shots.take("support_company", "ai_tab", [&] { return opened(false); }, QSize(720, 2600),
             {.parts = {"support-company-consent-read.restricted", "support-company-agent-ag-1", "support-company-instructions-card",
                        "support-company-connector-cn-1", "support-connector-tools-card", "support-redaction-card",
                        "support-customer-ai-card"}});
  // The company's phone line is called by its own name.
  shots.take("support_company", "lines_tab", [&] { return opened(true); }, QSize(720, 2400),
             {.parts = {"support-company-consent-telephony.view", "support-company-line-ln-1", "support-line-routing-ln-1",
                        "support-company-routing-card", "support-routing-node-root", "support-company-line-ln-3"},
              .ownTexts = {"Main"}});
  shots.take("support_company", "seat_disclosed", [&] {
    host.reset();
    // The window must be open before the request, or the shot would show the step-up failure in
    // place of the seat.
    fake->confirmStepUp("staff-1", clock.nowUtc().addSecs(600));
    // This seat does not claim the right to speak, so the card shows the listen-only chip, the
    // opposite of the alert in the listening test.
    fake->customer("cust-1").seat = QJsonObject{{"role", "listener"}, {"callerNumberDisclosed", true}};
    auto* tab = open<SupportLinesScreen>();
    EXPECT_TRUE(waitFor([&] { return find(host.get(), "support-call-in-1") != nullptr; }));
    // The first call is inbound and asks before it sends. The answer is queued inside the builder
    // so that each build has one of its own.
    presenter.answers.push_back([] { return QVariant(true); });
    tab->supervise(tab->controller()->calls()[0]);
    EXPECT_TRUE(waitFor([&] { return find(host.get(), "support-seat-card") != nullptr; }));
    settle();
    return host.release();
    // The call's room is named by its id.
  }, QSize(720, 1800), {.parts = {"support-company-line-ln-1", "support-tier-label", "support-seat-listen-only", "support-seat-disclosed",
                                  "support-seat-room", "support-seat-dismiss", "support-call-in-1"},
                        .ownTexts = {"Main", "call-in-1", room}});
  shots.take("support_company", "banner_states", [&] {
    // The banners stand on a plain page with no session or backend behind them: they are drawn
    // purely from the values passed in.
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    SupportGrant a;
    a.id = "cg-1";
    a.tenantRootId = "acme";
    SupportGrant b = a;
    b.id = "cg-2";
    b.tenantRootId = "globex";
    // The state is "none" but two grants are given, which turns the banner into a choice of
    // company. With an empty list the same state says that no company has consented.
    l->addWidget(new SupportCompanyConsentBanner({SupportConsentState::none, std::nullopt}, {a, b}, {}, "read.restricted", {}));
    l->addWidget(new SupportCompanyConsentBanner({SupportConsentState::authorityNotDelegated, a}, {a}, {}, "connector.view", {}));
    // An empty lambda is passed because the refresh button listed among the parts needs a callback
    // to appear.
    l->addWidget(new SupportCompanyConsentBanner({SupportConsentState::unknown, std::nullopt}, {}, {}, "telephony.view", [] {}));
    l->addStretch(1);
    return page;
    // A missing authority is named by its key beside its title.
  }, QSize(720, 1300), {.parts = {"support-company-consent-choose", "support-company-grant-cg-1", "support-company-consent-missing",
                                  "support-company-consent-unknown", "support-company-consent-refresh"},
                        .ownTexts = {"connector.view", missing}});
}

}  // namespace
