// The app-link service against a recording navigator: links held before
// readiness and replayed once, the 3 s duplicate windows, the 60-frame
// navigator wait, the launch link, the hosts of the scheme, confirmations
// before calls and shortcuts, the wallet and plan returns, and the links a
// module registers.

#include "links_test_support.h"

#include "core/di/app_modules.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/services/link_ids.h"
#include "features/billing/domain/payment_return_status.h"
#include "features/billing/services/subscription_checkout.h"
#include "features/shortcuts/services/shortcut_runner.h"
#include "l10n/keys/link.h"

#include <QJsonArray>

#include <memory>
#include <vector>

namespace {

// Knows the shortcuts s1 and s2 and has no preview for other ids. Running one just adds its id to
// ran, so a test can tell a prompt from a run.
class RecordingShortcutRunner final : public ShortcutRunner {
public:
  QCoro::Task<std::optional<ShortcutPreview>> preview(QString id) override {
    if (id == u"s2") co_return ShortcutPreview{"Evening", {"Turn off Lamp", "Close Garage"}};
    if (id != u"s1") co_return std::nullopt;
    co_return ShortcutPreview{"Good night", {"Turn off Lamp"}};
  }
  QCoro::Task<ShortcutRunResult> runById(QString id, ShortcutRunOptions) override {
    ran.append(id);
    co_return ShortcutRunResult{true, {}, false};
  }
  QStringList ran;
};

class AppLinkServiceTest : public LinkWorld {
protected:
  void TearDown() override {
    // Takes the recording runner out before the world goes. Pointers that a test kept to it are
    // invalid from here on.
    ShortcutRunner::setInstance(nullptr);
    LinkWorld::TearDown();
  }
  // Marks the app ready and lets the replay of held links finish, so the routes can be checked
  // right after.
  void ready() {
    service().markAppReady();
    settle();
  }
};

// Six links of three kinds: the second open path, the second code and the second session id win.
// An https link and a scheme link count as the same kind, as sid=new replaces sid=old.
TEST_F(AppLinkServiceTest, LinksHeldBeforeReadinessReplayOnceNewestPerKind) {
  signIn();
  attachNavigator();
  deliver("halvix://open?path=/dashboard/settings");
  deliver("halvix://open?path=/dashboard/wallet");
  deliver("halvix://verify?code=1&userId=u1");
  deliver("halvix://verify?code=2&userId=u1");
  deliver("https://halvix.com/qr-login?sid=old");
  deliver("halvix://qr-login?sid=new");
  EXPECT_TRUE(nav.calls.isEmpty()) << "nothing opens before the splash has routed";

  ready();
  ASSERT_EQ(nav.routes(), (QStringList{"push /dashboard/wallet", "push /verify", "pushWith /qr-login"}));
  EXPECT_EQ(nav.calls[1].argument.toMap(), (QVariantMap{{"code", "2"}, {"userId", "u1"}}));
  EXPECT_EQ(nav.calls[2].argument, QVariant(QStringLiteral("new"))) << "the session id travels as text";

  ready();
  EXPECT_EQ(nav.calls.size(), 3) << "a replay happens once";
}

TEST_F(AppLinkServiceTest, OpenPathsRouteBySessionAndKind) {
  struct Case {
    const char* link;
    bool signedIn;
    QStringList routes;
  };
  // An escaped path with a trailing slash opens the same page as the plain one, and an open link
  // without a path goes to /dashboard. wallet/usdt and logout lead nowhere, signed out a path ends
  // at /login, and %20 in an invitation token stays escaped in the route.
  const std::vector<Case> cases = {
      {"halvix://open?path=%2Fdashboard%2Fwallet%2F", true, {"push /dashboard/wallet"}},
      {"halvix://open", true, {"removeAll /dashboard"}},
      {"halvix://open?path=/dashboard/devices", true, {"removeAll /dashboard/devices"}},
      {"https://halvix.com/dashboard/cameras?x=1", true, {"removeAll /dashboard/cameras"}},
      {"halvix://open?path=/dashboard/settings", false, {"removeAll /login"}},
      {"halvix://open?path=/dashboard/wallet/usdt", true, {}},
      {"halvix://open?path=/dashboard/logout", true, {}},
      {"halvix://invite/ab%20c", true, {"push /dashboard/invite/ab%20c"}},
      {"halvix://invite?token=t2", true, {"push /dashboard/invite/t2"}},
      {"halvix://invite", true, {}},
      {"orvane://open?path=/dashboard", true, {}},
      {"halvix://nowhere", true, {}},
  };
  attachNavigator();
  ready();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    if (c.signedIn)
      signIn();
    else
      runTask(AuthStorage::clear());
    nav.calls.clear();
    clock.advance(Millis(3001));  // past the duplicate window of the case before
    deliver(QString::fromLatin1(c.link));
    EXPECT_EQ(nav.routes(), c.routes);
  }
}

