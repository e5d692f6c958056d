// Which way a turn goes and what the account remembers of it: the local
// rule, one configuration fetch per account until the provider changes, the
// route plan, the last open room per user, and the credit gate with its
// 20 s throttle. A second account starts with none of the first's.

#include "ai_world.h"

#include "core/app_root/account_session.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/services/ai_host_service.h"

#include <QDir>
#include <QSignalSpy>

#include <stdexcept>
#include <vector>

namespace {

// A configuration built in memory for the pure rule. Without a host id it is bound to no computer.
AiProviderConfig configOf(const QString& provider, const QString& hostDeviceId = {}) {
  AiProviderConfig c;
  c.provider = provider;
  c.hostDeviceId = hostDeviceId;
  return c;
}

// The same as a server answer. Empty values are left out, so the reader meets a missing key and
// not an empty string.
QJsonObject configJson(const QString& provider, const QString& host = {}, const QString& model = {}) {
  QJsonObject o{{"provider", provider}};
  if (!host.isEmpty()) o.insert("hostDeviceId", host);
  if (!model.isEmpty()) o.insert("model", model);
  return o;
}

class AiRoutingTest : public AiWorld {
protected:
  // Uses the key names of the platform's own balance, not those of the provider service.
  QJsonObject balance(qint64 allowance, qint64 total) {
    return {{"allowanceCredits", allowance}, {"totalAvailable", total}};
  }
  // The platform's balance and selection; the provider service's credits fail.
  void answerGate(qint64 allowance, qint64 total, const QString& source) {
    // The gate asks the provider service first; this failure makes it fall back to the balance set
    // on the next line.
    backend.on("GET", "/AiProvider/credits", failure("gone", 404));
    backend.on("GET", "/AiPlatform/credits", ok(balance(allowance, total)));
    backend.on("GET", "/AiSelection", ok(QJsonObject{{"active", QJsonObject{{"source", source}}}}));
  }
  // Counts selection requests as refreshes, since a refresh that is not held back asks for the
  // selection once.
  int gateFetches() const { return static_cast<int>(backend.requestsTo("/AiSelection").size()); }
};

}  // namespace

TEST_F(AiRoutingTest, LocalOnlyForTheLocalProviderOnThisComputer) {
  struct Case {
    const char* label;
    std::optional<AiProviderConfig> config;
    // A function rather than a value, so the rule can decide without reading the host id when it
    // does not need it.
    std::function<QString()> hostId;
    bool local;
  };
  const auto here = [] { return QStringLiteral("desk-1"); };
  const auto nowhere = [] { return QStringLiteral("  "); };
  // A read that throws. In the rows expecting true it shows that the id was not asked for; in the
  // last row the failure itself has to mean "not here".
  const auto broken = []() -> QString { throw std::runtime_error("preferences unreadable"); };
  int reads = 0;
  const auto counted = [&reads] {
    ++reads;
    return QStringLiteral("desk-1");
  };
  // The provider name is compared exactly, so "Local" and " local" do not match. The host id is
  // trimmed: " desk-1 " matches desk-1, and a blank one counts as none.
  const std::vector<Case> cases = {
      {"no configuration", std::nullopt, here, false},
      {"hub", configOf("hub"), here, false},
      {"managed", configOf("halvix"), here, false},
      {"Local", configOf("Local"), here, false},
      {" local", configOf(" local"), here, false},
      {"local anywhere", configOf("local"), broken, true},
      {"local, blank host", configOf("local", "   "), broken, true},
      {"local here", configOf("local", " desk-1 "), here, true},
      {"local elsewhere", configOf("local", "desk-2"), here, false},
      {"no host id here", configOf("local", "desk-1"), nowhere, false},
      {"host id read fails", configOf("local", "desk-1"), broken, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AiChatRouting::prefersLocal(c.config, c.hostId), c.local);
  }
  EXPECT_TRUE(AiChatRouting::prefersLocal(configOf("local", " "), counted));
  EXPECT_EQ(reads, 0) << "a configuration bound to no computer needs no host id";
  // This check is wider than the routing rule: "hub" counts as a local provider here, yet a turn
  // with it does not prefer the local route above.
  EXPECT_TRUE(AiChatRouting::isLocalProvider("hub"));
  EXPECT_TRUE(AiChatRouting::isLocalProvider("local"));
  EXPECT_FALSE(AiChatRouting::isLocalProvider("Local"));

  // This computer's id comes from its preference.
  backend.on("GET", "/AiProvider/config", ok(configJson("local", "desk-9")));
  // The configuration names desk-9, but this computer has no such id stored yet. Once the
  // preference is set the same configuration gives true.
  EXPECT_FALSE(taskResult(AiChatRouting::prefersLocal()));
  ASSERT_TRUE(Preferences::instance().setString("ai_host_device_id", "desk-9"));
  EXPECT_EQ(AiHostService::currentDeviceId(), "desk-9");
  EXPECT_TRUE(taskResult(AiChatRouting::prefersLocal()));
}

