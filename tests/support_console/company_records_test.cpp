// The company and customer records read leniently, and their reads: each
// names its grant, ids go into the path as one segment, and an id that
// cannot be one is refused before anything is sent.

#include "support_console_world.h"

#include "features/support_console/data/support_company_models.h"
#include "features/support_console/data/support_console_gateway.h"
#include "features/support_console/data/support_customer_models.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that is not a JSON object gives an empty object, so a mistyped sample reads as a record
// with no fields and raises no error here.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(SupportCompanyRecords, BoolsStopAtARealBoolAndReadTrimmedWords) {
  // A real bool ends the search, so false wins over the second spelling's true. An unreadable word
  // such as "maybe" does not, and the next spelling is tried. The number 1 is not taken as true,
  // and an absent field is false.
  struct Case {
    const char* json;
    bool expected;
  } cases[] = {
      {R"({"isEnabled": true})", true},
      {R"({"isEnabled": " TRUE "})", true},
      {R"({"isEnabled": "yes"})", false},
      {R"({"isEnabled": 1})", false},
      {R"({"isEnabled": false, "IsEnabled": true})", false},
      {R"({"isEnabled": "maybe", "IsEnabled": "true"})", true},
      {R"({})", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SupportCompanyAgent::fromJson(parse(c.json)).isEnabled, c.expected) << c.json;
}

TEST(SupportCompanyRecords, NumbersAndDatesReadLeniently) {
  // 3.9 is cut to 3, not rounded to 4. The same unreadable "x" gives 0 for the current version but
  // no value for the published one, so "nothing published" stays different from version 0.
  struct Version {
    const char* json;
    int current;
    std::optional<int> published;
  } versions[] = {
      {R"({"currentVersionNumber": 3.9, "publishedVersionNumber": "7"})", 3, 7},
      {R"({"currentVersionNumber": "x", "publishedVersionNumber": "x"})", 0, std::nullopt},
      {R"({"CurrentVersionNumber": " 12 "})", 12, std::nullopt},
  };
  for (const Version& v : versions) {
    const SupportCompanyAgent a = SupportCompanyAgent::fromJson(parse(v.json));
    EXPECT_EQ(a.currentVersionNumber, v.current) << v.json;
    EXPECT_EQ(a.publishedVersionNumber, v.published) << v.json;
  }
  // A time without an offset is taken as UTC, and one with an offset is converted: 10:00 at +02:00
  // becomes 08:00. A number or a blank string gives no time at all, not an epoch date.
  const auto healthy = [](const char* json) { return SupportCompanyConnector::fromJson(parse(json)).lastHealthyAt; };
  EXPECT_EQ(healthy(R"({"lastHealthyAt": "2026-05-04T10:00:00"})"), QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC));
  EXPECT_EQ(healthy(R"({"lastHealthyAt": "2026-05-04T10:00:00+02:00"})"), QDateTime(QDate(2026, 5, 4), QTime(8, 0), Qt::UTC));
  EXPECT_EQ(healthy(R"({"lastHealthyAt": 1767000000})"), std::nullopt);
  EXPECT_EQ(healthy(R"({"lastHealthyAt": "  "})"), std::nullopt);
}

