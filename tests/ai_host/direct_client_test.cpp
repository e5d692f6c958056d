// The remote-host client: its ICE request, what it makes of the host's
// signalling and replies, and its end.

#include "direct_channel_world.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/ai_host/services/ai_host_webrtc_client.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

// Drives an AiHostWebRtcClient inside the test process and checks how it loads its ICE servers,
// matches replies to waiting chats and ends those chats on timeout or dispose. startChat runs a
// chat in the background and records its outcome here, where done tells a chat that ended without
// a reply from one still waiting. The reply test works out each correlation id with predictedId
// and feeds replies straight into onReply. That needs a connected client, a clock moved only on
// purpose and a chat counter kept in step.
struct ChatOutcome {
  bool done = false;
  std::optional<QString> result;
};

std::shared_ptr<ChatOutcome> startChat(AiHostWebRtcClient& client, const QString& content) {
  auto out = std::make_shared<ChatOutcome>();
  // The coroutine takes its inputs as parameters, which are copied into its frame, and not as
  // captures, which would die with the temporary lambda at the first suspension. The client is
  // passed as a raw pointer and must outlive the chat.
  fireAndForget(
      [](AiHostWebRtcClient* c, QString text, std::shared_ptr<ChatOutcome> o) -> QCoro::Task<> {
        const QString backend = QStringLiteral("ollama");
        const QJsonObject request{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", text}}}}};
        o->result = co_await c->chat(backend, request);
        o->done = true;
      }(&client, content, out),
      QStringLiteral("test.chat"));
  return out;
}

class DirectClientTest : public DirectChannelWorld {
protected:
  void TearDown() override {
    // Dispose comes before reset because it ends the waiting chats, whose coroutines still use the
    // raw client pointer.
    if (client) (void)runTask(client->dispose(), Millis(5000));
    client.reset();
    DirectChannelWorld::TearDown();
  }
  bool connectClient() {
    if (!startHosting()) return false;
    client = std::make_unique<AiHostWebRtcClient>(AiHostService::currentDeviceId());
    // Shared with the coroutine, which may still write the result after this function gave up
    // waiting and returned.
    auto result = std::make_shared<std::optional<bool>>();
    fireAndForget(
        [](AiHostWebRtcClient* c, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
          *out = co_await c->connectToHost();
        }(client.get(), result),
        QStringLiteral("test.connect"));
    // The && keeps the empty optional from being read when the wait times out.
    return QTest::qWaitFor([&] { return result->has_value(); }, 15000) && **result;
  }
  // The id the client's next chat gets (the app clock stands still).
  QString predictedId(int n) const {
    // The id is the app time in microseconds and the client's chat count from 1. With the clock at
    // 1700000000000 ms the first chat gets "c1700000000000000-1". Advancing the clock changes the
    // first part, so call this after the chat starts and before the clock moves again.
    return QStringLiteral("c%1-%2").arg(clock.nowUtc().toMSecsSinceEpoch() * 1000).arg(n);
  }
  std::unique_ptr<AiHostWebRtcClient> client;
};

TEST_F(DirectClientTest, WithoutATokenNothingIsAsked) {
  ASSERT_TRUE(runTask(AuthStorage::clear(), Millis(5000)).has_value());
  backend.clearLog();
  AiHostWebRtcClient bare(QStringLiteral("desk"));
  // The outer optional says whether the task ended in time, so this expects a connect that
  // finished with false, not one that hung.
  EXPECT_EQ(runTask(bare.connectToHost(), Millis(5000)), std::optional<bool>(false));
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_EQ(aiHub->hub().handshakes(), 0);
  // No channel: a chat is none at once and nothing is sent.
  EXPECT_EQ(runTask(bare.chat(QStringLiteral("ollama"), chatRequest("x")), Millis(1000)), std::optional<std::optional<QString>>(std::in_place, std::nullopt));
  EXPECT_EQ(bare.waiting(), 0);
}

TEST_F(DirectClientTest, TheIceAnswerShapes) {
  BuildSettings& settings = BuildSettings::instance();
  QJsonObject overrides = settings.overrides();
  overrides.insert("publicStunUrl", "stun:fallback.example.test");
  settings.setOverrides(overrides);
  const QJsonArray fallback{QJsonObject{{"urls", "stun:fallback.example.test"}}};
  const auto ice = [&](const FakeReply& reply) {
    backend.on("GET", "/Call/ice-config", reply);
    return runTask(AiHostWebRtcClient::loadIce(QStringLiteral("tok")), Millis(10000)).value_or(QJsonArray{});
  };
  const QJsonObject lower{{"data", QJsonObject{{"iceservers", QJsonArray{QJsonObject{{"url", "turn:a"}, {"username", "u"}, {"credential", "p"}}, "stun:text"}}}}};
  // The list is found inside "data" under a lower-case key, the entry's "url" comes out as "urls",
  // and the plain string entry is left out.
  EXPECT_EQ(ice(FakeReply::json(lower)), (QJsonArray{QJsonObject{{"urls", "turn:a"}, {"username", "u"}, {"credential", "p"}}}));
  EXPECT_EQ(backend.requestsTo("/Call/ice-config").last().header("Authorization"), "Bearer tok");
  // An empty list is a valid answer and stays empty. The fallback is for answers with no usable
  // list: no body, text that is not JSON, or a value that is not an array.
  EXPECT_EQ(ice(FakeReply::json(QJsonObject{{"iceServers", QJsonArray{}}})), QJsonArray{});
  EXPECT_EQ(ice(FakeReply::raw(204)), fallback);
  EXPECT_EQ(ice(FakeReply::raw(200, "not json")), fallback);
  EXPECT_EQ(ice(FakeReply::json(QJsonObject{{"value", QJsonObject{{"iceServers", "none"}}}})), fallback);

  // An endpoint that is not HTTPS is never sent the token.
  overrides.insert("apiBaseUrl", "http://127.0.0.1:9");
  settings.setOverrides(overrides);
  AppEnv::reset();
  backend.clearLog();
  EXPECT_EQ(runTask(AiHostWebRtcClient::loadIce(QStringLiteral("tok")), Millis(5000)), std::optional<QJsonArray>(fallback));
  EXPECT_TRUE(backend.requests().isEmpty());
  // The settings object is shared by the process, so the address is taken out again and AppEnv
  // reset once more.
  overrides.remove("apiBaseUrl");
  settings.setOverrides(overrides);
  AppEnv::reset();
}

TEST_F(DirectClientTest, RepliesReachOnlyTheirWaiters) {
  ASSERT_TRUE(connectClient());
  // The engine never answers: the host stays quiet and the test answers.
  ollama.on(QStringLiteral("/v1/chat/completions"), [](const EngineRequest&) {
    EngineReply r;
    r.never = true;
    return r;
  });
  // Malformed signalling changes nothing.
  client->onFromHost(QJsonArray{"answer"});
  client->onFromHost(QJsonArray{"ice", "[1]"});
  client->onFromHost(QJsonArray{"offer", "{}"});

  const auto reply = [&](const QJsonObject& o) { client->onReply(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))); };
  struct Case {
    const char* name;
    QJsonValue ok;
    QJsonValue result;
    std::optional<QString> expected;
  };
  // "okAsText" carries a result but its "ok" is the string "true", not the boolean, so the chat
  // still ends as none.
  const QList<Case> cases{{"ok", true, "{\"choices\":[]}", QStringLiteral("{\"choices\":[]}")},
                          {"login", false, QJsonValue(), std::nullopt},
                          {"okAsText", "true", "{}", std::nullopt}};
  int n = 0;
  for (const Case& c : cases) {
    const auto out = startChat(*client, QString::fromLatin1(c.name));
    const QString id = predictedId(++n);
    // A count of one also shows that the previous case's waiter was removed when its reply came.
    ASSERT_EQ(client->waiting(), 1) << c.name;
    QJsonObject r{{"correlationId", id}, {"ok", c.ok}};
    if (c.result.isString()) r.insert("result", c.result);
    if (c.ok == QJsonValue(false)) r.insert("error", "login_required");
    reply(QJsonObject{{"correlationId", "someone-else"}, {"ok", true}, {"result", "{}"}});
    EXPECT_FALSE(out->done) << c.name;
    reply(r);
    // No event loop turn lies between the reply and this check: onReply has to resume the waiting
    // chat before it returns.
    ASSERT_TRUE(out->done) << c.name;
    EXPECT_EQ(out->result, c.expected) << c.name;
  }

  // After 150 s the waiter is gone: its late reply is dropped, the next chat is not touched.
  const auto late = startChat(*client, QStringLiteral("late"));
  const QString lateId = predictedId(++n);
  clock.advance(AiHostWebRtcClient::replyLimit);
  // The clock has passed the limit already; the real-time wait lets the event loop run the timeout
  // and resume the chat.
  ASSERT_TRUE(QTest::qWaitFor([&] { return late->done; }, 2000));
  EXPECT_EQ(late->result, std::nullopt);
  const auto next = startChat(*client, QStringLiteral("next"));
  const QString nextId = predictedId(++n);
  reply(QJsonObject{{"correlationId", lateId}, {"ok", true}, {"result", "late"}});
  EXPECT_FALSE(next->done);
  reply(QJsonObject{{"correlationId", nextId}, {"ok", true}, {"result", "next"}});
  EXPECT_EQ(next->result, std::optional<QString>("next"));

  // Dispose while two wait: both are none; a second dispose is quiet.
  const auto a = startChat(*client, QStringLiteral("a"));
  const auto b = startChat(*client, QStringLiteral("b"));
  EXPECT_EQ(client->waiting(), 2);
  // Dispose has to resume both chats itself, since no reply comes and the clock does not move.
  ASSERT_TRUE(runTask(client->dispose(), Millis(5000)));
  EXPECT_TRUE(a->done && b->done);
  EXPECT_EQ(a->result, std::nullopt);
  EXPECT_EQ(b->result, std::nullopt);
  ASSERT_TRUE(runTask(client->dispose(), Millis(5000)));
  EXPECT_EQ(runTask(client->chat(QStringLiteral("ollama"), chatRequest("x")), Millis(1000)),
            std::optional<std::optional<QString>>(std::in_place, std::nullopt));
}

}  // namespace

namespace {

TEST(DirectMeshPeer, TheDefaultFactoryMakesAPeerForTheHost) {
  const std::unique_ptr<MeshPeerClient> peer = AiHostWebRtcPeerClient::meshFactory()(QStringLiteral("desk"));
  // The cast checks the concrete type behind the interface; ownership stays with peer, so direct
  // is valid only as long as peer is.
  const auto* direct = dynamic_cast<const AiHostWebRtcPeerClient*>(peer.get());
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->hostDeviceId(), "desk");
}

}  // namespace
