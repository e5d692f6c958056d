// The controller's load against the company runtime: the order of the
// calls, the sample company when the service does not answer, parts that
// fall back on their own, the token refresh, the offline copies, and the
// company list deciding the user's role.

#include "company_world.h"

#include "features/company/domain/company_preview_data.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

class CompanyLoadTest : public CompanyWorld {
protected:
  bool load(CompanyController& c, Millis step = Millis(20)) { return finish(c.load(), step); }
};

TEST_F(CompanyLoadTest, SixReadsOneAfterTheOtherUnderTheRuntimeBase) {
  fake->addCompany("c1", "Acme", "u1");
  // The members' answer comes late: nothing else may be asked meanwhile.
  backend.enqueue("GET", "/api/agent/api/members",
                  FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"members", QJsonArray{}}}}})
                      .after(Millis(3000)));
  CompanyController c;
  ASSERT_TRUE(load(c));
  EXPECT_EQ(runtimePaths(), (QStringList{"GET /api/agent/api/me", "GET /api/agent/api/members",
                                         "GET /api/agent/api/servers", "GET /api/agent/api/plan",
                                         "GET /api/agent/api/calls/landlines", "GET /api/agent/api/calls/outbound"}));
  const auto members = backend.requestsTo("/api/agent/api/members");
  const auto servers = backend.requestsTo("/api/agent/api/servers");
  ASSERT_EQ(members.size(), 1);
  ASSERT_EQ(servers.size(), 1);
  EXPECT_GE(servers[0].monotonicMs - members[0].monotonicMs, 3000);
  EXPECT_FALSE(c.loading());
  EXPECT_EQ(c.source(), CompanyDataSource::live);
  EXPECT_FALSE(c.showsSampleData());
  EXPECT_TRUE(c.members().isEmpty());
  EXPECT_EQ(c.servers().size(), 2);
  EXPECT_EQ(c.fleetCapacity(), 12);
  EXPECT_EQ(c.activeServerCount(), 1);
  EXPECT_EQ(c.landlines().at(0).kind, CallDelivery::sip);
}

TEST_F(CompanyLoadTest, WithoutAServiceTheSampleCompanyStandsIn) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Millis step;
  } cases[] = {
      {"refused connection", [this] { refuseConnections(); }, Millis(20)},
      {"no company", [] {}, Millis(20)},
      {"server error",
       [this] {
         backend.on("GET", "/api/agent/api/me", FakeReply::json(QJsonObject{{"message", "down"}}, 503));
       },
       Millis(20)},
      // Nothing answers: the 25 s budget of the runtime's paths ends the wait.
      {"black hole",
       [this] { backend.on("GET", "/api/agent/api/me", FakeReply::never()); },
       Millis(500)},
      {"tenant given as a text",
       [this] {
         backend.on("GET", "/api/agent/api/me",
                      FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"tenant", "acme"}}}}));
       },
       Millis(20)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.arrange();
    CompanyController c;
    const qint64 started = clock.monotonicMs();
    ASSERT_TRUE(load(c, k.step));
    EXPECT_FALSE(c.loading());
    EXPECT_EQ(c.source(), CompanyDataSource::preview);
    EXPECT_TRUE(c.showsSampleData());
    EXPECT_EQ(c.me()->displayName, "Acme Smart Homes");
    EXPECT_EQ(c.servers().size(), 2);
    EXPECT_EQ(c.members().size(), 4);
    EXPECT_EQ(c.landlines().size(), 2);
    EXPECT_EQ(c.outbound().size(), 2);
    EXPECT_EQ(c.plan(), CompanyPreviewData::plan());
    // Only getMe was asked; the sample never reaches the backend.
    EXPECT_LE(backend.requestsTo("/api/agent/api/members").size(), 0);
    if (QString(k.name) == "black hole") {
      EXPECT_GE(clock.monotonicMs() - started, 25000);
    }
    if (QString(k.name) == "refused connection") {
      EXPECT_LT(clock.monotonicMs() - started, 2000);
    }
    goOnlineAgain();
  }
}

TEST_F(CompanyLoadTest, AnExpiredTokenIsRefreshedOnceAndTheLoadIsLive) {
  fake->addCompany("c1", "Acme", "u1");
  backend.enqueue("GET", "/api/agent/api/me",
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "Unauthorized"}}, 401));
  backend.on("POST", "/token/refresh", refreshAnswer("u1"));
  CompanyController c;
  ASSERT_TRUE(load(c));
  EXPECT_EQ(backend.requestsTo("/token/refresh").size(), 1);
  EXPECT_EQ(backend.requestsTo("/api/agent/api/me").size(), 2);
  EXPECT_EQ(c.source(), CompanyDataSource::live);
  EXPECT_EQ(c.me()->displayName, "Acme");
}

TEST_F(CompanyLoadTest, A401AfterTheRefreshEndsTheSessionTheUsualWay) {
  fake->addCompany("c1", "Acme", "u1");
  backend.on("GET", "/api/agent/api/me",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "Unauthorized"}}, 401));
  backend.on("POST", "/token/refresh", refusal());
  CompanyController c;
  ASSERT_TRUE(load(c));
  EXPECT_EQ(c.source(), CompanyDataSource::preview);
  EXPECT_EQ(backend.requestsTo("/token/refresh").size(), 1);
  EXPECT_EQ(signInRoutes, 1);
}