TEST(SupportCompanyRecords, ListsDropRecordsWithoutIdsAndToolCountsNeedAnObject) {
  // Five entries go in and three come out: the blank id and the bare 7 are dropped, while "c"
  // stays because a wrong "tools" value costs the counts and not the record. Redactions follow the
  // same rule for a blank field name.
  const SupportCompanyConnectors answer = SupportCompanyConnectors::fromJson(parse(R"({
    "connectors": [{"connectorId": "a", "lastErrorClass": "Timeout", "lastErrorChars": 512, "lastError": "secret"},
                   {"connectorId": " "}, 7,
                   {"ConnectorId": "b", "Tools": {"Total": 4, "usable": "3", "pending": 1}},
                   {"connectorId": "c", "tools": 5}],
    "redactions": [{"field": "endpointUrl", "reason": "inside their network"}, {"field": "", "reason": "x"}]})"));
  ASSERT_EQ(answer.connectors.size(), 3);
  EXPECT_EQ(answer.connectors[0].lastErrorClass, std::optional<QString>("Timeout"));
  EXPECT_EQ(answer.connectors[0].lastErrorChars, 512);
  EXPECT_EQ(answer.connectors[0].toolCounts.total, 0) << "a connector without \"tools\" counts nothing";
  EXPECT_EQ(answer.connectors[1].toolCounts.total, 4);
  EXPECT_EQ(answer.connectors[1].toolCounts.usable, 3);
  EXPECT_EQ(answer.connectors[2].toolCounts.total, 0) << "a number is not a tools object";
  ASSERT_EQ(answer.redactions.size(), 1);
  EXPECT_EQ(answer.redactions[0].reason, "inside their network");

  // An empty id and a missing id are both dropped; the capitalised spelling of the key is
  // accepted.
  const auto agents = SupportCompanyAgent::listFrom({parse(R"({"agentId": ""})"), parse(R"({"name": "x"})"),
                                                     parse(R"({"AgentId": "b1"})")});
  ASSERT_EQ(agents.size(), 1);
  EXPECT_EQ(agents[0].agentId, "b1");

  // The child comes before its root on purpose. The record must keep that order and name the root
  // separately, leaving any arrangement to whoever shows it.
  const SupportCompanyRoutingPlan plan = SupportCompanyRoutingPlan::fromJson(parse(R"({
    "version": "4", "rootNodeId": "root",
    "nodes": [{"nodeId": "child", "kind": "ringGroup"}, {"nodeId": ""}, {"nodeId": "root", "kind": "menu"}]})"));
  ASSERT_EQ(plan.nodes.size(), 2);
  EXPECT_EQ(plan.nodes[0].nodeId, "child") << "the answer's order, not a tree";
  EXPECT_EQ(plan.version, 4);

  // Ids are trimmed, and null and empty entries vanish, so four entries become two.
  const auto instructions = SupportCompanyAgentInstructions::fromJson(parse(R"({
    "versionNumber": 2, "isPublished": "true", "instructions": "Say hello.",
    "selectedToolIds": [" t1 ", null, "", "t2"], "SelectedConnectorIds": ["c1"]})"));
  EXPECT_EQ(instructions.selectedToolIds, QStringList({"t1", "t2"}));
  EXPECT_EQ(instructions.selectedConnectorIds, QStringList({"c1"}));
  EXPECT_TRUE(instructions.isPublished);
}

TEST(SupportCustomerRecords, TheAiSetUpKeepsNoKeyAndNoAddress) {
  // A blank provider falls back to a default, and "false " is trimmed before it is read. Hosts
  // count objects alone, so the bare 3 is left out. An address on its own does not mark mcpUrl as
  // configured.
  const SupportCustomerAi ai = SupportCustomerAi::fromJson(parse(R"({
    "config": {"provider": "  ", "managed": "false "},
    "chain": {"chain": [{"provider": "openai", "model": " ", "hasApiKey": true, "apiKey": "sk-1"},
                        {"provider": "", "model": "m2"}, "x"]},
    "hosts": [{"id": 1}, {"id": 2}, 3],
    "mcpUrl": "https://inside.example/mcp",
    "voice": {"ttsProvider": "voice-1"}})"));
  EXPECT_EQ(ai.provider, "halvix");
  EXPECT_FALSE(ai.managed);
  EXPECT_EQ(ai.hostCount, 2);
  EXPECT_FALSE(ai.mcpUrlConfigured);
  // Unlike the lists keyed by id, the chain keeps an entry whose provider is blank and drops just
  // the one that is not an object.
  ASSERT_EQ(ai.chain.size(), 2);
  EXPECT_EQ(ai.chain[0].model, std::nullopt);
  EXPECT_TRUE(ai.chain[0].hasApiKey);
  EXPECT_EQ(ai.chain[1].provider, "");
  EXPECT_FALSE(ai.chain[1].hasApiKey);
  EXPECT_EQ(ai.sttProvider, std::nullopt);
  EXPECT_EQ(ai.ttsProvider, std::optional<QString>("voice-1"));
  // The default here is true, the opposite of the company agent's isEnabled: an unreadable value
  // leaves managed on, while the readable "false " above turned it off.
  EXPECT_TRUE(SupportCustomerAi::fromJson(parse(R"({"config": {"managed": 0}})")).managed) << "a number is no bool";

  // A call is found by "callId" or "Id" and dropped without either. Direction is compared without
  // regard to case, and a call that gives none does not count as inbound.
  const auto calls = support_console::SupportCall::listFrom(
      {parse(R"({"callId": "c1", "direction": "InBound", "seconds": "1"})"), parse(R"({"Id": "c2"})"),
       parse(R"({"callee": "nobody"})")});
  ASSERT_EQ(calls.size(), 2);
  EXPECT_TRUE(calls[0].isInbound());
  EXPECT_EQ(calls[0].seconds, 1);
  EXPECT_FALSE(calls[1].isInbound());
}