TEST_F(AppLinkServiceTest, TheSameItemWithinThreeSecondsOpensOnce) {
  signIn();
  attachNavigator();
  ready();
  const QStringList links = {"halvix://open?path=/dashboard/settings", "halvix://verify?code=9", "halvix://qr-login?sid=q"};
  for (const QString& link : links) {
    SCOPED_TRACE(link.toStdString());
    nav.calls.clear();
    deliver(link);
    // The second delivery at 2999 ms is dropped and the third at 3000 ms opens. The window
    // therefore counts from the link that opened: a dropped repeat does not start it anew.
    clock.advance(Millis(2999));
    deliver(link);
    EXPECT_EQ(nav.calls.size(), 1);
    clock.advance(Millis(1));
    deliver(link);
    EXPECT_EQ(nav.calls.size(), 2) << "after 3 s it opens again";
  }
  nav.calls.clear();
  // Moves past the window left by the loop, so the two links below differ by path alone.
  clock.advance(Millis(5000));
  deliver("halvix://open?path=/dashboard/settings");
  deliver("halvix://open?path=/dashboard/account");
  EXPECT_EQ(nav.calls.size(), 2) << "another path is not a duplicate";
}

TEST_F(AppLinkServiceTest, ALinkWaitsUpToSixtyFramesForANavigator) {
  signIn();
  ready();
  deliver("halvix://qr-login?sid=lost");
  // 70 frames pass without a navigator, 10 more than the wait, so attaching one afterwards finds
  // nothing to open. The second link waits 20 frames and still gets through.
  settle(70);
  attachNavigator();
  settle(5);
  EXPECT_TRUE(nav.calls.isEmpty()) << "dropped after 60 frames without a navigator";

  AppNavigator::setKey(nullptr);
  deliver("halvix://verify?code=late");
  settle(20);
  attachNavigator();
  settle(5);
  ASSERT_EQ(nav.routes(), QStringList{"push /verify"}) << "a navigator within the wait gets the link";
}

TEST_F(AppLinkServiceTest, TheLaunchLinkIsHandledOnlyOnTheFirstStart) {
  signIn();
  attachNavigator();
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    AppRoot::current().destroy<AppLinkService>();  // the next start
    // The new service has no ports yet, so they are set again before a link can reach it.
    service().setPorts(AppLinkPorts{[](LinkConfirmation) -> QCoro::Task<bool> { co_return false; }, {}});
    auto source = std::make_unique<FedLinkSource>(QUrl("halvix://open?path=/dashboard/settings"));
    auto* fed = source.get();
    service().setSource(std::move(source));
    nav.calls.clear();
    service().initialize();
    settle();
    EXPECT_TRUE(fed->listening);
    ready();
    // More than 3 s pass in each round, so the duplicate window cannot be what keeps the second
    // start from opening the link.
    clock.advance(Millis(4000));
    EXPECT_EQ(nav.calls.size(), start == 0 ? 1 : 0);
    // Links of the running program still arrive.
    fed->send("halvix://open?path=/dashboard/account");
    settle();
    EXPECT_EQ(nav.routes().value(nav.calls.size() - 1), "push /dashboard/account");
  }
  // The whole link is stored as the one consumed. The preferences outlive the destroyed service,
  // which is how the second start knows it.
  EXPECT_EQ(Preferences::instance().getString(AppLinkService::initialConsumedKey).value_or(""),
            "halvix://open?path=/dashboard/settings");
}

