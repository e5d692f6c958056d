// The selection records as read from any shape the server sends, and the
// exact bodies written back.

#include "core/services/ai_platform/ai_selection_records.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

// QJsonDocument::fromJson gives a null document for text that does not parse, and object() then
// returns an empty object. A typo in a literal therefore reads as {} and can pass a test that
// expects defaults.
QJsonObject recordsJson(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
// Comparing written text, not parsed objects, keeps key order and the difference between a null
// and a missing key under test. A QJsonObject would sort its keys and lose the order.
QString recordsBytes(const OrderedJson& json) { return QString::fromUtf8(OrderedJsonIo::toBytes(json)); }

}  // namespace

// A missing, mistyped or null active record must come back as the managed source with the three
// ids unset and device control on. The number 5 and the string "x" stand for values that are no
// object at all.
TEST(SelectionRecords, ASelectionOfAnyShapeReadsToItsDefaults) {
  for (const char* json : {R"({})", R"({"active": 5})", R"({"active": "x", "useDeviceControl": null})",
                           R"({"active": null})"}) {
    SCOPED_TRACE(json);
    const AiPlatformSelection s = AiPlatformSelection::fromJson(recordsJson(json));
    EXPECT_EQ(s.source, "managed");
    EXPECT_FALSE(s.providerId);
    EXPECT_FALSE(s.modelId);
    EXPECT_FALSE(s.accountId);
    EXPECT_TRUE(s.useDeviceControl);
  }
  // Field names match in either spelling of the first letter, and the number 5 is taken as the
  // text "5". A present but empty string is kept, unlike a missing one: the source stays "" and
  // the account holds "". mode() still resolves that empty source to managed.
  const AiPlatformSelection read = AiPlatformSelection::fromJson(
      recordsJson(R"({"Active": {"Source": "", "ProviderId": 5, "modelId": "openai:gpt-4o", "accountId": ""}})"));
  EXPECT_EQ(read.source, "") << "an empty source stays empty";
  EXPECT_EQ(read.providerId.value_or("?"), "5");
  EXPECT_EQ(read.accountId.value_or("?"), "");
  EXPECT_EQ(read.mode(), ConnectionMode::managed);
}

// An absent flag means on, as the test above shows, but a flag that is present must be true or the
// word "true" in whatever case. So 0, "no" and even "yes" all switch it off.
TEST(SelectionRecords, DeviceControlReadsTrueOnlyForTrue) {
  struct Case {
    const char* json;
    bool control;
  };
  // The last three rows fix where the flag is looked up. The top-level flag wins when both are
  // given, and the one inside active counts when the top level has none, so true outside with
  // false inside reads as true.
  for (const Case& c : std::vector<Case>{{R"({"useDeviceControl": "FALSE"})", false},
                                         {R"({"useDeviceControl": 0})", false},
                                         {R"({"useDeviceControl": "no"})", false},
                                         {R"({"useDeviceControl": "yes"})", false},
                                         {R"({"useDeviceControl": "TRUE"})", true},
                                         {R"({"UseDeviceControl": "True"})", true},
                                         {R"({"active": {"useDeviceControl": false}})", false},
                                         {R"({"useDeviceControl": true, "active": {"useDeviceControl": false}})", true},
                                         {R"({"useDeviceControl": false, "active": {"useDeviceControl": true}})", false}}) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(AiPlatformSelection::fromJson(recordsJson(c.json)).useDeviceControl, c.control);
  }
}

