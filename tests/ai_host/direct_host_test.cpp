// The host's end of the direct channel in one process: the host signed in
// as "u1", a remote-host client of the same account beside it on the same
// hub, and the host's signalling and serving driven directly where the
// client would not send what a case needs.

#include "direct_channel_world.h"

#include "core/config/build_settings.h"
#include "core/local_ai/duv_knowledge_service.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/domain/ai_share_grant.h"
#include "features/ai_host/services/ai_host_webrtc_client.h"
#include "features/ai_host/services/ai_host_webrtc_host.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

// Runs the host's end of the channel in the test process and checks its signalling, limits, access
// rules and reply sizes. Some tests go through a real client: connectClient opens the channel,
// exchange sends a text and takes the next message from received. Others call onWebRtcFromClient
// or serve on the host directly, to choose client ids, requesters and malformed input freely. The
// host's log lines are collected in this static list, since a Qt message handler is a plain
// function and cannot reach the fixture.
QStringList& hostLog() {
  static QStringList lines;
  return lines;
}

// Keeps the lines with the host's prefix and swallows the rest: nothing is passed on to the
// previous handler while this one is installed.
void keepHostLog(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (text.startsWith(u"[AiHostRTC]")) hostLog() << text;
}

class DirectHostTest : public DirectChannelWorld {
protected:
  void SetUp() override {
    DirectChannelWorld::SetUp();
    // The list is static and outlives a test, so it is emptied first. The handler goes in before
    // hosting starts, so that lines logged during the start are kept too.
    hostLog().clear();
    m_previousHandler = qInstallMessageHandler(keepHostLog);
    ASSERT_TRUE(startHosting());
  }
  void TearDown() override {
    // The client ends first, while the hub and host still stand and the log is still collected;
    // the handler is put back before the base fixture is taken down.
    if (client) (void)runTask(client->dispose(), Millis(5000));
    client.reset();
    qInstallMessageHandler(m_previousHandler);
    DirectChannelWorld::TearDown();
  }
  AiHostWebRtcHost& rtc() { return host().webRtc(); }

  // Reads all overrides, changes one key and writes the whole set back, so the other settings
  // stay. Tests also call this while a channel is open and count on the next message being judged
  // by the new value.
  void setting(const char* key, const QJsonValue& value) {
    QJsonObject s = BuildSettings::instance().overrides();
    s.insert(QLatin1String(key), value);
    BuildSettings::instance().setOverrides(s);
  }