TEST_F(AppLinkServiceTest, AShortcutLinkAsksAndRunsNothingOnNo) {
  auto runner = std::make_unique<RecordingShortcutRunner>();
  auto* recorded = runner.get();
  ShortcutRunner::setInstance(std::move(runner));
  signIn();
  attachNavigator();

  deliver("halvix://shortcut/run?id=s1");
  EXPECT_TRUE(asked.isEmpty()) << "nothing runs before the app is ready";
  ready();
  answer = false;
  deliver("halvix://shortcut/run?id=s1");
  // Two deliveries so far, one before and one after readiness, have led to a single prompt.
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].kind, LinkConfirmation::Kind::shortcut);
  // U+2068 and U+2069 around the name isolate its text direction, so a right-to-left name cannot
  // reorder the sentence.
  EXPECT_EQ(asked[0].title, "Run “\u2068Good night\u2069”?");
  EXPECT_EQ(asked[0].confirmLabel, "Run");
  EXPECT_TRUE(asked[0].body.contains("Turn off Lamp")) << "the user sees what would run";
  EXPECT_TRUE(recorded->ran.isEmpty());

  answer = true;
  deliver("halvix://shortcut/run?id=s1");
  EXPECT_EQ(recorded->ran, QStringList{"s1"});

  // Signed out, the link is dropped before the prompt: the counts stay at two prompts and one run.
  runTask(AuthStorage::clear());
  deliver("halvix://shortcut/run?id=s1");
  EXPECT_EQ(asked.size(), 2) << "signed out: not even asked";
  EXPECT_EQ(recorded->ran.size(), 1);

  deliver("halvix://shortcut/list");
  EXPECT_EQ(nav.routes(), QStringList{"push /dashboard/shortcuts"});
}

TEST_F(AppLinkServiceTest, ACallLinkAsksFirstAndTheStandInNeverPretends) {
  signIn();
  attachNavigator();
  // ready() is not called in this test: a call link asks without it once somebody is signed in.
  // The peer may stand in the path or in userId.
  answer = false;
  deliver("halvix://call/peer-7?video=true");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].kind, LinkConfirmation::Kind::videoCall);
  EXPECT_EQ(asked[0].title, "Start a video call?");
  EXPECT_EQ(asked[0].body,
            "A link is asking Halvix to call “\u2068peer-7\u2069”. Only continue if you requested this.");
  EXPECT_TRUE(shown.isEmpty());

  answer = true;
  deliver("halvix://call?userId=peer-8");
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[1].title, "Start a call?");
  // A yes does not end in a call here, and the user is told so instead of seeing nothing.
  EXPECT_EQ(shown, QStringList{"Could not start the call."});

  deliver("halvix://call");
  EXPECT_EQ(asked.size(), 2) << "no peer: nothing";
}

