// Group calls between copies of the app in processes of their own, each its
// own account on the fake backend's call hub over TLS with a whole call
// manager and test capture: every participant hears each other's tone and
// sees each other's colour on that participant's own connection.

#include "calls_fixture.h"

#include "call_node.h"
#include "support/fake_call_hub.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Member {
  const char* user;
  const char* mic;
  const char* camera;
  double hz;
  QRgb colour;
};

// Four tones; the fourth shares a colour, which each edge still tells apart.
const Member kMembers[] = {{"u1", "tone-440", "red", 440, 0xff0000},
                           {"u2", "tone-880", "blue", 880, 0x0000ff},
                           {"u3", "tone-660", "green", 660, 0x00ff00},
                           {"u4", "tone-550", "red", 550, 0xff0000}};

class GroupMeshTest : public CallsFixture {
protected:
  void SetUp() override {
    CallsFixture::SetUp();
    serveCallers(calls, [](const QString& user) { return QJsonObject{{"id", user}, {"firstName", user}}; });
  }
  QJsonObject extraSettings() const override { return {{"iceLocalAddresses", "127.0.0.1"}}; }

  std::vector<std::unique_ptr<CallNode>> start(int count) {
    std::vector<std::unique_ptr<CallNode>> nodes;
    for (int i = 0; i < count; ++i)
      nodes.push_back(std::make_unique<CallNode>(kMembers[i].user, FakeCallHub::jwtFor(kMembers[i].user),
                                                 kMembers[i].mic, kMembers[i].camera));
    for (auto& n : nodes)
      EXPECT_TRUE(n->waitCall([](const QJsonObject& c) { return c.value("hub").toBool(); }, 20000))
          << n->process().standardError().right(2000).constData();
    return nodes;
  }
  static QJsonObject lastGroup(const CallNode& n) {
    const auto events = n.process().events("group");
    return events.isEmpty() ? QJsonObject() : events.last();
  }
  static QStringList listOf(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& e : v.toArray()) out << e.toString();
    out.sort();
    return out;
  }
  // Every node has a connection up to each of the others.
  static bool meshUp(const std::vector<CallNode*>& nodes) {
    for (CallNode* n : nodes)
      if (int(listOf(lastGroup(*n).value("connected")).size()) != int(nodes.size()) - 1) return false;
    return true;
  }
  // What each node last said of its room, for a failure's message.
  static std::string rooms(const std::vector<CallNode*>& nodes) {
    std::string out;
    for (CallNode* n : nodes)
      out += QJsonDocument(lastGroup(*n)).toJson(QJsonDocument::Compact).toStdString() + " " +
             n->statuses().join(" | ").toStdString() + "\n";
    return out;
  }
  // Everyone in `members` hears and sees everyone else there, every edge
  // measured over the same next four seconds.
  static void expectEveryoneHearsEveryone(const std::vector<std::pair<CallNode*, Member>>& members) {
    const auto stats = [](const CallNode& n) { return n.process().events("groupStats"); };
    std::vector<qsizetype> at;
    for (const auto& member : members) at.push_back(stats(*member.first).size());
    (void)QTest::qWaitFor([&] {
      for (size_t i = 0; i < members.size(); ++i)
        if (stats(*members[i].first).size() < at[i] + 4) return false;
      return true;
    }, 8000);
    for (size_t i = 0; i < members.size(); ++i) {
      const auto& [listener, self] = members[i];
      const auto events = stats(*listener);
      for (const auto& [other, them] : members) {
        if (other == listener) continue;
        SCOPED_TRACE(std::string(self.user) + " hearing " + them.user);
        const auto edge = [&](const QJsonObject& event) {
          return event.value("peers").toObject().value(them.user).toObject();
        };
        // The stats events carry their time; the edge's own carries none.
        QJsonObject begin = at[i] ? edge(events.at(at[i] - 1)) : QJsonObject();
        begin.insert("ms", at[i] ? events.at(at[i] - 1).value("ms") : QJsonValue(0));
        QJsonObject end = events.isEmpty() ? QJsonObject() : edge(events.last());
        end.insert("ms", events.isEmpty() ? QJsonValue(0) : events.last().value("ms"));
        const Heard heard = heardBetween(begin, end);
        // Voice goes out 50 times a second; a busy machine delays some.
        EXPECT_GE(heard.audioPackets, 15.0);
        // Pictures keep coming on every edge; their rate is the ladder's and
        // the machine's (several encoders in several processes), not this test's.
        EXPECT_GT(heard.frames, 0.0);
        EXPECT_GT(heard.level, -30.0);
        EXPECT_LT(std::abs(heard.peakHz - them.hz), 30.0) << heard.peakHz;
        EXPECT_LT(CallNode::colourDistance(heard.colour, them.colour), 60) << heard.colour.toStdString();
      }
    }
  }

  FakeCallHub calls{backend};
};