  // A client of the account on the hub, connected with a channel `label`.
  bool connectClient(const QString& label = QStringLiteral("ai")) {
    client = std::make_unique<AiHostWebRtcClient>(AiHostService::currentDeviceId());
    // The label has to be set before connectToHost, which opens the channel under it.
    client->setChannelLabel(label);
    // The client is also the context object, so the connection ends with it. Messages are added to
    // received and never cleared here.
    QObject::connect(client.get(), &AiHostWebRtcClient::received, client.get(),
                     [this](const QString& text) { received << text; });
    auto result = std::make_shared<std::optional<bool>>();
    fireAndForget(
        [](AiHostWebRtcClient* c, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
          *out = co_await c->connectToHost();
        }(client.get(), result),
        QStringLiteral("test.connect"));
    // The open wait runs on the app clock: it ends once real time showed the channel will not open.
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 10000)) clock.advance(AiHostWebRtcClient::openLimit);
    // Gives the coroutine time to finish after the clock was moved. A connect that never ends and
    // one that ends with false both return false.
    return QTest::qWaitFor([&] { return result->has_value(); }, 5000) && **result;
  }
  // Sends `text` and waits (real time) for one more message from the host.
  std::optional<QJsonObject> exchange(const QString& text, int waitMs = 5000) {
    // The count is taken before sending, so the wait ends on a message that is new since then, and
    // the newest one is returned. No value means the send failed or the host stayed silent; tests
    // for dropped messages rely on the second.
    const qsizetype before = received.size();
    if (!client->sendText(text)) return std::nullopt;
    if (!QTest::qWaitFor([&] { return received.size() > before; }, waitMs)) return std::nullopt;
    return QJsonDocument::fromJson(received.last().toUtf8()).object();
  }
  static QString text(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
  static QString chatMessage(const QJsonObject& fields) {
    QJsonObject m = fields;
    // A caller that passes no "request" gets a one-message chat saying "hi", which the fake engine
    // answers with "echo:hi".
    if (!m.contains("request")) m.insert("request", chatRequest("hi"));
    return text(m);
  }
  int engineChats() const { return static_cast<int>(ollama.requestsTo("/v1/chat/completions").size()); }
  QString clientId() const {
    const QStringList ids = [&] {
      QStringList out;
      for (const HubInvocation& inv : aiHub->hub().invocations())
        if (inv.target == u"WebRtcToClient") out << inv.arguments.at(0).toString();
      return out;
    }();
    return ids.isEmpty() ? QString() : ids.last();
  }
  // An offer of a connection made here, with a channel so that it has an m-line.
  static QString offerText(WebRtcPeerConnection& pc) {
    (void)pc.createDataChannel(QStringLiteral("ai"));
    const std::optional<WebRtcSessionDescription> offer = runTask(pc.createOffer(), Millis(5000));
    return text(QJsonObject{{"sdp", offer ? offer->sdp : QString()}, {"type", "offer"}});
  }
  // Restricts the test's own connections to the loopback address, as the fixture's settings do for
  // the host.
  static PeerConnectionConfiguration loopback() {
    PeerConnectionConfiguration c;
    c.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    return c;
  }

  std::unique_ptr<AiHostWebRtcClient> client;
  // Filled by a lambda connected to the client. Members are destroyed in reverse order, so this
  // list would go before the client; TearDown resets the client first.
  QStringList received;

private:
  QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(DirectHostTest, SignallingKeepsOnePeerPerClientAndHoldsEarlyCandidates) {
  const QString candidate =
      text(QJsonObject{{"candidate", "candidate:1 1 UDP 2122252543 127.0.0.1 40000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0.0}});
  // Before any offer: held for that client, not a peer.
  ASSERT_TRUE(runTask(rtc().onWebRtcFromClient({"client-77", "ice", candidate})));
  EXPECT_EQ(rtc().peerCount(), 0);
  EXPECT_EQ(rtc().queuedCandidates("client-77"), 1);
  // Not JSON objects, or too few arguments: nothing.
  ASSERT_TRUE(runTask(rtc().onWebRtcFromClient({"client-77", "ice", "[1]"})));
  ASSERT_TRUE(runTask(rtc().onWebRtcFromClient({"client-77", "ice"})));
  ASSERT_TRUE(runTask(rtc().onWebRtcFromClient({"client-77", "offer", "not json"})));
  // Still one: neither the JSON array nor the call with two arguments was queued, and neither
  // removed the candidate already held.
  EXPECT_EQ(rtc().queuedCandidates("client-77"), 1);
  EXPECT_EQ(rtc().peerCount(), 0);

  // An offer takes them over; a second offer of the same client replaces its peer.
  WebRtcPeerConnection first(loopback());
  ASSERT_TRUE(runTask(rtc().onWebRtcFromClient({"client-77", "offer", offerText(first)}), Millis(10000)));
  WebRtcPeerConnection* firstPeer = rtc().peerOf("client-77");
  ASSERT_NE(firstPeer, nullptr);
  // The count falls to zero because the held candidate went to the new peer when the offer was
  // handled.
  EXPECT_EQ(rtc().queuedCandidates("client-77"), 0);
  // A QPointer turns null when its object is deleted, which the raw pointer could not show.
  const QPointer<WebRtcPeerConnection> gone(firstPeer);
  WebRtcPeerConnection second(loopback());
  ASSERT_TRUE(runTask(rtc().onWebRtcFromClient({"client-77", "offer", offerText(second)}), Millis(10000)));
  EXPECT_EQ(rtc().peerCount(), 1);
  // Turns the event loop, so that a deletion deferred to it has happened before the check.
  QTest::qWait(50);
  EXPECT_TRUE(gone.isNull());
  EXPECT_NE(rtc().peerOf("client-77"), nullptr);

  // Each answer went back to the client through the hub.
  int answers = 0;
  // The arguments of an invocation are the client id, the kind of message and its JSON text, in
  // that order.
  for (const HubInvocation& inv : aiHub->hub().invocations())
    if (inv.target == u"WebRtcToClient" && inv.arguments.at(1).toString() == u"answer") {
      ++answers;
      EXPECT_EQ(inv.arguments.at(0).toString(), "client-77");
      EXPECT_TRUE(QJsonDocument::fromJson(inv.arguments.at(2).toString().toUtf8()).object().value("sdp").toString().startsWith("v=0"));
    }
  // One for each valid offer; the offer with the text "not json" got no answer.
  EXPECT_EQ(answers, 2);

  // Candidates of a client without a peer go when hosting stops; so do the peers.
  ASSERT_TRUE(runTask(rtc().onWebRtcFromClient({"client-78", "ice", candidate})));
  EXPECT_EQ(rtc().queuedCandidates("client-78"), 1);
  ASSERT_TRUE(runTask(host().stop(), Millis(10000)));
  EXPECT_EQ(rtc().peerCount(), 0);
  EXPECT_EQ(rtc().queuedCandidates("client-78"), 0);
}

TEST_F(DirectHostTest, TheOldestIdlePeerMakesRoomPastThePeerLimit) {
  setting("aiHostRtcMaxPeers", "2");
  // Keeps the three offering connections alive until the test ends, so that a peer leaves the host
  // because of the limit and not because its other end went away.
  std::vector<std::unique_ptr<WebRtcPeerConnection>> pcs;
  for (const char* id : {"client-1", "client-2", "client-3"}) {
    pcs.push_back(std::make_unique<WebRtcPeerConnection>(loopback()));
    ASSERT_TRUE(runTask(rtc().onWebRtcFromClient({id, "offer", offerText(*pcs.back())}), Millis(10000)));
    // Moves the app clock between offers so that the peers differ in age. With a limit of 2 the
    // third offer finds client-1 and client-2, and client-1, idle for 20 ms against 10 ms, has to
    // go.
    clock.advance(Millis(10));
  }
  EXPECT_EQ(rtc().peerCount(), 2);
  EXPECT_FALSE(rtc().hasPeer("client-1"));
  EXPECT_TRUE(rtc().hasPeer("client-3"));
}

TEST_F(DirectHostTest, ChannelMessagesGetOneReplyEachWithinTheCaps) {
  ASSERT_TRUE(connectClient()) << hostLog().join('\n').toStdString();

  // Not JSON: no reply.
  EXPECT_FALSE(exchange(QStringLiteral("hello"), 700));
  // No correlation id: answered with an empty one; no backend: Ollama serves it.
  const int before = engineChats();
  // The message holds nothing but "request", so the host has to fill in both the missing id and
  // the missing backend.
  const std::optional<QJsonObject> bare = exchange(chatMessage({}));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->value("correlationId"), QJsonValue(""));
  EXPECT_EQ(bare->value("ok"), QJsonValue(true));
  EXPECT_EQ(contentOf(bare->value("result")), "echo:hi");
  EXPECT_EQ(engineChats(), before + 1);
  // The keys in their order, the result as text.
  EXPECT_TRUE(received.last().startsWith(R"({"correlationId":"","ok":true,"result":"{)")) << received.last().toStdString();

  // A message over the inbound limit is dropped without a word.
  setting("aiHostRtcMaxMessageBytes", "2000");
  // The padding alone is 3000 characters against a limit of 2000. Silence can be shown only by
  // waiting it out, hence the short 700 ms.
  EXPECT_FALSE(exchange(chatMessage({{"correlationId", "big"}, {"pad", QString(3000, u'x')}}), 700));
  EXPECT_TRUE(hostLog().join('\n').contains("over the size limit dropped"));
  setting("aiHostRtcMaxMessageBytes", "0");

  // A reply longer than the channel takes goes out as the error.
  const QString longAnswer(200 * 1024, u'a');
  ollama.on(QStringLiteral("/v1/chat/completions"),
            EngineReply::text(200, FakeAiEngine::oneShotBody(longAnswer, std::nullopt)));
  const std::optional<QJsonObject> tooLarge = exchange(chatMessage({{"correlationId", "long"}}));
  ASSERT_TRUE(tooLarge);
  // Compared as raw text because the order of keys counts. QJsonObject writes its keys sorted,
  // which would put "error" before "ok", so a parsed comparison could not show the difference.
  EXPECT_EQ(received.last(), R"({"correlationId":"long","ok":false,"error":"reply_too_large"})");

  // Past the requests in flight per peer: "busy".
  setting("aiHostRtcMaxInFlight", "1");
  ollama.on(QStringLiteral("/v1/chat/completions"), EngineReply::stream({FakeAiEngine::oneShotBody("slow", std::nullopt)}, Millis(2000)));
  // Sent without exchange, which would wait for a reply. The engine holds this one for 2000 ms of
  // app time, and as the clock stands still it stays in flight.
  ASSERT_TRUE(client->sendText(chatMessage({{"correlationId", "held"}})));
  // Real time for the first message to reach the host and take the one free place before the
  // second is sent.
  QTest::qWait(500);
  const std::optional<QJsonObject> busy = exchange(chatMessage({{"correlationId", "next"}}));
  ASSERT_TRUE(busy);
  EXPECT_EQ(received.last(), R"({"correlationId":"next","ok":false,"error":"busy"})");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Ten polls of 200 ms cover the 2000 ms the engine holds the answer. The late reply shows
        // that the "busy" refusal did not disturb the request in flight.
        clock.advance(Millis(200));
        return received.last().contains("\"held\"");
      },
      8000));
}

TEST_F(DirectHostTest, AChannelWithAnotherLabelIsNotServed) {
  (void)connectClient(QStringLiteral("other"));
  // Whether a channel the host does not serve still opens on the client's side is left open: the
  // text is sent if the channel takes it, and the checks hold either way.
  if (client->sendText(chatMessage({{"correlationId", "x"}}))) QTest::qWait(800);
  EXPECT_TRUE(received.isEmpty());
  EXPECT_TRUE(hostLog().join('\n').contains("channel not served: other"));
  EXPECT_EQ(engineChats(), 0);
}

TEST_F(DirectHostTest, TheOwnLimitReroutesOrBlocksByteForByte) {
  backend.on("GET", "/AiUsage/limits",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"self", QJsonObject{{"weeklyTokenLimit", 100}}}}}}));
  ASSERT_TRUE(runTask(AiUsageAccountant::instance().refreshLimits()));
  // 100 input and 0 output tokens reach the weekly limit of 100 exactly, so reaching the limit
  // already counts as used up. The limits are refreshed first so that the accountant knows them.
  ASSERT_TRUE(runTask(AiUsageAccountant::instance().recordConsumed("m", 100, 0)));
  const auto answer = [](const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); };
  backend.on("GET", "/AiProvider/shared", answer(QJsonArray{}));
  // Together with the empty shared list this closes the other ways out. What is left to decide the
  // outcome is whether the account has an API key of its own.
  backend.on("GET", "/AiProvider/credits", answer(QJsonObject{{"monthlyTotal", 100}, {"totalRemaining", 0}}));
  const QString message = chatMessage({{"correlationId", "c1"}});

  backend.on("GET", "/AiProvider/config", answer(QJsonObject{{"hasApiKey", true}}));
  // With a key of its own the account can go on in the cloud, so the client gets an error code it
  // can act on.
  EXPECT_EQ(runTask(rtc().serve(message, QString()), Millis(10000)).value_or(std::nullopt),
            R"({"correlationId":"c1","ok":false,"error":"self_limit_reroute_to_cloud"})");

  backend.on("GET", "/AiProvider/config", answer(QJsonObject{{"hasApiKey", false}}));
  const QString note = QStringLiteral(
      "AI token limit reached for this week. You're out of AI credits and have no other AI connected. Buy more "
      "tokens/credits to keep chatting, or raise/remove your limit in AI usage settings.");
  // Without a key the note goes out as a normal completion with "ok" true and zero usage, so a
  // chat shows it like an answer. It is built as text because it is compared byte for byte.
  const QString completion =
      QStringLiteral(R"({"choices":[{"index":0,"message":{"role":"assistant","content":")") + note +
      R"("},"finish_reason":"stop"}],"usage":{"prompt_tokens":0,"completion_tokens":0,"total_tokens":0}})";
  const std::optional<QString> blocked = runTask(rtc().serve(message, QString()), Millis(10000)).value_or(std::nullopt);
  ASSERT_TRUE(blocked);
  const QJsonObject reply = QJsonDocument::fromJson(blocked->toUtf8()).object();
  EXPECT_TRUE(blocked->startsWith(R"({"correlationId":"c1","ok":true,"result":)"));
  EXPECT_EQ(reply.value("result").toString(), completion);
  EXPECT_EQ(engineChats(), 0);
}

