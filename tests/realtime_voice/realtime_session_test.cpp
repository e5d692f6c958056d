// The realtime session on a scripted peer: the credential and the SDP
// exchange against loopback fakes, the configuration it sends, its states,
// controls and closing, responses one at a time, cancelling, tool calls and
// the events that wait for the open channel.

#include "realtime_world.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"

#include <gtest/gtest.h>

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

#include <deque>
#include <memory>

namespace {

using State = RealtimeState;

// Adds nothing to the base: the fakes, the clock and the helpers that the tests call unqualified
// come with RealtimeWorld. GoogleTest builds a new fixture object for each test, so state held in
// it does not carry over from one test to the next, only between the sessions opened within one
// test.
class RealtimeSessionTest : public RealtimeWorld {};

QJsonObject sessionOf(const QJsonObject& event) { return event.value("session").toObject(); }

// Tells the two configuration shapes apart. An update whose "session" is missing or is not an
// object reads as an empty object here, so it counts as legacy.
bool isCurrent(const QJsonObject& update) { return sessionOf(update).value("type").toString() == "realtime"; }

}  // namespace

TEST_F(RealtimeSessionTest, ConnectsThroughTheCredentialAndTheProvidersAnswer) {
  RealtimeSession s(scripted());
  record(s, log);
  // ASSERT rather than EXPECT, because the checks below index the logged requests and read the
  // peer, which mean nothing after a failed start.
  ASSERT_TRUE(startAndWait(s, QStringLiteral("ash")));
  // The exact list also rules out repeated or extra states. Listening is reported as soon as the
  // exchange succeeds; it does not wait for the event channel, which can still be closed at this
  // point.
  EXPECT_EQ(log.states, (QList<State>{State::minting, State::connecting, State::listening}));
  EXPECT_TRUE(log.failures.isEmpty());

  const auto minted = backend.requestsTo(RealtimeSession::credentialPath);
  ASSERT_EQ(minted.size(), 1);
  // Compares the whole body, so a further key sent beside the voice would fail here as well.
  EXPECT_EQ(minted[0].json(), (QJsonObject{{"voice", "ash"}}));
  const auto exchanged = provider.requestsTo("/v1/realtime/calls");
  ASSERT_EQ(exchanged.size(), 1);
  EXPECT_EQ(exchanged[0].header("Authorization"), QByteArray("Bearer ") + secret);
  EXPECT_EQ(exchanged[0].header("Content-Type"), "application/sdp");
  EXPECT_TRUE(exchanged[0].body.startsWith("v=0"));
  // No pinning, no cookies, and only the secret for credentials.
  EXPECT_FALSE(exchanged[0].hasHeader("Cookie"));
  EXPECT_EQ(peer()->answer, "v=0\r\ns=answer\r\n");
  EXPECT_EQ(peer()->label, "oai-events");
  EXPECT_TRUE(peer()->microphoneOpen);
  // No STUN server set: no ICE server at all.
  EXPECT_TRUE(configs.last().iceServers.isEmpty());

  // Without a voice the credential asks with an empty object.
  RealtimeSession plain(scripted());
  ASSERT_TRUE(startAndWait(plain));
  // The fake still holds the first session's request, so last() picks the one that the session
  // without a voice made.
  EXPECT_EQ(backend.requestsTo(RealtimeSession::credentialPath).last().json(), QJsonObject());
}

TEST_F(RealtimeSessionTest, TheStunServerSettingIsTheOnlyIceServer) {
  setSetting("realtimeStunServer", "stun:stun.example.test:3478");
  RealtimeSession s(scripted());
  ASSERT_TRUE(startAndWait(s));
  EXPECT_EQ(configs.last().iceServers, (QJsonArray{QJsonObject{{"urls", "stun:stun.example.test:3478"}}}));
}

