// Hosting that stays up: one connection per start, the sign-in wait and the
// supervisor's backoff, reconnection after a loss, the keep-alive signal, a
// start whose setup fails, and the account switch.

#include "ai_host_world.h"

#include "platform/method_channel.h"

#include <QSignalSpy>

#include <stdexcept>

class AiHostLifecycleTest : public AiHostWorld {};

TEST_F(AiHostLifecycleTest, TwoQuickStartsMakeOneConnection) {
  QCoro::Task<> first = host().start();
  QCoro::Task<> second = host().start();
  ASSERT_TRUE(runTask(std::move(second)));
  ASSERT_TRUE(runTask(std::move(first), Millis(15000)));
  EXPECT_EQ(aiHub->hub().handshakes(), 1);
  EXPECT_TRUE(host().status().value().connected);
  EXPECT_TRUE(host().holdsConnection());
  // A start while hosting does nothing.
  ASSERT_TRUE(runTask(host().start()));
  EXPECT_EQ(aiHub->hub().handshakes(), 1);
}

TEST_F(AiHostLifecycleTest, WithoutTokenTheSupervisorRetriesOnItsBackoffUntilSignedIn) {
  signIn(QStringLiteral("u1"), QString());
  fitHost();
  QList<qint64> attempts;
  const qint64 t0 = clock.monotonicMs();
  QObject::connect(&host().status(), &ChangeNotifier::changed, &host(), [&] {
    if (host().status().value().connecting) attempts << (clock.monotonicMs() - t0) / 1000;
  });
  ASSERT_TRUE(runTask(host().start()));
  EXPECT_EQ(host().status().value().error, QStringLiteral("Sign in first"));
  EXPECT_TRUE(host().supervisorRunning());
  advance(Millis(370000), Millis(1000));
  EXPECT_EQ(attempts, (QList<qint64>{0, 15, 30, 60, 120, 240, 360}));
  EXPECT_EQ(aiHub->hub().negotiations().size(), 0);

  replaceToken(QStringLiteral("u1"), QStringLiteral("access-2"));
  ASSERT_TRUE(driveUntil(clock, [&] { return host().status().value().connected && host().failures() == 0; }, kDriveLimitMs,
                         Millis(200)));
  EXPECT_EQ(aiHub->hub().upgradeOf(1)->header("Authorization"), QByteArray("Bearer access-2"));
  EXPECT_EQ(host().failures(), 0);
}

TEST_F(AiHostLifecycleTest, ANetworkChangeClearsTheWait) {
  signIn(QStringLiteral("u1"), QString());
  fitHost();
  ASSERT_TRUE(runTask(host().start()));
  advance(Millis(125000), Millis(1000));  // failures at 15, 30, 60 and 120 s: next at 240 s
  replaceToken(QStringLiteral("u1"), QStringLiteral("access-2"));
  links.setLinks({NetworkLink::none});
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(host().status().value().connected);
  links.setLinks({NetworkLink::ethernet});
  ASSERT_TRUE(QTest::qWaitFor([&] { return host().status().value().connected; }, 10000));
  EXPECT_LT(clock.monotonicMs() - 1'000'000, 130000);
}

TEST_F(AiHostLifecycleTest, ALostConnectionShowsItsErrorAndRestartsThreeSecondsLater) {
  ASSERT_TRUE(startHosting());
  // The hub refuses reconnections until the client gives up by itself.
  aiHub->hub().setHandshakeError(QStringLiteral("down for maintenance"));
  aiHub->drop();
  ASSERT_TRUE(driveUntil(clock, [&] { return !host().status().value().connected && host().status().value().error.has_value(); },
                         kDriveLimitMs, Millis(100)));
  const int negotiationsAtClose = aiHub->hub().negotiations().size();
  aiHub->hub().setHandshakeError(QString());
  advance(Millis(2500));
  EXPECT_EQ(aiHub->hub().negotiations().size(), negotiationsAtClose);
  ASSERT_TRUE(driveUntil(clock, [&] { return host().status().value().connected; }, kDriveLimitMs, Millis(100)));
  EXPECT_GT(aiHub->hub().negotiations().size(), negotiationsAtClose);
}

TEST_F(AiHostLifecycleTest, StopLeavesNoTimerAndSendsKeepAliveOncePerChange) {
  QStringList keepAlive;
  MethodChannelRegistry::instance().setHandler(QString::fromLatin1(AiHostService::keepAliveChannel),
                                               [&](const MethodCall& call, std::unique_ptr<MethodResult> r) {
                                                 keepAlive << call.method;
                                                 r->success();
                                               });
  ASSERT_TRUE(runTask(host().stop()));  // the first stop sends nothing
  ASSERT_TRUE(startHosting());
  ASSERT_TRUE(runTask(host().start()));
  EXPECT_TRUE(host().anyTimerRunning());
  ASSERT_TRUE(runTask(host().stop()));
  ASSERT_TRUE(runTask(host().stop()));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(keepAlive, (QStringList{"begin", "end"}));
  EXPECT_FALSE(host().anyTimerRunning());
  EXPECT_EQ(host().status().value(), AiHostStatus{});
  const int handshakes = aiHub->hub().handshakes();
  advance(Millis(200000), Millis(1000));
  EXPECT_EQ(aiHub->hub().handshakes(), handshakes);
  EXPECT_EQ(aiHub->hub().openConnections(), 0);
  MethodChannelRegistry::instance().setHandler(QString::fromLatin1(AiHostService::keepAliveChannel), {});
}

TEST_F(AiHostLifecycleTest, ASetupFailureAfterConnectingDropsTheConnectionForTheSupervisor) {
  bool failing = true;
  host().extensions().discoverCliAgents = [&failing]() -> QCoro::Task<QList<QJsonObject>> {
    if (failing) throw std::runtime_error("agent probe broke");
    co_return QList<QJsonObject>{};
  };
  ASSERT_TRUE(runTask(host().start(), Millis(15000)));
  EXPECT_EQ(host().status().value().error, QStringLiteral("agent probe broke"));
  EXPECT_FALSE(host().status().value().connected);
  EXPECT_FALSE(host().holdsConnection());
  EXPECT_FALSE(crashes->at(QStringLiteral("ai_host.connect")).isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return aiHub->hub().openConnections() == 0; }, 5000));
  EXPECT_EQ(aiHub->heartbeats(), 0);
  failing = false;
  ASSERT_TRUE(driveUntil(clock, [&] { return host().status().value().connected; }, kDriveLimitMs, Millis(100)));
  EXPECT_EQ(aiHub->hub().openConnections(), 1);
}

TEST_F(AiHostLifecycleTest, AnAccountSwitchStopsHostingAndTheNextAccountStartsWithItsOwnToken) {
  ASSERT_TRUE(runTask(host().setEnabled(true), Millis(15000)));
  ASSERT_TRUE(host().status().value().connected);
  signIn(QStringLiteral("u2"), QStringLiteral("access-u2"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return aiHub->hub().openConnections() == 0; }, 5000));
  fitHost();
  EXPECT_FALSE(runTask(host().isEnabled()).value_or(true));
  ASSERT_TRUE(runTask(host().resumeIfEnabled()));
  EXPECT_FALSE(host().holdsConnection());
  ASSERT_TRUE(runTask(host().setEnabled(true), Millis(15000)));
  ASSERT_TRUE(host().status().value().connected);
  const QList<int> live = aiHub->hub().liveConnections();
  ASSERT_EQ(live.size(), 1);
  EXPECT_EQ(aiHub->hub().upgradeOf(live.first())->header("Authorization"), QByteArray("Bearer access-u2"));
}