TEST_F(DirectHostTest, AnotherUsersRequestNeedsAGrantWhileTheOwnersIsServed) {
  const QString message = chatMessage({{"correlationId", "c2"}});
  // The empty requester of the test above and the owner's own id are served as the owner; any
  // other id has to hold a grant before the engine is asked.
  EXPECT_EQ(runTask(rtc().serve(message, QStringLiteral("ann")), Millis(10000)).value_or(std::nullopt),
            R"({"correlationId":"c2","ok":false,"error":"noGrant"})");
  EXPECT_EQ(engineChats(), 0);
  const std::optional<QString> own = runTask(rtc().serve(message, QStringLiteral("u1")), Millis(10000)).value_or(std::nullopt);
  ASSERT_TRUE(own);
  EXPECT_EQ(contentOf(QJsonDocument::fromJson(own->toUtf8()).object().value("result")), "echo:hi");

  // The hub's fourth argument binds the peer: a foreign requester's channel is refused per request.
  aiHub->setRequesterOf([](int) { return QStringLiteral("ann"); });
  // Connected after the requester is set, because the peer is bound to the requester named in its
  // offer.
  ASSERT_TRUE(connectClient());
  const std::optional<QJsonObject> refused = exchange(chatMessage({{"correlationId", "c3"}}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->value("error"), QJsonValue("noGrant"));
  // The one chat counted is the owner's from above; the refused request added none.
  EXPECT_EQ(engineChats(), 1);
}

TEST_F(DirectHostTest, AGrantedUserIsServedWithoutTheOwnersLiveDevices) {
  // The first fetcher supplies one device with a name that is easy to find and the second supplies
  // nothing, so the name in a prompt can come only from the device list.
  DuvKnowledgeService::instance().setFetchers(
      [](QString) -> QCoro::Task<QList<QJsonObject>> { co_return QList<QJsonObject>{QJsonObject{{"deviceName", "Front door lock"}}}; },
      [](QString) -> QCoro::Task<QList<QJsonObject>> { co_return QList<QJsonObject>(); });
  AiShareGrant grant;
  grant.id = "g1";
  grant.shareeUserId = "ann";
  // The grant is stored under the owner "u1" and names "ann" as the one it is for. It has to be
  // there before serve runs.
  AiShareStore(Preferences::instance(), "u1").upsert(grant);
  for (const auto& [requester, seesDevices] : {std::pair{"u1", true}, std::pair{"ann", false}}) {
    // Cleared in each round, so that the first logged request below is the one made for this
    // requester.
    ollama.clearLog();
    const std::optional<QString> reply =
        runTask(rtc().serve(chatMessage({{"correlationId", "g"}}), QString::fromLatin1(requester)), Millis(10000)).value_or(std::nullopt);
    ASSERT_TRUE(reply && reply->contains("\"ok\":true")) << requester << " " << reply.value_or(QString()).toStdString();
    const QJsonObject sent = ollama.requestsTo("/v1/chat/completions").value(0).json();
    const QString system = sent.value("messages").toArray().at(0).toObject().value("content").toString();
    // The message is the same for both requesters, so a difference in the system text comes from
    // who asked.
    EXPECT_EQ(system.contains("Front door lock"), seesDevices) << requester;
  }
}

TEST_F(DirectHostTest, AgentsServeTheOwnerOnlyWhateverTheGrant) {
  AiShareGrant grant;
  grant.id = "g1";
  grant.shareeUserId = "ann";
  AiShareStore(Preferences::instance(), "u1").upsert(grant);
  // Shared between the test and the handler stored in the host, so the list stays valid for
  // whichever of them lives longer.
  auto runs = std::make_shared<QStringList>();
  host().extensions().runAgentOnce = [runs](QString backend, QJsonValue)
      -> QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> {
    *runs << backend;
    // An empty first value and a text in the second make a successful run: the owner's reply below
    // has "ok" true.
    co_return std::pair<std::optional<QString>, std::optional<QString>>{std::nullopt, QStringLiteral("{\"agent\":1}")};
  };
  for (const char* backend : {"claude-cli", "codex-cli"}) {
    const QString message = chatMessage({{"correlationId", "a"}, {"backend", backend}});
    // The error is "featureNotAllowed" and not "noGrant": the grant was found, but it does not
    // open the agents.
    EXPECT_EQ(runTask(rtc().serve(message, QStringLiteral("ann")), Millis(10000)).value_or(std::nullopt),
              R"({"correlationId":"a","ok":false,"error":"featureNotAllowed"})")
        << backend;
    const std::optional<QString> own = runTask(rtc().serve(message, QStringLiteral("u1")), Millis(10000)).value_or(std::nullopt);
    EXPECT_TRUE(own && own->contains("\"ok\":true")) << backend;
  }
  // One run per backend, both from the owner. Had "ann" got through, there would be four entries.
  EXPECT_EQ(*runs, QStringList({"claude-cli", "codex-cli"}));
  // The one-shot path itself refuses a request that is not the owner's.
  const AiHostService::ChatJson direct =
      runTask(host().executeChatJson(QStringLiteral("claude-cli"), chatRequest("hi"), false), Millis(10000))
          .value_or(AiHostService::ChatJson{});
  EXPECT_EQ(direct.error, std::optional<QString>(QStringLiteral("featureNotAllowed")));
  // Still two: the refusal came before the handler was called.
  EXPECT_EQ(runs->size(), 2);
}

TEST_F(DirectHostTest, AFailedIceFetchIsLoggedAndTheFallbackServes) {
  setting("publicStunUrl", "stun:stun.example.test:3478");
  backend.on("GET", "/Call/ice-config", FakeReply::json(QJsonObject{{"success", false}}, 500));
  ASSERT_TRUE(runTask(rtc().ensureIce(), Millis(10000)));
  // The whole line is compared, so the HTTP status has to be carried into the log text.
  EXPECT_TRUE(hostLog().contains("[AiHostRTC] ICE config fetch failed, using fallback: ice-config HTTP 500"))
      << hostLog().join('\n').toStdString();
  EXPECT_EQ(rtc().iceServers(), (QJsonArray{QJsonObject{{"urls", "stun:stun.example.test:3478"}}}));
  const auto asked = backend.requestsTo("/Call/ice-config");
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_EQ(asked.last().header("Authorization"), "Bearer access-1");

  // A good answer replaces the fallback.
  const QJsonObject turn{{"urls", "turn:t.example.test"}, {"username", "u"}, {"credential", "p"}};
  const QJsonObject data{{"iceServers", QJsonArray{turn}}};
  backend.on("GET", "/Call/ice-config", FakeReply::json(QJsonObject{{"success", true}, {"data", data}}));
  ASSERT_TRUE(runTask(rtc().ensureIce(), Millis(10000)));
  // One entry, not two: the fetched list takes the place of the fallback and is not added to it.
  EXPECT_EQ(rtc().iceServers().size(), 1);
  EXPECT_EQ(rtc().iceServers().at(0).toObject().value("username"), QJsonValue("u"));
}

// Sizes are counted in UTF-8 bytes. A text that is too long gives way to the error with the id,
// then to the error without it, then to nothing. Here the first error takes 58 bytes and the bare
// one 38, so a limit of 60 or 58 gives the first, 57 or 38 the second, and 37 none.
TEST(DirectHostReplySize, ReplyFitsTheChannelsMessageSize) {
  const QString small = R"({"correlationId":"a","ok":true,"result":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})";
  const QString tooLarge = R"({"correlationId":"a","ok":false,"error":"reply_too_large"})";
  const QString bare = R"({"ok":false,"error":"reply_too_large"})";
  // An id longer than the channel takes, in characters of two UTF-8 bytes.
  const QString longId = QStringLiteral(R"({"correlationId":"%1","ok":true,"result":"x"})").arg(QString(40, QChar(0xe9)));
  struct Case {
    const char* name;
    QString reply;
    qint64 maxBytes;
    std::optional<QString> sent;
  };
  const Case cases[] = {
      {"it fits", small, 65536, small},
      {"no limit", small, 0, small},
      {"the error with the id", small, 60, tooLarge},
      {"the error fits exactly", small, tooLarge.size(), tooLarge},
      {"one byte short for the id", small, tooLarge.size() - 1, bare},
      {"an id too long to echo", longId, 100, bare},
      {"the bare error fits exactly", small, bare.size(), bare},
      {"nothing fits", small, bare.size() - 1, std::nullopt},
      {"a one-byte channel", small, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AiHostWebRtcHost::fitReply(c.reply, c.maxBytes), c.sent);
  }
  // Whatever the channel declares, what goes out is within it.
  for (const QString& reply : {small, longId, QString(R"(not json)") + QString(200, u'x')})
    for (qint64 limit = 1; limit <= 200; ++limit) {
      const std::optional<QString> sent = AiHostWebRtcHost::fitReply(reply, limit);
      // No reply at all is allowed, as the smallest limits have no room even for the bare error.
      if (sent) {
        EXPECT_LE(sent->toUtf8().size(), limit) << limit;
      }
    }
  // Errors the host says without a reply ("busy") are fitted the same way.
  const QString busy = R"({"correlationId":"a","ok":false,"error":"busy"})";
  const QString bareBusy = R"({"ok":false,"error":"busy"})";
  // The "busy" error takes 47 bytes with the id "a" and 27 without it, so a limit of 46 drops the
  // id and 26 leaves nothing. A limit of 0 means no limit, as for replies.
  const struct {
    const char* name;
    QString id;
    qint64 maxBytes;
    std::optional<QString> sent;
  } errors[] = {
      {"it fits", "a", 65536, busy},
      {"no limit", "a", 0, busy},
      {"fits exactly", "a", busy.size(), busy},
      {"one byte short for the id", "a", busy.size() - 1, bareBusy},
      {"an id past the channel's size", QString(70000, u'x'), 65536, bareBusy},
      {"nothing fits", "a", bareBusy.size() - 1, std::nullopt},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(AiHostWebRtcHost::fitError(e.id, "busy", e.maxBytes), e.sent);
  }
  // The size comes from the attribute in the session description; without it 65536 is assumed.
  EXPECT_EQ(AiHostWebRtcHost::maxMessageSizeOf("v=0\r\na=max-message-size:262144\r\n"), 262144);
  EXPECT_EQ(AiHostWebRtcHost::maxMessageSizeOf("v=0\r\n"), 65536);
}

}  // namespace