// Request counts are running totals, as the log is not cleared in between: 1, 3, 5 and 6. A step
// put in the middle shifts all that follow.
TEST_F(AiRoutingTest, TheConfigurationIsFetchedOncePerAccountUntilTheProviderChanges) {
  backend.on("GET", "/AiProvider/config", ok(configJson("local", {}, "llama3")));
  for (int turn = 0; turn < 5; ++turn) EXPECT_TRUE(taskResult(AiChatRouting::prefersLocal()));
  // The route comes from the same kept configuration, model included, with the cloud as the second
  // choice. The total of one request below covers this call too.
  EXPECT_EQ(taskResult(AiChatRouting::resolveRoute()).toString(),
            "AiRoutePlan(AiRouteTarget(onDevice, model=llama3) > AiRouteTarget(cloud))");
  EXPECT_EQ(backend.requestsTo("/AiProvider/config").size(), 1);

  backend.on("PUT", "/AiProvider/config", ok(QJsonObject{}));
  // Set before the save, so that the fetch following it already finds the new provider.
  backend.on("GET", "/AiProvider/config", ok(configJson("halvix")));
  EXPECT_TRUE(taskResult(AiProviderApi::saveConfig("halvix", true)));
  EXPECT_FALSE(taskResult(AiChatRouting::prefersLocal()));
  EXPECT_EQ(taskResult(AiChatRouting::resolveRoute()).toString(), "AiRoutePlan(AiRouteTarget(cloud))");
  // The count goes by path and includes the PUT: the first fetch, the save and the fetch after it.
  EXPECT_EQ(backend.requestsTo("/AiProvider/config").size(), 3) << "one save, one new fetch";

  // A failed fetch is not kept: the next turn asks again.
  AiChatRouting::forgetConfig();
  // The queued failure is used up by the first call; the second gets the standing answer.
  backend.enqueue("GET", "/AiProvider/config", failure("down"));
  EXPECT_FALSE(taskResult(AiChatRouting::config()));
  EXPECT_TRUE(taskResult(AiChatRouting::config()));
  EXPECT_EQ(backend.requestsTo("/AiProvider/config").size(), 5);

  // Another account routes by its own settings, not by what the first one cached.
  backend.on("GET", "/AiProvider/config", ok(configJson("local")));
  // The server already says local, but the kept copy still names the other provider. This makes
  // sure the next account really has something to inherit.
  EXPECT_FALSE(taskResult(AiChatRouting::prefersLocal())) << "still the first account's cached copy";
  signIn("u2", "access-2", "refresh-2");
  ASSERT_EQ(AccountSession::current().userId(), "u2");
  EXPECT_TRUE(taskResult(AiChatRouting::prefersLocal()));
  // One more than before: the new account's own fetch.
  EXPECT_EQ(backend.requestsTo("/AiProvider/config").size(), 6);
}

// Checks the resolver on hand-made contexts, its ranking, and the direct mesh attempt, which gives
// way to the normal route each time.
TEST_F(AiRoutingTest, PlansAndTheMeshThatNeverAnswers) {
  AiRouteContext context;
  context.prefersLocal = true;
  EXPECT_EQ(AiRouteResolver::resolve(context).toString(), "AiRoutePlan(AiRouteTarget(onDevice) > AiRouteTarget(cloud))");
  context.prefersLocal = false;
  const AiRoutePlan cloudOnly = AiRouteResolver::resolve(context);
  EXPECT_EQ(cloudOnly.toString(), "AiRoutePlan(AiRouteTarget(cloud))");
  EXPECT_FALSE(cloudOnly.firstPeer());

  // Ranked by kind, the first of equal targets kept in its place.
  const AiRouteTarget cloud{AiRouteKind::cloud, {}, {}, {}};
  const AiRouteTarget a{AiRouteKind::onDevice, {}, {}, "a"};
  const AiRouteTarget b{AiRouteKind::onDevice, {}, {}, "b"};
  // On-device ranks before cloud. Of cloud, b, a, cloud, b the repeats go, and b stays ahead of a
  // because it came first, not by name.
  EXPECT_EQ(AiRouteResolver::rankAndDedup({cloud, b, a, cloud, b}), (QList<AiRouteTarget>{b, a, cloud}));
  // Equal targets need equal hashes, or a hash container would keep both.
  EXPECT_EQ(qHash(a), qHash(AiRouteTarget{AiRouteKind::onDevice, {}, {}, "a"}));
  EXPECT_NE(a, b);

  // The direct mesh attempt answers nothing; an empty conversation does not even read the settings.
  EXPECT_TRUE(taskResult(AiChatRouting::tryDirectMeshChat(QList<MeshChatMessage>{})).isEmpty());
  EXPECT_TRUE(backend.requestsTo("/AiProvider/config").isEmpty());
  backend.on("GET", "/AiProvider/config", ok(configJson("local")));
  EXPECT_TRUE(taskResult(AiChatRouting::tryDirectMeshChat(QList<MeshChatMessage>{{"user", "Lights off"}})).isEmpty());
  // The text form answers with an empty optional, the list form with an empty list. Both mean that
  // nothing was sent this way.
  EXPECT_FALSE(taskResult(AiChatRouting::tryDirectMeshChat(QStringLiteral("Lights off"))));
  // Two attempts with text share one fetch through the kept configuration.
  EXPECT_EQ(backend.requestsTo("/AiProvider/config").size(), 1);
}

