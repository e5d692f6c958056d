// Misuse at the account session's edges: a debug build stops at the
// assertion, so these run in release, where each misuse is reported under
// its own tag and the program goes on as it did before.

#include "support/test_world.h"

#include "core/app_root/account_session.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "features/billing/services/subscription_checkout.h"
#include "features/shortcuts/services/shortcut_store.h"

#include <QPointer>

namespace {

class SessionContractsTest : public TestWorld {
protected:
  void SetUp() override {
#ifndef QT_NO_DEBUG
    GTEST_SKIP() << "a debug build stops at the assertion";
#endif
    TestWorld::SetUp();
  }

  int reportsAt(const char* site) const { return int(crashes->at(QString::fromLatin1(site)).size()); }
};

TEST_F(SessionContractsTest, AServiceMadeAgainWhileItsSessionEndsIsReportedAndGoesWithIt) {
  signIn("u-a", "token-u-a", "refresh-u-a");
  AccountSession& session = AccountSession::current();
  // In a live session a service destroyed and asked for again starts afresh.
  (void)session.get<ShortcutStore>();
  session.destroy<ShortcutStore>();
  (void)session.get<ShortcutStore>();
  // A service never made before may still be made while the session ends.
  QPointer<SubscriptionCheckout> remade;
  QObject::connect(&session.get<AgentRelayInbox>(), &QObject::destroyed, &session, [&session, &remade] {
    (void)session.get<ShortcutStore>();
    remade = &session.get<SubscriptionCheckout>();
  });
  (void)session.get<SubscriptionCheckout>();  // newest: it goes before the inbox
  EXPECT_EQ(reportsAt("account_session.made_again"), 0);

  signIn("u-b", "token-u-b", "refresh-u-b");
  ASSERT_EQ(AccountSession::current().userId(), "u-b");
  const QList<CrashEvent> reports = crashes->at(QStringLiteral("account_session.made_again"));
  ASSERT_EQ(reports.size(), 1) << "the shortcut store had not gone yet; the checkout had";
  EXPECT_TRUE(reports.first().message.contains(QStringLiteral("SubscriptionCheckout"))) << reports.first().message;
  EXPECT_TRUE(remade.isNull()) << "made again, and gone in the same teardown";
  EXPECT_EQ(reportsAt("account_session.current"), 0);
}

TEST_F(SessionContractsTest, AServiceAskedForOnceTheLastSessionEndedIsReported) {
  signIn("u-a", "token-u-a", "refresh-u-a");
  (void)AccountSession::current();  // its close step runs before the one below
  bool asked = false;
  AppRoot::current().atClose([&asked] {
    asked = true;
    (void)AccountSession::current().get<ShortcutStore>();
  });
  EXPECT_EQ(reportsAt("account_session.none"), 0);
  AppRoot::current().close();
  ASSERT_TRUE(asked);
  EXPECT_EQ(reportsAt("account_session.none"), 1);
  EXPECT_EQ(reportsAt("account_session.current"), 0) << "one misuse, one report";
}

}  // namespace