class SupportCompanyGatewayTest : public SupportConsoleWorld {
protected:
  // Drives one gateway read to its end and returns its value. If the read throws, the result stays
  // empty and the exception is left in thrown.
  template <typename T>
  std::optional<T> run(QCoro::Task<T> task) {
    std::optional<T> out;
    // The task is moved in as a parameter so that the coroutine's own frame keeps it alive across
    // the wait.
    auto body = [](QCoro::Task<T> t, std::optional<T>* into) -> QCoro::Task<> { *into = co_await std::move(t); };
    // Cleared before each run; otherwise an earlier refusal would satisfy a later check that
    // something was thrown.
    thrown.reset();
    EXPECT_TRUE(finish(body(std::move(task), &out)));
    return out;
  }
  const HttpSupportConsoleGateway& gateway = HttpSupportConsoleGateway::shared();
};

TEST_F(SupportCompanyGatewayTest, ReadsNameTheirGrantAndSendIdsAsOneSegment) {
  // The trailing star covers both the list and the paths below it, so this one route serves the
  // whole test.
  backend.on("GET", "/support/companies/agents*", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray()}}));
  (void)run(gateway.companyAgents("g 1"));
  // The space in "g 1" shows that the grant survives being encoded into the query. The page size
  // goes with the list; the single read further down must not carry it.
  const RecordedRequest list = backend.requestsTo("/support/companies/agents").last();
  EXPECT_EQ(list.query.queryItemValue("grantId"), "g 1");
  EXPECT_EQ(list.query.queryItemValue("take"), "100");

  struct Case {
    // Encoding turns "../x" into "..%2Fx" and "%2e%2e" into "%252e%252e", so neither can climb the
    // path. Dots are left as they are by encoding, so "." and ".." would still act as path steps,
    // and an empty id would leave an empty segment; these three are refused.
    QString id;
    bool sent;
  } cases[] = {{"../x", true}, {"a/b", true}, {"a?b", true}, {"%2e%2e", true}, {"", false}, {".", false}, {"..", false}};
  for (const Case& c : cases) {
    // The log is emptied for each id so that its size is this case's own count, 1 or 0.
    backend.clearLog();
    (void)run(gateway.companyAgentInstructions(c.id, "g1"));
    const auto sent = backend.requests();
    ASSERT_EQ(sent.size(), c.sent ? 1 : 0) << c.id.toStdString();
    if (!c.sent) {
      ASSERT_TRUE(thrown);
      continue;
    }
    EXPECT_EQ(sent[0].path, "/support/companies/agents/" + QUrl::toPercentEncoding(c.id) + "/instructions");
    EXPECT_EQ(sent[0].query.queryItemValue("grantId"), "g1");
    EXPECT_FALSE(sent[0].query.hasQueryItem("take"));
  }
}

TEST_F(SupportCompanyGatewayTest, SupervisingPostsUnderItsGrantWithoutABody) {
  backend.on("POST", "/support/act-as/users/*",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"room", "r1"}, {"canPublish", true}}}}));
  const auto seat = run(gateway.superviseCall("call 1", "g1", "cust-1"));
  ASSERT_TRUE(seat);
  EXPECT_EQ(seat->room, "r1");
  EXPECT_TRUE(seat->canPublish);
  // The space in the call id becomes %20 within its segment. With no body, the query is where the
  // grant has to travel.
  const RecordedRequest sent = backend.requests().last();
  EXPECT_EQ(sent.path, "/support/act-as/users/cust-1/calls/call%201/supervise");
  EXPECT_EQ(sent.query.queryItemValue("grantId"), "g1");
  EXPECT_TRUE(sent.body.isEmpty());
}

}  // namespace