TEST_F(AiRoutingTest, TheLastOpenRoomPerUser) {
  // User and room are both trimmed before storing, so the padded id writes to the key that the
  // plain "u1" reads.
  ASSERT_TRUE(runTask(AiActiveChatStore::save(" u1 ", " room-7 ")));
  EXPECT_EQ(Preferences::instance().getString("ai_active_chat_room_u1").value_or(""), "room-7");
  EXPECT_EQ(taskResult(AiActiveChatStore::read("u1")), "room-7");
  EXPECT_TRUE(taskResult(AiActiveChatStore::read("u2")).isEmpty());
  ASSERT_TRUE(runTask(AiActiveChatStore::save("u1", "   ")));
  EXPECT_FALSE(Preferences::instance().contains("ai_active_chat_room_u1")) << "a blank room forgets";
  // Written past the store's own save, to show that reading treats a blank value as no room as
  // well.
  ASSERT_TRUE(Preferences::instance().setString("ai_active_chat_room_u3", "  "));
  EXPECT_TRUE(taskResult(AiActiveChatStore::read("u3")).isEmpty());
  EXPECT_EQ(AiActiveChatStore::keyFor(""), "ai_active_chat_room_");

  // A store that cannot be opened or written: nothing fails.
  const QString blocked = dir.filePath("blocked");
  // A directory in the place of the database file, so that it can be neither opened nor created
  // there.
  ASSERT_TRUE(QDir().mkpath(blocked + "/preferences.db"));
  // Replaces the preferences for everything that follows, so checks that need a working store
  // belong above this line.
  Preferences::setInstance(std::make_unique<Preferences>(blocked + "/preferences.db"));
  EXPECT_NO_THROW(EXPECT_TRUE(runTask(AiActiveChatStore::save("u1", "room-8"))));
  EXPECT_NO_THROW((void)taskResult(AiActiveChatStore::read("u1")));
  EXPECT_NO_THROW(EXPECT_TRUE(runTask(AiActiveChatStore::clear("u1"))));
  EXPECT_TRUE(taskResult(AiActiveChatStore::read("u1")).isEmpty());
}

