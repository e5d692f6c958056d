// The direct channel between two processes: this account's AI host with the
// world's engine behind it, and a client of the same account that reaches
// it over a data channel negotiated through the hub.

#include "ai_host_node_process.h"
#include "direct_channel_world.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

// Starts an AI host and a client as two child processes and sends chats from the client over the
// channel between them, with the fake hub and engine held by the fixture. The processes take JSON
// commands and report events, which the tests poll. The order is fixed: startHostNode gives the
// device id, startClient needs that id, connectClient opens the channel, and chats follow. Replies
// that wait on the app clock need waitMoving, the one helper here that moves it.
class DirectChannelTest : public DirectChannelWorld {
protected:
  // Starts the host process and waits until it hosts; its device id.
  QString startHostNode() {
    host_ = std::make_unique<AiHostNodeProcess>(
        QStringList{"--host", "--user", "u1", "--token", "access-host"});
    const bool up = QTest::qWaitFor([&] { return !host_->events("hosting").isEmpty(); }, 20000);
    // The wait above runs in real time and leaves the app clock alone. A timeout and a hosting
    // event whose "connected" is false both end in an empty id, so callers assert on the id before
    // using it.
    if (!up) return {};
    const QJsonObject hosting = host_->events("hosting").first();
    return hosting.value("connected").toBool() ? hosting.value("deviceId").toString() : QString();
  }
  std::unique_ptr<AiHostNodeProcess> startClient(const QString& device, bool frozenClock = false) {
    QStringList args{"--client", "--user", "u1", "--token", "access-client", "--device", device};
    if (frozenClock) args << "--frozen-clock";
    auto client = std::make_unique<AiHostNodeProcess>(args);
    // A client that does not get ready fails the test here but is still returned, so the caller
    // has no null pointer to handle. ASSERT would not compile in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client->events("ready").isEmpty(); }, 15000));
    return client;
  }
  bool connectClient(AiHostNodeProcess& client) {
    client.send({{"cmd", "connect"}});
    if (!QTest::qWaitFor([&] { return !client.events("connected").isEmpty(); }, 20000)) return false;
    // Reads the first "connected" event, so this helper serves one connect per client process.
    return client.events("connected").first().value("ok").toBool();
  }
  // Turns the event loop, moving the app clock, until `done`.
  bool waitMoving(const std::function<bool()>& done, int realMs = 15000) {
    return QTest::qWaitFor(
        [&] {
          // qWaitFor calls this on each poll, so app time runs 100 ms a poll whatever real time
          // passes. A "slow:3000" answer therefore takes about 30 polls.
          clock.advance(Millis(100));
          return done();
        },
        realMs);
  }
  QString diagnostics() const {
    QString paths;
    for (const EngineRequest& r : ollama.requests()) paths += r.method + u' ' + r.path + u'\n';
    return paths + QString::fromUtf8(host_ ? host_->standardError().right(3000) : QByteArray());
  }

  std::unique_ptr<AiHostNodeProcess> host_;
};

TEST_F(DirectChannelTest, AChatGoesToTheEngineAndRepliesInFlightReachTheirOwnCallers) {
  const QString device = startHostNode();
  ASSERT_FALSE(device.isEmpty()) << diagnostics().toStdString();
  auto client = startClient(device);
  ASSERT_TRUE(connectClient(*client)) << diagnostics().toStdString()
                                      << client->standardError().right(3000).constData();

  client->send({{"cmd", "chat"}, {"id", "hello"}, {"content", "Say hello."}});
  ASSERT_TRUE(waitMoving([&] { return !client->reply("hello").isEmpty(); })) << diagnostics().toStdString();
  EXPECT_EQ(contentOf(client->reply("hello").value("result")), "echo:Say hello.");

  // Three at once; the engine finishes them last to first.
  client->send({{"cmd", "chat"}, {"id", "one"}, {"content", "slow:3000"}});
  client->send({{"cmd", "chat"}, {"id", "two"}, {"content", "slow:1500"}});
  client->send({{"cmd", "chat"}, {"id", "three"}, {"content", "fast"}});
  // The fourth reply counted is "hello", which stays in the event list. At 100 ms a poll "two"
  // falls due after about 15 polls and "one" after about 30, while "fast" waits for nothing; that
  // gives the order checked next.
  ASSERT_TRUE(waitMoving([&] { return client->events("reply").size() == 4; }));
  EXPECT_EQ(client->replyOrder(), (QList<QString>{"hello", "three", "two", "one"}));
  EXPECT_EQ(contentOf(client->reply("one").value("result")), "echo:slow:3000");
  EXPECT_EQ(contentOf(client->reply("two").value("result")), "echo:slow:1500");
  EXPECT_EQ(contentOf(client->reply("three").value("result")), "echo:fast");

  // Everything went through the hub: the offer and candidates one way, the
  // answer and candidates the other.
  const QStringList relayed = aiHub->relayed();
  for (const char* expected : {"WebRtcFromClient offer", "WebRtcFromClient ice", "WebRtcFromHost answer", "WebRtcFromHost ice"})
    EXPECT_TRUE(relayed.contains(QString::fromLatin1(expected))) << expected;
}

TEST_F(DirectChannelTest, TwoChatsInOneMicrosecondStayApart) {
  const QString device = startHostNode();
  ASSERT_FALSE(device.isEmpty()) << diagnostics().toStdString();
  // With the client's clock frozen both chats are stamped with the same microsecond, so the time
  // part of their correlation ids is equal and something else in the id has to tell them apart.
  auto client = startClient(device, true);
  ASSERT_TRUE(connectClient(*client));
  client->send({{"cmd", "chat"}, {"id", "a"}, {"content", "first"}});
  client->send({{"cmd", "chat"}, {"id", "b"}, {"content", "second"}});
  ASSERT_TRUE(waitMoving([&] { return client->events("reply").size() == 2; }, 10000))
      << client->standardOutput().constData();
  EXPECT_EQ(contentOf(client->reply("a").value("result")), "echo:first");
  EXPECT_EQ(contentOf(client->reply("b").value("result")), "echo:second");
}

TEST_F(DirectChannelTest, AnAnswerThatComesBehindTheCandidatesStillConnects) {
  // Set before either process starts, so that the first answer is already held back.
  aiHub->delayAnswers(1500);
  const QString device = startHostNode();
  ASSERT_FALSE(device.isEmpty()) << diagnostics().toStdString();
  auto client = startClient(device);
  ASSERT_TRUE(connectClient(*client)) << diagnostics().toStdString();
  // The host's candidates did reach the client before its answer.
  const QStringList relayed = aiHub->relayed();
  ASSERT_TRUE(relayed.contains("WebRtcFromHost answer"));
  EXPECT_LT(relayed.indexOf("WebRtcFromHost ice"), relayed.indexOf("WebRtcFromHost answer"));
  // A chat after the connect shows that the channel carries messages both ways, not merely that
  // the client reported success.
  client->send({{"cmd", "chat"}, {"id", "late"}, {"content", "still here"}});
  ASSERT_TRUE(waitMoving([&] { return !client->reply("late").isEmpty(); }));
  EXPECT_EQ(contentOf(client->reply("late").value("result")), "echo:still here");
}

}  // namespace