// Ids from links reach no prompt, route or request unless they are short
// and plain; what a prompt shows of one is isolated and shortened.
TEST_F(AppLinkServiceTest, OnlyPlainShortIdsFromLinksGetAnywhere) {
  signIn();
  attachNavigator();
  ready();
  const QString longest(LinkIds::maxLength, QLatin1Char('p'));
  struct Case {
    const char* label;
    QString link;
    bool asks;
    QStringList routes;
  };
  // %E2%80%AE decodes to U+202E and %E2%81%A6 to U+2066, invisible characters that change the
  // direction of the text after them. One p over maxLength is refused and exactly maxLength is
  // asked about; ".." is refused because it would step out of the route it is put into.
  const std::vector<Case> cases = {
      {"a right-to-left override in a peer id", "halvix://call/%E2%80%AEevil", false, {}},
      {"a peer id one over the limit", "halvix://call/" + longest + "p", false, {}},
      {"a peer id at the limit", "halvix://call/" + longest, true, {}},
      {"an invitation token that steps out", "halvix://invite?token=..", false, {}},
      {"a camera id that steps out", "halvix://open?path=/dashboard/camera/..", false, {}},
      {"a camera id of 200,000 characters", "halvix://open?path=/dashboard/camera/" + QString(200000, QLatin1Char('c')), false, {}},
      {"a QR session id with an isolate", "halvix://qr-login?sid=a%E2%81%A6b", false, {}},
      {"a plain camera id", "halvix://open?path=/dashboard/camera/cam-1", false, {"push /dashboard/camera/cam-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    asked.clear();
    nav.calls.clear();
    deliver(c.link);
    EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
    EXPECT_EQ(nav.routes(), c.routes);
  }
  deliver("halvix://call/" + longest);
  ASSERT_EQ(asked.size(), 1);
  // The shown id is the first 20 characters, an ellipsis and the last 19, 40 in all, between the
  // two isolates.
  const QString shown = QChar(0x2068) + QString(20, QLatin1Char('p')) + QChar(0x2026) + QString(19, QLatin1Char('p')) + QChar(0x2069);
  EXPECT_TRUE(asked[0].body.contains("“" + shown + "”")) << asked[0].body.toStdString();
}

TEST_F(AppLinkServiceTest, ACallLinkSignedOutWaitsForTheSignIn) {
  // The link is delivered once and not again: it is held while nobody is signed in, and the prompt
  // follows the sign-in.
  attachNavigator();
  deliver("halvix://call/peer-7");
  EXPECT_TRUE(asked.isEmpty()) << "asked with nobody signed in";
  signIn();
  settle();
  ASSERT_TRUE(driveUntil([&] { return !asked.isEmpty(); }));
  EXPECT_EQ(asked[0].title, "Start a call?");
}

// The link prompts speak the language shown, with the names and steps
// isolated inside the sentence.
TEST_F(AppLinkServiceTest, TheLinkPromptsSpeakTheLanguageShown) {
  ShortcutRunner::setInstance(std::make_unique<RecordingShortcutRunner>());
  signIn();
  attachNavigator();
  ready();
  answer = false;
  const QString lamp = LinkIds::isolated("Turn off Lamp");
  const QString garage = LinkIds::isolated("Close Garage");
  for (const char* language : {"en", "ar", "fa", "zh", "de", "es", "fr", "it"}) {
    SCOPED_TRACE(language);
    runTask(LocaleController::instance().setLocale(AppLocale(language)));
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    asked.clear();
    deliver("halvix://call/peer-7?video=true");
    deliver("halvix://call/peer-7");
    deliver("halvix://shortcut/run?id=s1");
    deliver("halvix://shortcut/run?id=s2");
    // The prompts come in the order of delivery: video call, call, s1 with one step, s2 with two.
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[0].title, t.text(tx::linkVideoCallTitle));
    EXPECT_EQ(asked[1].title, t.text(tx::linkCallTitle));
    EXPECT_EQ(asked[1].body, t.text(tx::linkCallBody, LinkIds::shown("peer-7")));
    EXPECT_EQ(asked[1].confirmLabel, t.text(tx::linkCallConfirm));
    EXPECT_EQ(asked[2].title, t.text(tx::linkShortcutTitle, LinkIds::shown("Good night")));
    EXPECT_EQ(asked[2].body, t.text(tx::linkShortcutBodyWithSteps, LinkIds::shown("Good night"), lamp));
    // Each step is isolated on its own, and the language's own separator joins them.
    EXPECT_EQ(asked[3].body, t.text(tx::linkShortcutBodyWithSteps, LinkIds::shown("Evening"), lamp + t.text(tx::linkShortcutStepSeparator) + garage));
    EXPECT_EQ(asked[3].confirmLabel, t.text(tx::linkShortcutConfirm));
    // The comparisons above would also pass for a text left in English, because both sides read
    // the same table. Looking for English fragments catches that.
    if (QLatin1String(language) != QLatin1String("en")) {
      for (const LinkConfirmation& prompt : asked)
        for (const QString& text : {prompt.title, prompt.body, prompt.confirmLabel})
          for (const char* english : {"Start a", "Call", "Run", "A link is", "Only continue"})
            EXPECT_FALSE(text.contains(QLatin1String(english))) << text.toStdString();
    }
  }
  // Clears the chosen language, so it does not carry over to what runs next.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(AppLinkServiceTest, WalletReturnsReadTheirStatus) {
  struct Case {
    const char* label;
    QString query;
    std::optional<FakeReply> wallets;  // none: the backend is not asked
    QString message;
    bool signedIn = true;
  };
  // Wraps a wallet list in the reply shape these rows need: success, and the list under
  // data.wallets.
  const auto walletsReply = [](const QJsonArray& list) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"wallets", list}}}});
  };
  // Amounts are in minor units. 1234 with two decimals is $12.34, and the lower-case usd is
  // accepted; IRR is shown without decimals, so 150000 becomes IRR 150,000.
  const QJsonArray usd{QJsonObject{{"currencyIso", "usd"}, {"amountMinor", 1234}}};
  const QJsonArray irr{QJsonObject{{"currencyIso", "IRR"}, {"amountMinor", 150000}}};
  // An unknown or missing status still asks for the wallets and shows a balance if there is one.
  // Without a balance, a missing status says the payment is being checked, while a paid one says
  // it was received. A reference is cut to 64 characters.
  const std::vector<Case> cases = {
      {"paid with a reference", "status=success&reference=R1", walletsReply(usd), "Wallet balance: $12.34 (ref R1)."},
      {"IRR has no decimals", "status=paid", walletsReply(irr), "Wallet balance: IRR 150,000."},
      {"cancelled", "status=cancelled", std::nullopt, "Top up was cancelled."},
      {"failed", "status=failed&reference=R2", std::nullopt, "Top up did not go through. No payment was taken."},
      {"declined", "status=payment%20declined", std::nullopt, "Top up did not go through. No payment was taken."},
      {"expired", "status=Expired", std::nullopt, "Top up did not go through. No payment was taken."},
      {"paid, no wallets twice", "status=completed&reference=R3", walletsReply({}),
       "Payment received — your balance will update shortly (ref R3)."},
      {"paid, the backend fails", "status=success",
       FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 500),
       "Payment received — confirming your balance."},
      {"no status is not a receipt", "", walletsReply({}), "Checking your payment — your balance will update shortly."},
      {"an unknown status", "status=pending", walletsReply(usd), "Wallet balance: $12.34."},
      {"a reference written as markup", "status=success&reference=%3Cb%3Ex%3C%2Fb%3E", walletsReply(usd),
       "Wallet balance: $12.34 (ref <b>x</b>)."},
      {"a long reference is cut", "status=success&reference=" + QString(100, u'r'), walletsReply(usd),
       "Wallet balance: $12.34 (ref " + QString(64, u'r') + ")."},
      {"paid while signed out", "status=success", std::nullopt, "Payment received — confirming your balance.", false},
  };
  attachNavigator();
  ready();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.signedIn)
      signIn();
    else
      runTask(AuthStorage::clear());
    // Each row starts with an empty request log, or the check at the end would count requests of
    // the rows before.
    backend.clearLog();
    if (c.wallets) backend.on("GET", "/wallet/u1", *c.wallets);
    shown.clear();
    nav.calls.clear();
    const QString link = "halvix://wallet/topup/return" + (c.query.isEmpty() ? QString() : "?" + c.query);
    // The task is given no time here; driveUntil then carries it on until a message appears.
    runTask(service().handleUri(QUrl(link)), Millis(0));
    ASSERT_TRUE(driveUntil([&] { return !shown.isEmpty(); })) << "no message";
    EXPECT_EQ(shown, QStringList{c.message});
    EXPECT_EQ(nav.routes(), QStringList{"aboveFirst /dashboard/wallet"});
    // A cancelled or failed payment changes no balance, and with nobody signed in there is no
    // wallet to read, so neither may reach the backend.
    if (!c.wallets || !c.signedIn) {
      EXPECT_TRUE(backend.requestsTo("/wallet/u1").isEmpty());
    }
  }
}