TEST_F(AiRoutingTest, CreditCodesTurnTheGateOnAndOff) {
  struct Code {
    std::optional<QString> code;
    bool credit;
  };
  // Case and outer blanks do not matter, but the underscores do: "credit exhausted" with a space
  // is not a credit code.
  for (const Code& c : std::vector<Code>{{"  CREDIT_EXHAUSTED ", true},
                                         {"out_of_credits", true},
                                         {"Out_Of_Credit", true},
                                         {"credit exhausted", false},
                                         {"rate_limited", false},
                                         {std::nullopt, false}}) {
    SCOPED_TRACE(c.code.value_or("none").toStdString());
    EXPECT_EQ(AiCreditGate::isCreditCode(c.code), c.credit);
  }
  AiCreditGate& gate = AiCreditGate::instance();
  // Attached before the first status, so that a signal sent too often would be counted.
  QSignalSpy changes(&gate, &AiCreditGate::exhaustedChanged);
  gate.noteStatus(std::nullopt);
  EXPECT_EQ(changes.count(), 0);
  gate.noteStatus(QStringLiteral("out_of_credit"));
  // The repeated code changes nothing and gives no second signal; listeners hear of changes only.
  gate.noteStatus(QStringLiteral("out_of_credit"));
  EXPECT_TRUE(gate.exhausted());
  EXPECT_EQ(changes.count(), 1);
  // A status without a code turns the gate off again. With the gate already off, as at the start,
  // it is silent.
  gate.noteStatus(std::nullopt);
  EXPECT_FALSE(gate.exhausted());
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(AiRoutingTest, RefreshDecidesFromTheBalanceAndTheSelection) {
  struct Case {
    qint64 allowance;
    qint64 total;
    const char* source;
    bool exhausted;
  };
  // The gate closes when the source is managed, the total is 0 and the allowance is not -1. An
  // allowance of 0 is not unlimited, so the fourth row closes it; a single credit left in the last
  // row keeps it open.
  for (const Case& c : std::vector<Case>{{-1, 0, "managed", false},
                                         {100, 0, "managed", true},
                                         {100, 0, "byo", false},
                                         {0, 0, "managed", true},
                                         {100, 1, "managed", false}}) {
    SCOPED_TRACE(testing::Message() << c.allowance << "/" << c.total << " " << c.source);
    answerGate(c.allowance, c.total, c.source);
    // The id is built from the row, such as u-100-0-managed. Under one account the 20 s throttle
    // would hold back every refresh after the first.
    signIn(QStringLiteral("u-%1-%2-%3").arg(c.allowance).arg(c.total).arg(c.source));  // a fresh gate
    ASSERT_TRUE(runTask(AiCreditGate::instance().refresh()));
    EXPECT_EQ(AiCreditGate::instance().exhausted(), c.exhausted);
  }
}

TEST_F(AiRoutingTest, RefreshIsThrottledAndSingleFlight) {
  answerGate(100, 0, "managed");
  // Replaces the selection with a slow one, which keeps the first refresh open while the second is
  // called.
  backend.on("GET", "/AiSelection", ok(QJsonObject{{"active", QJsonObject{{"source", "managed"}}}}).after(Millis(500)));
  AiCreditGate& gate = AiCreditGate::instance();
  bool firstDone = false;
  [](AiCreditGate* g, bool* done) -> QCoro::Task<> {
    co_await g->refresh();
    *done = true;
  }(&gate, &firstDone);
  // It returns without waiting for the first, so a caller cannot take its return as a sign that
  // the gate is up to date.
  EXPECT_TRUE(runTask(gate.refresh())) << "a call while one is fetching returns at once";
  ASSERT_TRUE(drive([&] { return firstDone; }));
  EXPECT_EQ(gateFetches(), 1);
  EXPECT_EQ(backend.requestsTo("/AiPlatform/credits").size(), 1);
  EXPECT_TRUE(gate.exhausted());

  backend.on("GET", "/AiSelection", ok(QJsonObject{{"active", QJsonObject{{"source", "managed"}}}}));
  clock.advance(Millis(19000));
  ASSERT_TRUE(runTask(gate.refresh()));
  EXPECT_EQ(gateFetches(), 1) << "19 s after the last fetch";
  // Adds to the 19 s before, making 21 s in all. The refresh that was held back did not start the
  // wait anew.
  clock.advance(Millis(2000));
  ASSERT_TRUE(runTask(gate.refresh()));
  EXPECT_EQ(gateFetches(), 2) << "21 s after it";

  // A failing selection changes nothing and starts no wait.
  backend.on("GET", "/AiSelection", failure("down"));
  // A balance of 50 would open the gate if it were used alone. With the selection failing it has
  // to be ignored, so the gate stays closed.
  backend.on("GET", "/AiPlatform/credits", ok(balance(100, 50)));
  clock.advance(Millis(21000));
  ASSERT_TRUE(runTask(gate.refresh()));
  EXPECT_TRUE(gate.exhausted());
  // The clock has not moved since the failed refresh, so a second request here shows that a
  // failure does not start the 20 s.
  ASSERT_TRUE(runTask(gate.refresh()));
  EXPECT_EQ(gateFetches(), 4) << "fetched again at once";
}

TEST_F(AiRoutingTest, ANewAccountStartsWithTheGateOff) {
  answerGate(100, 0, "managed");
  ASSERT_TRUE(runTask(AiCreditGate::instance().refresh()));
  ASSERT_TRUE(AiCreditGate::instance().exhausted());

  // The answers are changed before the sign-in, so anything read for the new account shows its 80
  // credits.
  answerGate(100, 80, "managed");
  signIn("u2", "access-2", "refresh-2");
  ASSERT_EQ(AccountSession::current().userId(), "u2");
  // Checked before any refresh, so the open gate comes from the new account's own start and not
  // from its balance.
  EXPECT_FALSE(AiCreditGate::instance().exhausted()) << "the composer of the new account is not blocked";
  ASSERT_TRUE(runTask(AiCreditGate::instance().refresh()));
  // The clock was not moved, so a throttle shared between accounts would have left the count at 1.
  EXPECT_EQ(gateFetches(), 2) << "the first account's 20 s do not hold the new one back";
  EXPECT_FALSE(AiCreditGate::instance().exhausted());
}