TEST_F(CompanyLoadTest, CachedAnswersCountAsLiveWhenTheNetworkIsGone) {
  fake->addCompany("c1", "Acme", "u1");
  {
    CompanyController first;
    ASSERT_TRUE(load(first));
  }
  // The network is gone: nothing answers, and each read waits out its budget.
  backend.setFilter([](const RecordedRequest&) { return std::optional<FakeReply>(FakeReply::never()); });
  CompanyController c;
  ASSERT_TRUE(load(c, Millis(500)));
  EXPECT_EQ(c.source(), CompanyDataSource::live);
  EXPECT_FALSE(c.showsSampleData());
  EXPECT_EQ(c.me()->displayName, "Acme");
  EXPECT_EQ(c.servers().at(0).id, "c1-srv-a");
}

TEST_F(CompanyLoadTest, APartThatFailsAloneIsMarkedAndItsSampleRecordsAreNeverWritten) {
  fake->addCompany("c1", "Acme", "u1");
  backend.on("GET", "/api/agent/api/plan", FakeReply::json(QJsonObject{{"message", "boom"}}, 500));
  backend.on("GET", "/api/agent/api/servers", FakeReply::json(QJsonObject{{"message", "boom"}}, 500));
  CompanyController c;
  ASSERT_TRUE(load(c));
  EXPECT_EQ(c.source(), CompanyDataSource::live);
  EXPECT_EQ(c.sourceOf(CompanyPart::plan), CompanyDataSource::preview);
  EXPECT_EQ(c.sourceOf(CompanyPart::servers), CompanyDataSource::preview);
  EXPECT_EQ(c.sourceOf(CompanyPart::members), CompanyDataSource::live);
  EXPECT_TRUE(c.showsSampleData());
  // The plan is the sample's, its tier the company's own plan key.
  EXPECT_EQ(c.plan()->package, CompanyPreviewData::plan().package);
  EXPECT_EQ(c.plan()->tier, "team");

  backend.clearLog();
  std::optional<QString> answer;
  auto write = [&]() -> QCoro::Task<> {
    const QString id = "s1";
    answer = co_await c.setServerState(id, ServerState::suspended);
  };
  ASSERT_TRUE(finish(write()));
  EXPECT_EQ(answer, QString("Could not save the change."));
  EXPECT_TRUE(fake->runtimeRequests().isEmpty());
  EXPECT_EQ(c.servers().at(0).state, ServerState::active);
}

TEST_F(CompanyLoadTest, LiveWritesRollBackWhenTheBackendRefuses) {
  fake->addCompany("c1", "Acme", "u2");
  fake->addMember("c1", "u1", {"admin"});
  CompanyController c;
  ASSERT_TRUE(load(c));
  // The company list says another user owns it: this user is a viewer here,
  // and the backend refuses a viewer's write whatever the page showed.
  EXPECT_EQ(c.me()->roles, QList<CompanyRole>{CompanyRole::viewer});
  fake->company("c1")->roles["u1"] = QStringList{"viewer"};
  std::optional<QString> answer;
  auto write = [&]() -> QCoro::Task<> {
    const QString id = "c1-srv-b";
    answer = co_await c.setServerState(id, ServerState::active);
  };
  ASSERT_TRUE(finish(write()));
  EXPECT_EQ(answer, QString("You do not have permission to do that."));
  EXPECT_EQ(c.servers().at(1).state, ServerState::registered);
}

TEST_F(CompanyLoadTest, TheCompanyListDecidesTheRoleAndThePlanTier) {
  struct Case {
    const char* name;
    QString owner;
    QString planKey;
    CompanyRole role;
    QString tier;
  } cases[] = {
      {"owned", "u1", "business", CompanyRole::owner, "business"},
      {"another's", "u9", "business", CompanyRole::viewer, "business"},
      {"blank plan key", "u1", "   ", CompanyRole::owner, "enterprise"},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QString id = QString("c%1").arg(++n);
    // No company backend: the user's company still names the page.
    backend.on("GET", "/api/agent/api/me", FakeReply::json(QJsonObject{{"message", "no runtime"}}, 404));
    fake->addCompany(id, "Company " + id, k.owner, k.planKey);
    if (k.owner != "u1") fake->addMember(id, "u1", {"admin"});
    CompanyController c;
    ASSERT_TRUE(load(c));
    EXPECT_EQ(c.source(), CompanyDataSource::preview);
    ASSERT_TRUE(c.me());
    EXPECT_EQ(c.me()->displayName, "Company " + id);
    EXPECT_EQ(c.me()->tenantId, id);
    EXPECT_EQ(c.me()->roles, QList<CompanyRole>{k.role});
    EXPECT_EQ(c.me()->canManageMembers(), k.role == CompanyRole::owner);
    EXPECT_EQ(c.plan()->tier, k.tier);
    // Later companies follow the first in the list; keep one per case.
    fake->company(id)->roles.clear();
  }
}

TEST_F(CompanyLoadTest, HandedOutListsAreCopies) {
  fake->addCompany("c1", "Acme", "u1");
  CompanyController c;
  ASSERT_TRUE(load(c));
  QList<CompanyServer> servers = c.servers();
  servers.clear();
  QList<Member> members = c.members();
  members.append(Member{});
  EXPECT_EQ(c.servers().size(), 2);
  EXPECT_EQ(c.members().size(), 1);
}

}  // namespace