// A refused credential must stop the start before a peer is made or the provider is called, and
// must report exactly one failure with the right wording and flags.
TEST_F(RealtimeSessionTest, CredentialRefusalsAndEmptySecrets) {
  const QString credit = QStringLiteral(
      "You've used all your available AI credits. Voice will work again when your allowance resets, or after a top-up.");
  // The two flags are independent. Running out of credit is not retryable, a server error is
  // retryable without being about credit, and a 409 or an empty secret is neither.
  struct Case {
    const char* name;
    FakeReply reply;
    QString message;
    bool retryable;
    bool outOfCredit;
  };
  // Only the 402 passes the backend's own message on: "Top up to talk" reaches the user, while the
  // "conflict" sent with the 409 is replaced by fixed wording. A success reply with an empty or
  // missing secret counts as a refusal too.
  const Case cases[] = {
      {"402 with a message", FakeReply::json(QJsonObject{{"success", false}, {"message", "Top up to talk"}}, 402),
       "Top up to talk", false, true},
      {"402 without one", FakeReply::json(QJsonObject{{"success", false}}, 402), credit, false, true},
      {"409", FakeReply::json(QJsonObject{{"success", false}, {"message", "conflict"}}, 409),
       "Voice conversations are not set up on this account yet.", false, false},
      {"500", FakeReply::json(QJsonObject{{"success", false}}, 500),
       "Could not start the conversation. Please try again.", true, false},
      {"empty secret", envelope(QJsonObject{{"clientSecret", ""}}), "Voice is not available on your account right now.",
       false, false},
      {"no secret at all", envelope(QJsonObject{}), "Voice is not available on your account right now.", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.enqueue("POST", RealtimeSession::credentialPath, c.reply);
    crashes->events.clear();
    // A new record for each case, so that the single expected failure belongs to this case and not
    // to an earlier one.
    SessionRecord out;
    RealtimeSession s(scripted());
    record(s, out);
    EXPECT_FALSE(startAndWait(s));
    ASSERT_EQ(out.failures.size(), 1);
    EXPECT_EQ(out.failures[0].message, c.message);
    EXPECT_EQ(out.failures[0].retryable, c.retryable);
    EXPECT_EQ(out.failures[0].outOfCredit, c.outOfCredit);
    EXPECT_EQ(out.states.last(), State::failed);
    // The provider's log is not cleared between cases, so an empty list here covers the earlier
    // cases as well as this one.
    EXPECT_TRUE(provider.requestsTo("/v1/realtime/calls").isEmpty());
    EXPECT_TRUE(peers.isEmpty());
  }
  // The snake-case key is read too.
  backend.enqueue("POST", RealtimeSession::credentialPath, envelope(QJsonObject{{"client_secret", "ek_snake"}}));
  RealtimeSession snake(scripted());
  ASSERT_TRUE(startAndWait(snake));
  EXPECT_EQ(provider.requestsTo("/v1/realtime/calls").last().header("Authorization"), "Bearer ek_snake");
}

// The credential succeeds here and the second step fails. Unlike the credential refusals, these
// failures are all retryable, even the 401 and 403.
TEST_F(RealtimeSessionTest, SdpRefusalsAndALostConnection) {
  struct Case {
    int status;
    QString message;
    const char* level;
  };
  // 429 has its own wording and is logged only as a warning; 401 and 403 share one message; the
  // other statuses tried, 500 and 404, fall to the general one.
  const Case cases[] = {
      {429, "The voice assistant is over its quota right now — please try again later.", "warning"},
      {401, "The voice assistant is not authorised right now. Check the AI provider settings.", "error"},
      {403, "The voice assistant is not authorised right now. Check the AI provider settings.", "error"},
      {500, "Could not reach the voice service. Please try again.", "error"},
      {404, "Could not reach the voice service. Please try again.", "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    provider.enqueue("POST", "/v1/realtime/calls", FakeReply::raw(c.status, "nope"));
    // Without this the "realtime.sdp" events of earlier cases would add up, and the count of one
    // below would fail from the second case on.
    crashes->events.clear();
    SessionRecord out;
    RealtimeSession s(scripted());
    record(s, out);
    EXPECT_FALSE(startAndWait(s));
    ASSERT_EQ(out.failures.size(), 1);
    EXPECT_EQ(out.failures[0].message, c.message);
    EXPECT_TRUE(out.failures[0].retryable);
    const auto logged = crashes->at("realtime.sdp");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].level, QString::fromLatin1(c.level));
    // By now the peer exists, since its offer was the body of the request. A refused exchange must
    // leave it without an answer, so the text "nope" must not be taken for SDP.
    EXPECT_TRUE(peer()->answer.isEmpty());
    // What was logged names the status, never the secret the exchange carried.
    for (const CrashEvent& e : crashes->events)
      EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains(secret)) << e.message.toStdString();
    // Breadcrumbs are kept apart from the events, so the secret has to be looked for in both
    // places.
    for (const CrashBreadcrumb& crumb : CrashReporter::instance().breadcrumbs())
      EXPECT_FALSE(crumb.message.contains(QLatin1String(secret)));
  }

  // The provider's host gone: nothing came back.
  RealtimeSession s(scripted());
  record(s, log);
  provider.enqueue("POST", "/v1/realtime/calls", FakeReply::never());
  // The loop above left its requests in the log. Without clearing them the wait below would be
  // satisfied at once by an old request, before this session had sent its own.
  provider.clearLog();
  // Started without waiting for the result, because the request hangs and the test has to move the
  // clock while the start is still pending.
  Started<bool> connecting = start(s.start());
  ASSERT_TRUE(driveUntil(clock, [&] { return !provider.requestsTo("/v1/realtime/calls").isEmpty(); }));
  // Still connecting while the provider says nothing.
  EXPECT_EQ(s.state(), State::connecting);
  // Thirteen seconds is enough for the session to give up by itself. The test does not pin the
  // exact limit, only that silence ends in the "No connection" message and not in the one for a
  // bad status.
  clock.advance(Millis(13000));
  ASSERT_TRUE(driveUntil(clock, [&] { return connecting.done(); }));
  ASSERT_EQ(log.failures.size(), 1);
  EXPECT_EQ(log.failures[0].message, "No connection — the conversation could not start.");
}

