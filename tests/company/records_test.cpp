// The company records' lenient readers, the rules built on them, the list
// finder and the ids that go into the runtime's paths.

#include "company_world.h"

#include "features/company/data/company_api.h"
#include "features/company/domain/company_models.h"
#include "features/company/domain/company_preview_data.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject parsed(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(CompanyReaders, ListsAreFoundBareUnderTheirKeyOrNotAtAll) {
  struct Case {
    const char* data;
    QStringList ids;
  } cases[] = {
      {R"({"value": [{"id": "a"}, 3, {"id": "b"}]})", {"a", "b"}},  // a bare list arrives under "value"
      {R"({"servers": [{"id": "a"}, {"id": "b"}]})", {"a", "b"}},
      {R"({"data": [{"id": "d"}], "servers": [{"id": "x"}]})", {"d"}},
      {R"({"value": {"servers": [{"id": "a"}]}})", {}},  // an object under "value" is no list
      {R"({"servers": "none"})", {}},
      {R"({})", {}},
  };
  for (const Case& c : cases) {
    QStringList ids;
    for (const QJsonObject& o : CompanyApi::list(parsed(c.data), {"servers"})) ids.append(o.value("id").toString());
    EXPECT_EQ(ids, c.ids) << c.data;
  }
  EXPECT_TRUE(CompanyApi::list(std::nullopt, {"servers"}).isEmpty());
}

TEST(CompanyReaders, RolesStatesAndKindsReadLeniently) {
  const Member shouting = Member::fromJson(parsed(R"({"userId": "m", "roles": ["  OWNER ", "admin"]})"));
  EXPECT_EQ(shouting.roles, (QList<CompanyRole>{CompanyRole::owner, CompanyRole::admin}));
  const Member noRoles = Member::fromJson(parsed(R"({"userId": "m", "roles": []})"));
  EXPECT_EQ(noRoles.roles, QList<CompanyRole>{CompanyRole::viewer});
  EXPECT_EQ(noRoles.status, MemberStatus::invited);

  struct StateCase {
    const char* wire;
    ServerState state;
  } states[] = {{"Active", ServerState::active}, {"suspended", ServerState::suspended},
                {"rebooting", ServerState::registered}, {"", ServerState::registered}};
  for (const StateCase& c : states) EXPECT_EQ(CompanyWire::serverStateFromWire(c.wire), c.state) << c.wire;
  EXPECT_EQ(CompanyWire::deliveryFromWire("pstn-trunk"), CallDelivery::sip);
  EXPECT_EQ(CompanyWire::deliveryFromWire(" SoftPhone"), CallDelivery::softphone);
  EXPECT_EQ(CompanyWire::deliveryFromWire("fax"), CallDelivery::push);
  EXPECT_EQ(CompanyWire::roleFromWire("operator"), CompanyRole::operator_);
  EXPECT_EQ(CompanyWire::name(CompanyRole::operator_), "operator");
}

TEST(CompanyReaders, NumbersAndTextsTakeTheirDefaultsWhenMistyped) {
  struct CapacityCase {
    const char* json;
    qint64 capacity;
  } capacities[] = {
      {R"({"capacity": "12.7"})", 12}, {R"({"capacity": null, "Capacity": 9})", 0},  // a present null ends the search
      {R"({"capacity": "abc"})", 0},   {R"({"capacity": "abc", "Capacity": "7"})", 7},
      {R"({"capacity": 3.9})", 3},
  };
  for (const CapacityCase& c : capacities) EXPECT_EQ(CompanyServer::fromJson(parsed(c.json)).capacity, c.capacity) << c.json;

  EXPECT_EQ(CompanyPackage::fromJson(parsed(R"({"price": "99"})")).priceMonthlyGBP, 99.0);
  EXPECT_EQ(CompanyPackage::fromJson(parsed(R"({"priceMonthlyGBP": "x", "price": 12.5})")).priceMonthlyGBP, 12.5);
  EXPECT_EQ(CompanyJson::str(parsed(R"({"a": 5})"), {"a"}), "5");
  EXPECT_EQ(CompanyJson::str(parsed(R"({"a": true})"), {"a"}), "true");
  EXPECT_EQ(CompanyJson::str(parsed(R"({"a": " x "})"), {"a"}), " x ");
  EXPECT_EQ(CompanyJson::str(parsed(R"({"a": "", "b": null, "c": "c"})"), {"a", "b", "c"}), "c");
  EXPECT_EQ(CompanyJson::strList(QJsonArray{"a", "", 3, true}), (QStringList{"a", "3", "true"}));
  EXPECT_EQ(CompanyServer::fromJson(parsed(R"({"name": "N"})")).label, "N");
  EXPECT_FALSE(CompanyServer::fromJson(parsed(R"({"region": ""})")).region);
}

