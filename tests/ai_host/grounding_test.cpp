// Grounding of served chat: the system message, the live device list and
// its five-minute cache, and who gets the list.

#include "ai_host_world.h"

#include "core/local_ai/duv_knowledge_service.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/domain/ai_share_grant.h"

#include <QJsonArray>
#include <QTemporaryFile>

namespace {

// Has no system message of its own, so one found at the front was put there by grounding.
QJsonObject groundingChat() {
  return QJsonObject{{"model", "llama3.2:latest"}, {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "lamp?"}}}}};
}

}  // namespace

class AiHostGroundingTest : public AiHostWorld {
protected:
  // The fetchers copy plugs and sensors at the moment of the call, so a test may change them after
  // set-up. Just the plug fetcher counts, which makes fetches the number of times the list was
  // loaded, not the number of calls.
  void SetUp() override {
    AiHostWorld::SetUp();
    duv().setFetchers(
        [this](QString) -> QCoro::Task<QList<QJsonObject>> {
          ++fetches;
          co_return QList<QJsonObject>(plugs);
        },
        [this](QString) -> QCoro::Task<QList<QJsonObject>> { co_return QList<QJsonObject>(sensors); });
  }
  static DuvKnowledgeService& duv() { return DuvKnowledgeService::instance(); }
  // A result that is not an object comes back as an empty one, so the case of a plain text request
  // calls groundRequest directly.
  QJsonObject ground(const QJsonValue& request, bool live = true) {
    return runTask(duv().groundRequest(request, live)).value_or(QJsonValue()).toObject();
  }
  static QString systemText(const QJsonObject& request) {
    const QJsonObject first = request.value("messages").toArray().at(0).toObject();
    return first.value("role") == "system" ? first.value("content").toString() : QString();
  }
  QList<QJsonObject> plugs;
  QList<QJsonObject> sensors;
  int fetches = 0;
};

TEST_F(AiHostGroundingTest, TheLiveDeviceText) {
  // Keys are read in either spelling, such as "sockets" and "Sockets". " Lamp " is trimmed, while
  // the empty name and the 5 are left out. A missing alive flag counts as online, and a missing
  // name becomes "Device" or "Sensor". 21 is written as 21.0°C, but the 30.25 of an offline sensor
  // is not shown, since it may be out of date.
  const struct {
    const char* name;
    QList<QJsonObject> plugs;
    QList<QJsonObject> sensors;
    QString text;
  } cases[] = {
      {"nothing paired", {}, {}, QString()},
      {"a plug without name or flag, unnamed sockets left out",
       {QJsonObject{{"Sockets", QJsonArray{QJsonObject{{"name", " Lamp "}}, QJsonObject{{"name", ""}}, 5, QJsonObject{{"Name", "Fan"}}}}}},
       {},
       "[Halvix-DEVICES]\n## User's paired devices (live, fetched from account)\n\n### Smart plugs / extension controllers\n"
       "- Device (online): Lamp, Fan"},
      {"a plug whose sockets are all unnamed, offline",
       {QJsonObject{{"deviceName", "Desk"}, {"isAlive", false}, {"sockets", QJsonArray{QJsonObject{}}}}},
       {},
       "[Halvix-DEVICES]\n## User's paired devices (live, fetched from account)\n\n### Smart plugs / extension controllers\n"
       "- Desk (offline)"},
      {"sensors: a whole degree, offline with a reading, no reading",
       {},
       {QJsonObject{{"temperatureName", "Hall"}, {"lastTemperatureC", 21}},
        QJsonObject{{"Name", "Attic"}, {"IsActive", false}, {"LastTemperatureC", 30.25}}, QJsonObject{{"isAlive", true}}},
       "[Halvix-DEVICES]\n## User's paired devices (live, fetched from account)\n\n### Climate / environment sensors\n"
       "- Hall (21.0°C)\n- Attic (offline)\n- Sensor (online)"},
  };
  for (const auto& c : cases) EXPECT_EQ(DuvKnowledgeService::liveTextFrom(c.plugs, c.sensors), c.text) << c.name;
}