TEST_F(AppLinkServiceTest, APlanReturnRecordsTheCheckoutAndOpensTheSubscription) {
  signIn();
  attachNavigator();
  // The checkout is recorded before readiness, while the route waits for it. The waiting link
  // opens with push; the same kind of link after readiness uses aboveFirst.
  deliver("halvix://plan/checkout/return?plan=pro&status=success");
  EXPECT_TRUE(SubscriptionCheckout::instance().returned());
  EXPECT_EQ(SubscriptionCheckout::instance().planKey(), "pro");
  EXPECT_EQ(SubscriptionCheckout::instance().linkOutcome(), CheckoutOutcome::success);
  EXPECT_TRUE(nav.calls.isEmpty());
  ready();
  EXPECT_EQ(nav.routes(), QStringList{"push /dashboard/subscription"}) << "queued as the open path";

  nav.calls.clear();
  // The second link names team and a failed payment: its outcome is taken over and reads as
  // cancelled(), while the plan key pro stays.
  deliver("halvix://plan?planKey=team&status=payment%20failed");
  EXPECT_EQ(nav.routes(), QStringList{"aboveFirst /dashboard/subscription"});
  EXPECT_EQ(SubscriptionCheckout::instance().planKey(), "pro") << "the first plan key is kept";
  EXPECT_TRUE(SubscriptionCheckout::instance().cancelled());
}