TEST(CompanyReaders, UsageFractionIsClampedAndNeedsAPositiveCap) {
  struct Case {
    qint64 used;
    std::optional<qint64> cap;
    double fraction;
  } cases[] = {{4200, 10000, 0.42}, {4200, 0, 0}, {4200, std::nullopt, 0}, {12000, 10000, 1}, {-5, 10, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ((CompanyUsage{c.used, c.cap}.fraction()), c.fraction) << c.used;
}

TEST(CompanyReaders, TopRoleIsRankedPrimaryRoleIsAsListed) {
  CompanyMe me;
  me.roles = {CompanyRole::viewer, CompanyRole::admin};
  EXPECT_EQ(me.myTopRole(), CompanyRole::admin);
  EXPECT_TRUE(me.canManageMembers());
  Member member;
  member.roles = {CompanyRole::viewer, CompanyRole::admin};
  EXPECT_EQ(member.primaryRole(), CompanyRole::viewer);
  me.roles = {CompanyRole::operator_};
  EXPECT_FALSE(me.canManageMembers());
  me.roles = {};
  EXPECT_EQ(me.myTopRole(), CompanyRole::viewer);
}

TEST(CompanyReaders, AMistypedTenantPackageOrUsageIsATypeError) {
  EXPECT_THROW(CompanyMe::fromJson(parsed(R"({"tenant": "acme"})")), CompanyRecordTypeError);
  EXPECT_THROW(CompanyMe::fromJson(parsed(R"({"package": []})")), CompanyRecordTypeError);
  EXPECT_THROW(CompanyPlan::fromJson(parsed(R"({"usage": 5})")), CompanyRecordTypeError);
  const CompanyMe me = CompanyMe::fromJson(parsed(R"({"Tenant": {"Id": "t", "Name": "T", "type": "personal"}})"));
  EXPECT_EQ(me.tenantId, "t");
  EXPECT_EQ(me.displayName, "T");
  EXPECT_FALSE(me.isCompany());
  const CompanyMe bare = CompanyMe::fromJson({});
  EXPECT_EQ(bare.displayName, "Company");
  EXPECT_TRUE(bare.isCompany());
}

TEST(CompanyReaders, CallTargetsWriteOnlyWhatTheyHave) {
  EXPECT_EQ(CompanyCallTarget{"+1"}.toJson(), (QJsonObject{{"number", "+1"}}));
  EXPECT_EQ((CompanyCallTarget{"+1", QString("Ann"), QString()}.toJson()),
            (QJsonObject{{"number", "+1"}, {"name", "Ann"}}));
  const OutboundRequest o = OutboundRequest::fromJson(
      parsed(R"({"id": "o", "targets": [{"number": "1", "context": "vip"}, "2"], "results": [{"number": "1"}]})"));
  ASSERT_EQ(o.targetCount(), 1);
  EXPECT_EQ(o.targets[0].data, QString("vip"));
  EXPECT_EQ(o.results[0].state, "pending");
}

TEST(CompanyReaders, TheSampleCompanyReadsThroughTheSameReaders) {
  EXPECT_EQ(CompanyPreviewData::me().displayName, "Acme Smart Homes");
  EXPECT_EQ(CompanyPreviewData::servers().size(), 2);
  EXPECT_EQ(CompanyPreviewData::members().size(), 4);
  EXPECT_EQ(CompanyPreviewData::members().last().status, MemberStatus::invited);
  EXPECT_EQ(CompanyPreviewData::landlines()[1].kind, CallDelivery::softphone);
  EXPECT_FALSE(CompanyPreviewData::landlines()[1].number);
  EXPECT_EQ(CompanyPreviewData::outbound()[1].mode, CallMode::conversational);
  EXPECT_EQ(CompanyPreviewData::plan().usage.fraction(), 0.42);
  for (const Member& m : CompanyPreviewData::members()) EXPECT_TRUE(m.userId.endsWith("@example.com"));
}

class CompanyApiTest : public CompanyWorld {};

TEST_F(CompanyApiTest, IdsGoIntoThePathAsOneEncodedSegment) {
  fake->addCompany("c1", "Acme", "u1");
  struct Case {
    QString id;
    QString path;  // empty: nothing is sent
  } cases[] = {{"../x", "/api/agent/api/members/..%2Fx"},
               {"a/b", "/api/agent/api/members/a%2Fb"},
               {"a?b", "/api/agent/api/members/a%3Fb"},
               {"%2e%2e", "/api/agent/api/members/%252e%252e"},
               {"", ""},
               {"..", ""}};
  for (const Case& c : cases) {
    backend.clearLog();
    std::optional<CompanyApiUnavailable> failure;
    auto run = [&]() -> QCoro::Task<> {
      try {
        co_await CompanyApi::removeMember(c.id);
      } catch (const CompanyApiUnavailable& e) {
        failure = e;
      }
    };
    ASSERT_TRUE(finish(run()));
    const QStringList paths = runtimePaths();
    if (c.path.isEmpty()) {
      EXPECT_TRUE(paths.isEmpty()) << c.id.toStdString();
      ASSERT_TRUE(failure) << c.id.toStdString();
      EXPECT_FALSE(failure->status());
    } else {
      EXPECT_EQ(paths, QStringList{"DELETE " + c.path}) << c.id.toStdString();
    }
  }
}

TEST_F(CompanyApiTest, FailuresKeepTheirStatusAndBodiesTheirKeyOrder) {
  fake->addCompany("c1", "Acme", "u1");
  fake->addMember("c1", "u2", {"viewer"});
  signIn("u2", "u2");
  std::optional<CompanyApiUnavailable> refused;
  auto add = [&]() -> QCoro::Task<> {
    try {
      const QString label = "L", endpoint = "e:1", region;
      (void)co_await CompanyApi::addServer(label, endpoint, region, 3);
    } catch (const CompanyApiUnavailable& e) {
      refused = e;
    }
  };
  ASSERT_TRUE(finish(add()));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status(), 403);  // a viewer's write, refused by the backend itself
  EXPECT_EQ(refused->toString(), "CompanyApiUnavailable(403): Your role does not allow this");
  const auto sent = backend.requestsTo("/api/agent/api/servers");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].body, QByteArray(R"({"label":"L","endpoint":"e:1","capacity":3})"));

  signIn("u1", "u1");
  backend.clearLog();
  auto create = [&]() -> QCoro::Task<> {
    const QString title = "T", intent = "I", message = "M", line;
    const QList<CompanyCallTarget> targets{CompanyCallTarget{"+1", QString("Ann"), std::nullopt}};
    (void)co_await CompanyApi::createOutbound(title, intent, message, CallMode::conversational, line, targets);
  };
  ASSERT_TRUE(finish(create()));
  const auto created = backend.requestsTo("/api/agent/api/calls/outbound");
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(created[0].body,
            QByteArray(R"({"title":"T","intent":"I","message":"M","mode":"conversational","targets":[{"number":"+1","name":"Ann"}]})"));
}

}  // namespace