TEST_F(AiHostGroundingTest, GroundingTheRequest) {
  // Nothing paired: the knowledge text alone.
  const QJsonObject bare = ground(QJsonObject{{"model", "m"}});
  // The request had no messages at all; grounding creates the list with the system message in it.
  ASSERT_EQ(bare.value("messages").toArray().size(), 1);
  const QString knowledgeOnly = systemText(bare);
  EXPECT_TRUE(knowledgeOnly.startsWith("[Halvix-DUV]\n# Halvix hub")) << knowledgeOnly.toStdString();
  EXPECT_FALSE(knowledgeOnly.contains("\n\n[Halvix-DEVICES]"));
  EXPECT_EQ(bare.value("model"), "m");
  // Already grounded: no second message.
  EXPECT_EQ(ground(bare), bare);
  // Not an object: as it was.
  EXPECT_EQ(runTask(duv().groundRequest(QJsonValue("text"), true)).value_or(QJsonValue()), QJsonValue("text"));

  // The empty list is kept five minutes; then it is fetched again.
  plugs = {QJsonObject{{"deviceName", "Lamp"}}};
  // The calls so far shared one fetch, made while nothing was paired. The lamp set just above is
  // therefore not seen until the kept list expires.
  EXPECT_EQ(fetches, 1);
  (void)ground(groundingChat());
  EXPECT_EQ(fetches, 1);
  // 300000 ms is exactly five minutes, and a list of that age is already fetched again.
  clock.advance(Millis(300000));
  const QJsonObject live = ground(groundingChat());
  EXPECT_EQ(fetches, 2);
  EXPECT_TRUE(systemText(live).endsWith("\n\n[Halvix-DEVICES]\n## User's paired devices (live, fetched from account)\n\n"
                                        "### Smart plugs / extension controllers\n- Lamp (online)"));
  // The system message goes in front, so the user's question moves from index 0 to 1 with its text
  // untouched.
  EXPECT_EQ(live.value("messages").toArray().at(1).toObject().value("content"), "lamp?");
  // Without the live list asked for: the knowledge text only.
  EXPECT_EQ(systemText(ground(groundingChat(), false)), knowledgeOnly);
}

TEST_F(AiHostGroundingTest, WithoutTheKnowledgeAssetRequestsPassUnchanged) {
  duv().setKnowledgePath(dir.filePath("missing.md"));
  plugs = {QJsonObject{{"deviceName", "Lamp"}}};
  EXPECT_EQ(ground(groundingChat()), groundingChat());
  // Without the knowledge text the devices are not added on their own, and the account is not even
  // asked for them.
  EXPECT_EQ(fetches, 0);
}

TEST_F(AiHostGroundingTest, OnlyTheOwnersRequestsCarryTheLiveDevices) {
  plugs = {QJsonObject{{"deviceName", "Front door lock"}}};
  AiShareGrant grant;
  grant.id = "g1";
  grant.shareeUserId = "ann";
  AiShareStore(Preferences::instance(), "u1").upsert(grant);
  ASSERT_TRUE(startHosting());
  for (const auto& [requester, seesDevices] : {std::pair{"u1", true}, std::pair{"ann", false}}) {
    // Empties the log for each requester, so the first chat request read below belongs to this
    // one.
    ollama.clearLog();
    const QString id = QStringLiteral("g-") + requester;
    aiHub->runRequest({{"correlationId", id}, {"requesterUserId", requester}, {"request", groundingChat()}});
    ASSERT_EQ(aiHub->waitForFinal(id).value(0).method, "ChatComplete") << requester;
    // Looks at what reached the engine, not at the reply, since that is where the device list
    // would show. value(0) gives an empty request when none arrived, so the checks fail instead of
    // reading past the end.
    const QString system = systemText(ollama.requestsTo("/v1/chat/completions").value(0).json());
    EXPECT_TRUE(system.startsWith("[Halvix-DUV]")) << requester;
    // Both requesters get the knowledge text; the paired lock is named for "u1" alone.
    EXPECT_EQ(system.contains("Front door lock"), seesDevices) << requester;
  }
}