// What the probe module's handlers were handed, in order.
QStringList& probeSeen() {
  // A function's static, because the install functions are passed as plain function pointers and
  // cannot capture a list from the test.
  static QStringList seen;
  return seen;
}

void installProbeLinks(AppModules::Module& app) {
  // Registered with a capital P and matched by probe and PROBE, so the case of the name does not
  // matter.
  app.link(QStringLiteral("Probe"), [](QUrl link, AppLinkActions& links) -> QCoro::Task<> {
    const QString userId = co_await links.signedInUserId();
    probeSeen().append(QStringLiteral("probe ") + link.toString() + QStringLiteral(" by ") + userId);
    // Leaves a route and does not open it, so a module's link waits for readiness as the service's
    // own do.
    links.openWhenReady(QStringLiteral("/dashboard/wallet"));
  });
  app.otherLink([](const QUrl& link) { return link.host() == u"elsewhere.example"; },
                [](QUrl link, AppLinkActions&) -> QCoro::Task<> {
                  probeSeen().append(QStringLiteral("other ") + link.toString());
                  co_return;
                });
  // Never asked: the first handler that takes a link has it.
  app.otherLink([](const QUrl& link) { return link.host() == u"elsewhere.example"; },
                [](QUrl link, AppLinkActions&) -> QCoro::Task<> {
    probeSeen().append(QStringLiteral("second ") + link.toString());
    co_return;
  });
}

// Installing this under the same name replaces the module's links with none.
void installNoLinks(AppModules::Module&) {}

TEST_F(AppLinkServiceTest, AModulesLinksReachItsHandlerAndWaitForReadinessLikeTheServicesOwn) {
  AppModules::install(QStringLiteral("probe"), &installProbeLinks);
  struct Uninstall {
    // Runs also when a fatal check leaves the test early, so the probe links do not reach later
    // tests.
    ~Uninstall() { AppModules::install(QStringLiteral("probe"), &installNoLinks); }
  } uninstall;
  probeSeen().clear();
  signIn();
  attachNavigator();

  deliver("HALVIX://PROBE/one");
  deliver("halvix://open?path=/dashboard/settings");
  deliver("halvix://probe/two");
  deliver("halvix://unregistered/x");
  deliver("https://elsewhere.example/return");
  deliver("orvane://elsewhere.example/return");
  EXPECT_EQ(probeSeen(), (QStringList{"probe halvix://probe/one by u1", "probe halvix://probe/two by u1",
                                      "other https://elsewhere.example/return"}))
      << "hosts match in any case; the other scheme of the edition reaches no handler";
  EXPECT_TRUE(nav.calls.isEmpty());
  ready();
  // probe/one, settings and probe/two each leave a route in the same place; the last,
  // /dashboard/wallet, is what opens.
  EXPECT_EQ(nav.routes(), QStringList{"push /dashboard/wallet"}) << "one route waits, the newest, whoever left it";

  // Installed again with nothing, the module's links are gone.
  AppModules::install(QStringLiteral("probe"), &installNoLinks);
  probeSeen().clear();
  deliver("halvix://probe/three");
  EXPECT_TRUE(probeSeen().isEmpty());
}

TEST_F(AppLinkServiceTest, PaymentStatusWords) {
  struct Case {
    const char* status;
    PaymentReturnStatus expected;
  };
  // Success needs the whole word: completed counts, payment_completed does not. Cancelled is also
  // found inside a longer text, as in user aborted, and case is ignored, as in Paid.
  const std::vector<Case> cases = {
      {"", PaymentReturnStatus::unknown},          {"success", PaymentReturnStatus::success},
      {"Paid", PaymentReturnStatus::success},      {"payment_completed", PaymentReturnStatus::unknown},
      {"completed", PaymentReturnStatus::success}, {"canceled", PaymentReturnStatus::cancelled},
      {"user aborted", PaymentReturnStatus::cancelled}, {"rejected", PaymentReturnStatus::failed},
      {"timeout", PaymentReturnStatus::failed},    {"error", PaymentReturnStatus::failed},
      {"pending", PaymentReturnStatus::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyPaymentReturnStatus(c.status), c.expected) << c.status;
}

}  // namespace