// Closing while the exchange hangs is the user's own choice, so the pending start must finish with
// false, and without a failure or a crash event.
TEST_F(RealtimeSessionTest, AProviderThatNeverAnswersLeavesConnectingAndClosesCleanly) {
  provider.enqueue("POST", "/v1/realtime/calls", FakeReply::never());
  auto s = std::make_unique<RealtimeSession>(scripted());
  record(*s, log);
  Started<bool> connecting = start(s->start());
  ASSERT_TRUE(driveUntil(clock, [&] { return !provider.requestsTo("/v1/realtime/calls").isEmpty(); }));
  // This waits in real time and leaves the test clock alone, so the session's own time limit does
  // not run out and it must still be connecting.
  QTest::qWait(300);
  EXPECT_EQ(log.states.last(), State::connecting);
  s->close();
  // The clock is not advanced here either, so what ends the pending start is close() and not the
  // time limit that the previous test relies on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return connecting.done(); }, 3000));
  EXPECT_FALSE(connecting.value());
  EXPECT_TRUE(log.failures.isEmpty());
  EXPECT_TRUE(crashes->at("realtime.sdp").isEmpty());
  EXPECT_EQ(log.ended, 1);
  EXPECT_TRUE(peer()->connectionClosed);
}

TEST_F(RealtimeSessionTest, TheProviderHostIsHttpsOrLoopback) {
  struct Case {
    const char* host;
    const char* endpoint;  // empty: refused
  };
  const Case cases[] = {
      {"https://api.example.test", "https://api.example.test/v1/realtime/calls"},
      {"https://api.example.test/some/path?x=1", "https://api.example.test/v1/realtime/calls"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/realtime/calls"},
      {"http://localhost:9", "http://localhost:9/v1/realtime/calls"},
      {"http://[::1]:9", "http://[::1]:9/v1/realtime/calls"},
      {"http://example.test", ""},
      {"http://10.0.0.7", ""},
      {"ftp://api.example.test", ""},
      {"https://user:pw@api.example.test", ""},
      {"api.example.test", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto endpoint = RealtimeSession::callsEndpoint(QString::fromLatin1(c.host));
    // An absent endpoint becomes a null QString, which compares equal to the empty string that
    // marks a refused host in the table.
    EXPECT_EQ(endpoint ? endpoint->toString() : QString(), QString::fromLatin1(c.endpoint)) << c.host;
  }

  // Refused before anything is asked: no credential, no exchange.
  setSetting("realtimeApiHost", "http://example.test");
  RealtimeSession refused(scripted());
  record(refused, log);
  EXPECT_FALSE(startAndWait(refused));
  ASSERT_EQ(log.failures.size(), 1);
  // Trying again cannot help while the setting stays the same, so this failure is not retryable.
  EXPECT_FALSE(log.failures[0].retryable);
  EXPECT_TRUE(backend.requestsTo(RealtimeSession::credentialPath).isEmpty());
  EXPECT_TRUE(peers.isEmpty());

  // Plain http on the loopback goes through.
  QHttpServer plain;
  // Filled in by the route handler, which runs from the event loop while the session below is
  // starting. It is captured by reference and so has to stay alive as long as the server can be
  // called.
  QByteArray seenAuthorization;
  plain.route("/v1/realtime/calls", [&](const QHttpServerRequest& request) {
    seenAuthorization = request.value("Authorization");
    return QHttpServerResponse("application/sdp", QByteArray("v=0\r\ns=plain\r\n"), QHttpServerResponse::StatusCode::Created);
  });
  // Port 0 lets the system pick a free port, so that parallel runs do not collide. The number
  // returned is the real port, or 0 if listening failed.
  const quint16 port = plain.listen(QHostAddress::LocalHost, 0);
  ASSERT_NE(port, 0);
  setSetting("realtimeApiHost", QStringLiteral("http://127.0.0.1:%1").arg(port));
  RealtimeSession loopback(scripted());
  ASSERT_TRUE(startAndWait(loopback));
  EXPECT_EQ(seenAuthorization, QByteArray("Bearer ") + secret);
  EXPECT_EQ(peer()->answer, "v=0\r\ns=plain\r\n");
}

// The session can be configured in two shapes. What "session.created" carries decides which one is
// sent; if it tells nothing, or does not come in time, both are sent, legacy first.
TEST_F(RealtimeSessionTest, ConfigurationShapesOnTheClock) {
  const QJsonObject current{{"type", "realtime"}, {"audio", QJsonObject{{"input", QJsonObject{}}}}};
  const QJsonObject currentByAudio{{"audio", QJsonObject{{"input", QJsonObject{{"format", "pcm16"}}}}}};
  const QJsonObject legacy{{"modalities", QJsonArray{"audio", "text"}}};
  struct Case {
    const char* name;
    // An empty optional means that the event never arrives, which is a different case from an
    // event whose "session" has the wrong type.
    std::optional<QJsonValue> created;  // none: no "session.created" before the timer
    QStringList shapes;                 // "legacy"/"current", in the order sent
  };
  // Either sign is enough for the current shape: the type "realtime" alone, or an "audio" object
  // with an "input" and no type. An object with neither, such as one with "modalities", is legacy.
  const Case cases[] = {
      {"current by type", QJsonValue(current), {"current"}},
      {"current by audio input", QJsonValue(currentByAudio), {"current"}},
      {"legacy", QJsonValue(legacy), {"legacy"}},
      {"a session that is not an object", QJsonValue(QStringLiteral("x")), {"legacy", "current"}},
      {"none within 1.2 s", std::nullopt, {"legacy", "current"}},
  };
  RealtimeTool tool{"lights_on", "Turns the lights on", QJsonObject{{"type", "object"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealtimeSessionOptions options;
    options.tools = {tool};
    // The spaces around the text are there to be trimmed: the update must carry "Be brief." and
    // nothing else.
    options.instructions = QStringLiteral("  Be brief.  ");
    auto s = openSession(options);
    ScriptedPeer* p = peer();
    // The two steps straddle the 1.2 s limit: at 1100 ms nothing may have been sent, and at 1300
    // ms the timer has passed. A usable "session.created" at 1100 ms must therefore also stop the
    // timer, or a second update would show up in the count.
    clock.advance(Millis(1100));
    EXPECT_TRUE(p->sentOfType("session.update").isEmpty());
    if (c.created) p->server(event("session.created", {{"session", *c.created}}));
    clock.advance(Millis(200));
    const auto updates = p->sentOfType("session.update");
    QStringList shapes;
    for (const QJsonObject& update : updates) shapes << (isCurrent(update) ? "current" : "legacy");
    EXPECT_EQ(shapes, c.shapes);
    for (const QJsonObject& update : updates) {
      EXPECT_EQ(sessionOf(update).value("instructions").toString(), "Be brief.");
      EXPECT_EQ(sessionOf(update).value("tools").toArray(), (QJsonArray{tool.toJson()}));
      EXPECT_EQ(sessionOf(update).value("tool_choice").toString(), "auto");
      // The turn detection settings have the same values in both shapes but sit in different
      // places: under "audio.input" in the current one, directly on the session in the legacy one.
      const QJsonObject input = isCurrent(update) ? sessionOf(update).value("audio").toObject().value("input").toObject()
                                                  : sessionOf(update);
      const QJsonObject vad = input.value("turn_detection").toObject();
      EXPECT_EQ(vad.value("type").toString(), "semantic_vad");
      EXPECT_EQ(vad.value("eagerness").toString(), "medium");
      EXPECT_TRUE(vad.value("interrupt_response").toBool());
    }
    // A late "session.created" sends nothing more.
    p->server(event("session.created", {{"session", current}}));
    clock.advance(Millis(2000));
    // updates is the list taken before the late event, so equal sizes mean that neither the event
    // nor two more seconds added an update.
    EXPECT_EQ(p->sentOfType("session.update").size(), updates.size());
  }

  // Without tools or instructions neither key is sent.
  auto bare = openSession();
  // With no "session.created" the timer sends both shapes, so the missing keys are checked in
  // each.
  clock.advance(Millis(1300));
  for (const QJsonObject& update : peer()->sentOfType("session.update")) {
    EXPECT_FALSE(sessionOf(update).contains("instructions"));
    EXPECT_FALSE(sessionOf(update).contains("tools"));
    EXPECT_FALSE(sessionOf(update).contains("tool_choice"));
  }
}

// A "disconnected" peer may still recover, so it only changes the state. "failed" is final and is
// what reports a failure to the user.
TEST_F(RealtimeSessionTest, ADroppedConnectionReconnectsWithoutAFailure) {
  auto s = openSession();
  ScriptedPeer* p = peer();
  log.states.clear();
  p->connection("connected");
  p->connection("disconnected");
  p->connection("connecting");
  p->connection("connected");
  // Four peer events give only two states: the first "connected" finds the session already
  // listening, and "connecting" during a reconnect reports nothing new.
  EXPECT_EQ(log.states, (QList<State>{State::reconnecting, State::listening}));
  EXPECT_TRUE(log.failures.isEmpty());
  p->remoteTrack("provider-voice");
  EXPECT_EQ(s->remoteStreamId(), QStringLiteral("provider-voice"));
  // The arrival of the provider's audio track is enough to move to speaking; no "response.created"
  // was sent here.
  EXPECT_EQ(s->state(), State::speaking);
  p->connection("failed");
  ASSERT_EQ(log.failures.size(), 1);
  EXPECT_EQ(log.failures[0].message, "The voice connection dropped.");
  EXPECT_TRUE(log.failures[0].retryable);
  p->connection("closed");
  EXPECT_EQ(s->state(), State::closed);
}

// Mute and pause both act on the microphone, but only pause changes the session's state. The mute
// is not remembered across a pause.
TEST_F(RealtimeSessionTest, MutePauseAndResume) {
  auto s = openSession();
  ScriptedPeer* p = peer();
  s->setMuted(true);
  EXPECT_FALSE(p->microphoneEnabled);
  EXPECT_TRUE(s->muted());
  s->setPaused(true);
  EXPECT_EQ(s->state(), State::paused);
  EXPECT_FALSE(p->microphoneEnabled);
  const int states = log.states.size();
  s->setPaused(true);  // the same flag changes nothing
  EXPECT_EQ(log.states.size(), states);
  // Resuming unmutes, even though the user had muted before the pause.
  s->setPaused(false);
  EXPECT_EQ(s->state(), State::listening);
  EXPECT_FALSE(s->muted());
  EXPECT_TRUE(p->microphoneEnabled);
}

TEST_F(RealtimeSessionTest, ClosingTwiceOrBeforeConnectingEmitsNothing) {
  {
    SessionRecord out;
    RealtimeSession never(scripted());
    record(never, out);
    never.close();
    never.close();
    EXPECT_TRUE(out.states.isEmpty());
    // The end is reported once even for a session that never started, so an owner waiting for it
    // is not left hanging. No state goes with it.
    EXPECT_EQ(out.ended, 1);
    // Closing is final: a later start finishes with false and does not even ask for a credential.
    Started<bool> late = start(never.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.done(); }, 1000));
    EXPECT_FALSE(late.value());
    EXPECT_TRUE(backend.requestsTo(RealtimeSession::credentialPath).isEmpty());
  }
  auto s = openSession();
  ScriptedPeer* p = peer();
  // One phase that throws does not stop the others.
  p->channelCloseFails = true;
  const int states = log.states.size();
  s->close();
  s->close();
  // The count stands at three after two calls to close(), and the microphone and the connection
  // were still dealt with although closing the channel threw.
  EXPECT_EQ(p->closes, 3);
  EXPECT_TRUE(p->microphoneStopped);
  EXPECT_TRUE(p->connectionClosed);
  EXPECT_EQ(log.ended, 1);
  // The session's own close() reports its end through ended and adds no state. State::closed is
  // seen when the peer reports "closed" on a session that is still open.
  EXPECT_EQ(log.states.size(), states);
  EXPECT_FALSE(s->remoteStreamId());
  // Nothing after closing: events, typed turns and the peer's own end.
  p->connection("closed");
  p->server(event("response.output_audio_transcript.delta", {{"delta", "late"}}));
  s->sendText("too late");
  EXPECT_EQ(log.states.size(), states);
  EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(RealtimeSessionTest, OneResponseCreateOutstandingAndTheTenSecondAcknowledgement) {
  auto s = openSession();
  ScriptedPeer* p = peer();
  // Configures the session first. Typed turns are held until the first update has gone out, so
  // without this nothing below would be sent yet.
  p->server(event("session.created", {{"session", QJsonObject{{"type", "realtime"}}}}));
  s->sendText("  What time is it?  ");
  s->sendText("And the weather?");
  s->sendText("   ");
  // Both turns go out as items at once, but only the first asks for a reply, because one
  // "response.create" is already outstanding. The text of blanks sends nothing at all.
  EXPECT_EQ(p->typesSent(), (QStringList{"session.update", "conversation.item.create", "response.create",
                                         "conversation.item.create"}));
  EXPECT_EQ(p->sentOfType("conversation.item.create")[0]["item"].toObject()["content"].toArray()[0].toObject()["text"],
            "What time is it?");
  // Acknowledged, then done: the second turn's reply is asked for.
  p->server(event("response.created"));
  EXPECT_EQ(s->state(), State::speaking);
  EXPECT_EQ(p->sentOfType("response.create").size(), 1);
  p->server(event("response.done"));
  EXPECT_EQ(p->sentOfType("response.create").size(), 2);

  // Never acknowledged: after 10 s the turn is unblocked with a warning.
  s->sendText("Third?");
  // The request sent after "response.done" has not been acknowledged, so the third turn's item
  // goes out while its reply has to wait.
  EXPECT_EQ(p->sentOfType("response.create").size(), 2);
  crashes->events.clear();
  // The clock has not moved since that request, so 9900 ms is just short of the ten seconds and
  // the next 200 ms, 10100 in all, pass them. The reply held back is then asked for, which brings
  // the count to 3.
  clock.advance(Millis(9900));
  EXPECT_EQ(p->sentOfType("response.create").size(), 2);
  clock.advance(Millis(200));
  EXPECT_EQ(p->sentOfType("response.create").size(), 3);
  EXPECT_TRUE(hasBreadcrumb("realtime response.create was never acknowledged — unblocking the turn", "realtime.event",
                           "warning"));
}

TEST_F(RealtimeSessionTest, CancelRules) {
  auto s = openSession();
  ScriptedPeer* p = peer();
  p->server(event("session.created", {{"session", QJsonObject{{"type", "realtime"}}}}));
  // Counts anew at each call, so the same lambda can be used before and after an event.
  const auto cancels = [&] { return p->sentOfType("response.cancel").size(); };

  // The assistant's own words heard back while it speaks: cancelled, never shown.
  p->server(event("response.created"));
  p->server(event("response.output_audio_transcript.delta", {{"delta", "The kitchen light "}}));
  p->server(event("response.audio_transcript.delta", {{"delta", "is on now."}}));
  // Both delta names above feed the same spoken text, "The kitchen light is on now.", and these
  // words are part of it. That is how the line is known as an echo and not as the user talking.
  p->server(event("conversation.item.input_audio_transcription.completed", {{"transcript", "The kitchen light is on"}}));
  EXPECT_EQ(cancels(), 1);
  // A second echo before the answer to the cancel sends no second cancel.
  p->server(event("conversation.item.input_audio_transcription.completed", {{"transcript", "kitchen light is on now"}}));
  EXPECT_EQ(cancels(), 1);
  EXPECT_EQ(log.lines.size(), 2);  // the two pieces, no user line
  p->server(event("response.done"));

  // A pause while a "response.create" waits: cancelled as soon as it starts.
  s->sendText("Tell me a story");
  s->setPaused(true);
  // Nothing has started yet, so there is nothing to cancel and the count stays at 1. The pause has
  // to be remembered until "response.created" arrives, and the state must then stay paused instead
  // of turning to speaking.
  EXPECT_EQ(cancels(), 1);
  p->server(event("response.created"));
  EXPECT_EQ(cancels(), 2);
  EXPECT_EQ(s->state(), State::paused);
  p->server(event("response.done"));
  s->setPaused(false);

  // The server still answering: the request waits for its end.
  s->sendText("Another?");
  const int creates = p->sentOfType("response.create").size();
  // Recognised by its message, since no code comes with it. It is not a failure: the request is
  // kept and sent again after the next "response.done".
  p->server(event("error", {{"error", QJsonObject{{"message", "Conversation already has an active response in progress"}}}}));
  EXPECT_TRUE(log.failures.isEmpty());
  p->server(event("response.done"));
  EXPECT_EQ(p->sentOfType("response.create").size(), creates + 1);

  // A fatal code ends the session with what it means, in the user's words;
  // others are noted.
  p->server(event("error", {{"error", QJsonObject{{"message", "Slow down"}, {"code", "something_else"}}}}));
  EXPECT_TRUE(log.failures.isEmpty());
  // The code is read from "type" when "code" is absent. The wording is the same as for a 429 in
  // the SDP exchange.
  p->server(event("error", {{"error", QJsonObject{{"message", "Rate limit reached"}, {"type", "rate_limit_exceeded"}}}}));
  ASSERT_EQ(log.failures.size(), 1);
  EXPECT_EQ(log.failures[0].message, "The voice assistant is over its quota right now — please try again later.");
  p->server(event("error", {{"error", QJsonObject{{"code", "server_error"}}}}));
  ASSERT_EQ(log.failures.size(), 2);
  EXPECT_EQ(log.failures[1].message, "The conversation ended unexpectedly.");
}

// Input that cannot be used must be dropped without a line, an answer or a failure. The JSON
// string "session.created" is valid JSON but not an event, so it must not set off the
// configuration either.
TEST_F(RealtimeSessionTest, TranscriptsAndEventsThatAreNotUnderstood) {
  auto s = openSession();
  ScriptedPeer* p = peer();
  p->serverRaw("");
  p->serverRaw("{not json");
  p->serverRaw("[1,2]");
  p->serverRaw("\"session.created\"");
  p->server(event("response.something_new", {{"delta", "x"}}));
  p->server(QJsonObject{{"delta", "no type"}});
  p->server(event("response.output_audio_transcript.delta", {{"delta", ""}}));
  EXPECT_TRUE(log.lines.isEmpty());
  EXPECT_TRUE(p->sent.isEmpty());

  p->server(event("conversation.item.input_audio_transcription.completed", {{"transcript", "Hi there"}}));
  p->server(event("response.created"));
  p->server(event("response.output_audio_transcript.delta", {{"delta", "Hello, "}}));
  p->server(event("response.output_audio_transcript.delta", {{"delta", "friend."}}));
  p->server(event("response.output_audio_transcript.done", {{"transcript", "Hello, friend."}}));
  // The first flag is true for the user's words and false for the assistant's; the second marks a
  // finished text. The last entry repeats the whole reply, so a reader has to replace the pieces
  // with it and not append it.
  EXPECT_EQ(log.lines, (QList<RealtimeTranscript>{{"Hi there", true, true},
                                                  {"Hello, ", false, false},
                                                  {"friend.", false, false},
                                                  {"Hello, friend.", false, true}}));
  // The finished transcript already returns the state to listening; "response.done" has not
  // arrived yet.
  EXPECT_EQ(s->state(), State::listening);
  p->server(event("input_audio_buffer.speech_started"));
  p->server(event("response.done", {{"response", QJsonObject{{"usage", QJsonObject{{"input_tokens", 7}, {"output_tokens", "5"}}}}}}));
  p->server(event("response.done", {{"response", QJsonObject{{"usage", QJsonObject{{"input_tokens", 3.9}}}}}}));
  // Usage adds up over responses: 7 plus 3.9 cut down to 3 gives 10, where rounding would give 11.
  // The string "5" is read as a number, and the second response, which has no output count, adds
  // nothing.
  EXPECT_EQ(s->usage().promptTokens, 10);
  EXPECT_EQ(s->usage().completionTokens, 5);
}

TEST_F(RealtimeSessionTest, ToolCallsRunSideBySideOnceEachAndNotAfterClosing) {
  // Each running tool waits on its Completer, so the test decides when and in which order the
  // tools finish. Both containers are captured by reference and declared before the session, so
  // they outlive it.
  std::deque<std::pair<QString, Completer<QString>>> running;
  QStringList asked;
  RealtimeSessionOptions options;
  options.onToolCall = [&](QString name, QJsonObject args) -> QCoro::Task<QString> {
    asked << name + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    if (name == "explode") throw std::runtime_error("tool blew up");
    Completer<QString> done;
    running.emplace_back(name, done);
    const QString out = co_await done.future();
    co_return out;
  };
  auto s = openSession(options);
  ScriptedPeer* p = peer();
  // Lists the tool answers as "id=output" in the order sent, leaving out items that are not tool
  // outputs.
  const auto outputs = [&] {
    QStringList out;
    for (const QJsonObject& e : p->sentOfType("conversation.item.create")) {
      const QJsonObject item = e["item"].toObject();
      if (item["type"] == "function_call_output") out << item["call_id"].toString() + "=" + item["output"].toString();
    }
    return out;
  };

  // Arguments in pieces, then both "done" events of the same call: one run.
  p->server(event("response.output_item.added",
                  {{"item", QJsonObject{{"type", "function_call"}, {"call_id", "c1"}, {"name", "lights"}}}}));
  p->server(event("response.function_call_arguments.delta", {{"call_id", "c1"}, {"delta", "{\"room\":"}}));
  p->server(event("response.function_call_arguments.delta", {{"item_id", "c1"}, {"delta", "\"kitchen\"}"}}));
  // This event has neither name nor arguments. Both come from what was gathered under "c1": the
  // name from the added item, the arguments from the two pieces, the second of which is keyed by
  // "item_id".
  p->server(event("response.function_call_arguments.done", {{"call_id", "c1"}}));
  p->server(event("response.output_item.done",
                  {{"item", QJsonObject{{"type", "function_call"}, {"call_id", "c1"}, {"name", "lights"},
                                        {"arguments", "{\"room\":\"kitchen\"}"}}}}));
  // A second call starts while the first still runs.
  p->server(event("response.output_item.done",
                  {{"item", QJsonObject{{"type", "function_call"}, {"id", "c2"}, {"name", "weather"}, {"arguments", ""}}}}));
  p->server(event("response.function_call_arguments.done", {{"call_id", "c2"}, {"name", "weather"}}));
  // Not JSON, a failing tool: the model reads the error, the session goes on.
  p->server(event("response.function_call_arguments.done", {{"call_id", "c3"}, {"name", "lights"}, {"arguments", "{oops"}}));
  p->server(event("response.function_call_arguments.done", {{"call_id", "c4"}, {"name", "explode"}, {"arguments", "{}"}}));
  // No name, no id: nothing runs.
  p->server(event("response.function_call_arguments.done", {{"call_id", "c5"}}));
  p->server(event("response.function_call_arguments.done", {{"name", "lights"}}));
  clock.advance(Millis(0));
  QCoreApplication::processEvents();
  // "c3" is missing because its arguments could not be parsed and the callback was never called.
  // The empty arguments of "weather" became an empty object.
  EXPECT_EQ(asked, (QStringList{"lights {\"room\":\"kitchen\"}", "weather {}", "explode {}"}));
  ASSERT_EQ(running.size(), 2u);
  // The two errors go out while "c1" and "c2" still run, so answers follow the order of finishing,
  // not of asking. No "session.created" has come either: tool answers do not wait for the
  // configuration as typed turns do.
  const QStringList early = outputs();
  ASSERT_EQ(early.size(), 2);
  EXPECT_TRUE(early[0].startsWith("c3={\"ok\":false,\"error\":")) << early[0].toStdString();
  EXPECT_EQ(early[1], "c4={\"ok\":false,\"error\":\"tool blew up\"}");
  EXPECT_FALSE(crashes->at("realtime.tool.explode").isEmpty());
  // No reply is asked for while a tool still runs.
  EXPECT_TRUE(p->sentOfType("response.create").isEmpty());

  running[1].second.complete("{\"sunny\":true}");
  QCoreApplication::processEvents();
  EXPECT_TRUE(p->sentOfType("response.create").isEmpty());
  running[0].second.complete("{\"ok\":true}");
  QCoreApplication::processEvents();
  EXPECT_EQ(outputs().mid(2), (QStringList{"c2={\"sunny\":true}", "c1={\"ok\":true}"}));
  // One request covers all four answers. It goes out when the last tool ends, so the model sees
  // every result before it replies.
  EXPECT_EQ(p->sentOfType("response.create").size(), 1);

  // A tool that finishes after the session closed sends nothing.
  p->server(event("response.function_call_arguments.done", {{"call_id", "c6"}, {"name", "lights"}, {"arguments", "{}"}}));
  QCoreApplication::processEvents();
  ASSERT_EQ(running.size(), 3u);
  const int sent = p->sent.size();
  s->close();
  // The tool's coroutine resumes only now, after the close, so the session has to check for that
  // before it sends the result.
  running[2].second.complete("{\"ok\":true}");
  QCoreApplication::processEvents();
  EXPECT_EQ(p->sent.size(), sent);
}

// The call is still answered, so that the model gets a result it can react to instead of waiting
// for one.
TEST_F(RealtimeSessionTest, WithoutACallbackEveryToolIsUnavailable) {
  auto s = openSession();
  peer()->server(event("response.function_call_arguments.done", {{"call_id", "c1"}, {"name", "x"}, {"arguments", "{}"}}));
  QCoreApplication::processEvents();
  const auto sent = peer()->sentOfType("conversation.item.create");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0]["item"].toObject()["output"].toString(), "{\"ok\":false,\"error\":\"tool_unavailable\"}");
}

TEST_F(RealtimeSessionTest, EventsBeforeTheChannelOpensGoOutOnceInOrderAfterTheConfiguration) {
  RealtimeSession s(scripted());
  record(s, log);
  // Typed before connecting and while the channel is still connecting.
  s.sendText("first");
  ASSERT_TRUE(startAndWait(s));
  ScriptedPeer* p = peer();
  s.sendText("second");
  EXPECT_TRUE(p->sent.isEmpty());
  p->openNow();
  // Open, but not configured yet: the turns wait for the first update.
  EXPECT_TRUE(p->sent.isEmpty());
  p->server(event("session.created", {{"session", QJsonObject{{"type", "realtime"}}}}));
  // Two waiting turns share a single "response.create", by the same rule that holds for turns
  // typed on an open channel.
  EXPECT_EQ(p->typesSent(), (QStringList{"session.update", "conversation.item.create", "response.create",
                                         "conversation.item.create"}));
  const auto turns = p->sentOfType("conversation.item.create");
  EXPECT_EQ(turns[0]["item"].toObject()["content"].toArray()[0].toObject()["text"], "first");
  EXPECT_EQ(turns[1]["item"].toObject()["content"].toArray()[0].toObject()["text"], "second");
  // The timer that would have configured it sends nothing more.
  clock.advance(Millis(2000));
  // The four are the update, two items and one request. Two seconds is past the 1.2 s limit, so a
  // timer still running would have shown up here.
  EXPECT_EQ(p->sent.size(), 4);
}

TEST(RealtimeVoicesTest, TheNewerModelsAddTwoVoices) {
  const QStringList eight{"alloy", "echo", "shimmer", "ash", "ballad", "coral", "sage", "verse"};
  const QStringList ten = eight + QStringList{"marin", "cedar"};
  struct Case {
    std::optional<QString> model;
    QStringList voices;
  };
  // The name has to begin with "gpt-realtime" in any letter case. The preview model has "realtime"
  // further in and does not count, and a leading space is not trimmed, so it keeps the eight. List
  // equality also fixes the order, with the two additions last.
  const Case cases[] = {
      {std::nullopt, eight},
      {QStringLiteral("gpt-4o-realtime-preview"), eight},
      {QStringLiteral("gpt-realtime"), ten},
      {QStringLiteral("GPT-Realtime-2025-08-28"), ten},
      {QStringLiteral(" gpt-realtime"), eight},
  };
  for (const Case& c : cases) EXPECT_EQ(RealtimeVoices::forModel(c.model), c.voices) << c.model.value_or("none").toStdString();
}