TEST_F(GroupMeshTest, ATwoPersonCallGrowsIntoAThreeWayMeshThatKeepsItsMediaAsPeopleLeave) {
  auto nodes = start(3);
  CallNode& a = *nodes[0];
  CallNode& b = *nodes[1];
  CallNode& c = *nodes[2];
  a.send({{"cmd", "call"}, {"to", "u2"}, {"video", true}});
  ASSERT_TRUE(b.waitPhase("ringing"));
  b.send({{"cmd", "accept"}, {"video", true}});
  ASSERT_TRUE(a.waitStatus("Connected") && b.waitStatus("Connected"));

  a.send({{"cmd", "add"}, {"user", "u3"}, {"roomInfo", QJsonObject{{"inviterName", "Ada"}}}});
  ASSERT_TRUE(c.waitPhase("ringing")) << a.statuses().join(" | ").toStdString();
  EXPECT_EQ(c.status(), "Incoming group call from Ada");
  // The peer followed into the room by itself.
  ASSERT_TRUE(b.waitStatus("Group call"));
  c.send({{"cmd", "groupAccept"}, {"video", true}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return meshUp({&a, &b, &c}); }, 45000)) << rooms({&a, &b, &c});
  EXPECT_EQ(listOf(lastGroup(c).value("participants")), (QStringList{"u1", "u2"}));
  expectEveryoneHearsEveryone({{&a, kMembers[0]}, {&b, kMembers[1]}, {&c, kMembers[2]}});

  // C leaves: A and B go on hearing and seeing each other.
  c.send({{"cmd", "hangup"}});
  ASSERT_TRUE(c.waitPhase("idle"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return listOf(lastGroup(a).value("participants")) == QStringList{"u2"} &&
           listOf(lastGroup(b).value("participants")) == QStringList{"u1"};
  }, 10000));
  EXPECT_EQ(a.phase(), "inCall");
  expectEveryoneHearsEveryone({{&a, kMembers[0]}, {&b, kMembers[1]}});

  // The last person but A leaves: the call ends for A too.
  b.send({{"cmd", "hangup"}});
  ASSERT_TRUE(a.waitPhase("idle"));
  EXPECT_EQ(a.status(), "Everyone left the call");
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.lastStats().value("transports").toInt() == 0; }, 3000));
  // The camera's release is reported a moment after the connections' end.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !a.call().value("cameraOpen").toBool(); }, 3000)) << "the camera stays open";
}

TEST_F(GroupMeshTest, FourPeopleFormAFullMeshAndThreeKeepItWhenOneLeaves) {
  auto nodes = start(4);
  nodes[0]->send({{"cmd", "group"}, {"to", QJsonArray{"u2", "u3", "u4"}}, {"video", true}});
  for (int i = 1; i < 4; ++i) {
    ASSERT_TRUE(nodes[i]->waitPhase("ringing")) << i;
    nodes[i]->send({{"cmd", "groupAccept"}, {"video", true}});
  }
  std::vector<CallNode*> all{nodes[0].get(), nodes[1].get(), nodes[2].get(), nodes[3].get()};
  ASSERT_TRUE(QTest::qWaitFor([&] { return meshUp(all); }, 45000)) << rooms(all);
  std::vector<std::pair<CallNode*, Member>> members;
  for (int i = 0; i < 4; ++i) members.push_back({nodes[i].get(), kMembers[i]});
  expectEveryoneHearsEveryone(members);

  nodes[3]->send({{"cmd", "hangup"}});
  ASSERT_TRUE(nodes[3]->waitPhase("idle"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (int i = 0; i < 3; ++i)
      if (listOf(lastGroup(*nodes[i]).value("participants")).size() != 2) return false;
    return true;
  }, 10000));
  members.pop_back();
  expectEveryoneHearsEveryone(members);
}

}  // namespace