TEST(SelectionRecords, OrderBodiesInKeyOrder) {
  const PriorityHop managed{"managed", "openai", QStringLiteral("openai:gpt-4o"), std::nullopt};
  const PriorityHop byo{"byo", "anthropic", QStringLiteral("anthropic:claude"), QStringLiteral("acc-1")};
  // This hop has no model and an empty account, which are written differently: the model becomes
  // an explicit null and the account key is left out.
  const PriorityHop local{"local", "local", std::nullopt, QStringLiteral("")};
  struct Case {
    QList<PriorityHop> hops;
    bool control;
    const char* body;
  };
  // The first hop becomes the active record and the rest become the chain in their given order, so
  // {byo, managed, local} sends byo as active and two chain entries. With no hops, active is an
  // empty object and the chain an empty list; both keys are still sent.
  for (const Case& c : std::vector<Case>{
           {{}, true, R"({"active":{},"chain":[],"useDeviceControl":true})"},
           {{managed}, false,
            R"({"active":{"source":"managed","providerId":"openai","modelId":"openai:gpt-4o"},"chain":[],"useDeviceControl":false})"},
           {{byo, managed, local}, true,
            R"({"active":{"source":"byo","providerId":"anthropic","modelId":"anthropic:claude","accountId":"acc-1"},)"
            R"("chain":[{"source":"managed","providerId":"openai","modelId":"openai:gpt-4o"},)"
            R"({"source":"local","providerId":"local","modelId":null}],"useDeviceControl":true})"}}) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(recordsBytes(buildSelectionRequestBody(c.hops, c.control)), QString::fromUtf8(c.body));
  }
  // A single selection keeps an empty account id and sends no chain.
  EXPECT_EQ(recordsBytes(AiPlatformSelection::byo("openai", "openai:gpt-4o", "").toRequestBody()),
            R"({"active":{"source":"byo","providerId":"openai","modelId":"openai:gpt-4o","accountId":""},"useDeviceControl":true})");
  // The managed selection has no account, so the key is absent altogether, while the byo selection
  // above writes an empty one.
  EXPECT_EQ(recordsBytes(AiPlatformSelection::managed("openai", "openai:o3-mini").toRequestBody()),
            R"({"active":{"source":"managed","providerId":"openai","modelId":"openai:o3-mini"},"useDeviceControl":true})");
}

TEST(SelectionRecords, AvailabilityOfAnyShape) {
  const AiSelectionAvailability a = AiSelectionAvailability::fromJson(recordsJson(R"({
      "managed": {"providerId": "openai"},
      "Byo": [{"providerId": "openai", "accountId": "", "models": [{"Id": "openai:gpt-4o", "name": 4}, "gpt"]}, "text"],
      "local": [{"source": "local", "providerId": "local", "models": {"id": "x"}}],
      "locked": [{"providerId": "openai"}, {"providerId": "grok", "reason": "needs_upgrade"}]})"));
  EXPECT_TRUE(a.loaded);
  EXPECT_TRUE(a.managed.isEmpty()) << "an object is no list";
  // The bare string "text" in the list is dropped instead of turning into an empty entry. The same
  // happens to "gpt" among the models below.
  ASSERT_EQ(a.byo.size(), 1);
  const AiSelectionEntry& e = a.byo.first();
  EXPECT_EQ(e.source, "managed") << "no source reads as managed";
  EXPECT_FALSE(e.accountId) << "an empty account is none";
  // The key joins source, provider and account with "::". A missing account leaves its part empty,
  // so the key still ends in the separator.
  EXPECT_EQ(e.key(), "managed::openai::");
  ASSERT_EQ(e.models.size(), 1);
  EXPECT_EQ(e.models[0].id, "openai:gpt-4o");
  // The name arrives as the number 4 and is shown as text.
  EXPECT_EQ(e.models[0].label(), "4");
  EXPECT_TRUE(a.local.first().models.isEmpty());
  EXPECT_EQ(a.locked[0].reason, "needs_own_key");
  // Locks are found by provider id without regard to case. The openai record has no reason and
  // falls back to "needs_own_key", and a provider that is not locked gives no reason at all.
  EXPECT_EQ(a.lockReasonFor("GROK").value_or(""), "needs_upgrade");
  EXPECT_EQ(a.lockReasonFor("OpenAI").value_or(""), "needs_own_key");
  EXPECT_FALSE(a.lockReasonFor("gemini"));
  // One byo entry and one local entry make two. The managed object contributed nothing, and the
  // two locked providers are not counted as choices.
  EXPECT_EQ(a.all().size(), 2);
  EXPECT_FALSE(a.isEmpty());
  EXPECT_FALSE(AiSelectionAvailability::empty().loaded);
  EXPECT_TRUE(AiSelectionAvailability::empty().isEmpty());

  // The model has no part in the key, and an empty account yields the same ending as a missing
  // one, so a hop and an availability entry can be matched by key.
  const PriorityHop hop{"byo", "openai", QString(), QStringLiteral("")};
  EXPECT_EQ(hop.key(), "byo::openai::");
}
