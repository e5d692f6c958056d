/*
 * Runs the static AiCallsApi functions against a scripted backend and checks both directions of
 * the traffic. A test installs a reply for a method and path, runs the call to its end with
 * taskResult, then compares the decoded answer and the recorded request. Installing a second reply
 * for the same method and path replaces the first, so the order of the on() calls and the calls
 * under test matters. Some operations turn a failure into a value and others throw, and the tests
 * pin which does which. Where the address is made unreachable, that comes last in its test,
 * because nothing here sets it back.
 */
#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/voice_assist/ai_calls_api.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The values under test go inside data, beside the success flag. The failing replies in these
// tests are built by hand instead, because they also need an HTTP status such as 500 or 403.
FakeReply aiEnvelope(const QJsonObject& data, bool success = true) {
  return FakeReply::json(QJsonObject{{"success", success}, {"data", data}});
}

class AiCallsApiTest : public TestWorld {
protected:
  // This override replaces the base set-up, so the base has to be called by name, and before
  // signIn, which works in the world it builds.
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  // Nothing listens there: every request fails in transport.
  void goUnreachable() {
    // Starts from a copy of the current values, so that the address is the one setting that
    // changes.
    QJsonObject values = settings->values();
    values.insert("apiBaseUrl", "https://127.0.0.1:1");
    BuildSettings::instance().setOverrides(values);
    // Comes after the override, so that the environment is read again with the new address in it.
    AppEnv::reset();
  }
  // Looks a request up by path alone, whatever its method: after a GET and a PUT to one path it
  // gives the PUT. With no request it returns a default one, so a comparison fails cleanly where
  // last() on an empty list would be undefined behaviour.
  RecordedRequest last(const QString& path) {
    const QList<RecordedRequest> seen = backend.requestsTo(path);
    return seen.isEmpty() ? RecordedRequest() : seen.last();
  }
  // One reason and one point to say, with the other parts empty. The bodies compared below show
  // that the empty parts add no keys.
  static AiCallObjective plan() { return AiCallObjective{"Say I am late", {"ten minutes"}, {}, QString()}; }
};

}  // namespace

// The bodies are compared as raw bytes, so a changed key order fails here even if the JSON means
// the same.
TEST_F(AiCallsApiTest, ConfirmAndPlaceSendThePlanInKeyOrder) {
  backend.on("POST", "/api/AiCall/confirm", aiEnvelope(QJsonObject{{"approvalId", "ap-1"}, {"message", "Calls you now"}, {"lineId", " l-9 "}}));
  const AiCallConfirmation confirmation =
      taskResult(AiCallsApi::confirm("you", "  u-7 ", QString(), plan(), AiCallTransport::server));
  // The language depends on where the test runs, so the expected text is built from the same
  // function the request uses.
  const QString language = AiCallsApi::callLanguage();
  // With "en" this is ,"language":"en" and with no language it is nothing at all, leading comma
  // included, so the pieces around it still join into valid JSON.
  const QByteArray languagePart = language.isEmpty() ? QByteArray() : ",\"language\":\"" + language.toUtf8() + "\"";
  // The padded "  u-7 " goes out as "u-7", and the null third argument leaves no key behind.
  EXPECT_EQ(last("/api/AiCall/confirm").body,
            R"({"transport":"server","reason":"Say I am late","mustSay":["ten minutes"],"calleeLabel":"you","calleeUserId":"u-7")" +
                languagePart + R"(,"callPurpose":"service"})");
  // An ASSERT, because the rest of the test places a call with what this confirmation returned.
  ASSERT_TRUE(confirmation.ok());
  EXPECT_EQ(confirmation.lineId, "l-9");

  backend.on("POST", "/api/AiCall/place", aiEnvelope(QJsonObject{{"callId", "c-1"}, {"ringing", true}}));
  // Here the language is given by the caller, so "fr-FR" is expected in the body and not the value
  // of callLanguage().
  const AiCallResult placed = taskResult(AiCallsApi::place("ap-1", "you", QString(), " +44 1 ", "fr-FR", plan(),
                                                           AiCallTransport::pstn, confirmation.lineId));
  const RecordedRequest sent = last("/api/AiCall/place");
  EXPECT_EQ(sent.method, "POST");
  // " +44 1 " loses its outer spaces and keeps the inner one. The line id is the trimmed one from
  // the confirmation, and the approval id comes after the plan's keys.
  EXPECT_EQ(sent.body, R"({"transport":"pstn","reason":"Say I am late","mustSay":["ten minutes"],"calleeLabel":"you",)"
                       R"("destinationNumber":"+44 1","language":"fr-FR","lineId":"l-9","callPurpose":"service","approvalId":"ap-1"})");
  EXPECT_TRUE(placed.ok);
  EXPECT_EQ(placed.ringing, true);

  // An empty plan sends only what is always there.
  (void)taskResult(AiCallsApi::confirm(QString(), QString(), QString(), AiCallObjective(), AiCallTransport::server));
  // The empty reason is still sent, while mustSay and calleeLabel disappear from the body.
  EXPECT_EQ(last("/api/AiCall/confirm").body, R"({"transport":"server","reason":"")" + languagePart + R"(,"callPurpose":"service"})");
}

// Puts each operation through up to three failures: a 500, a successful reply of the wrong shape,
// and no connection. The same check runs each time, because the caller should get the same failure
// value whatever went wrong.
TEST_F(AiCallsApiTest, EachOperationAnswersItsFailureValue) {
  struct Op {
    const char* method;
    const char* path;
    std::function<void(const char* why)> check;  // after the reply is installed
    // False for confirm, which throws on a wrong shape, and for saving the inbound settings, where
    // an empty data object already counts as saved.
    bool readsItsAnswer = true;  // a wrong shape gives the failure value too
  };
  const std::vector<Op> ops = {
      {"POST", "/api/AiCall/confirm",
       [](const char* why) {
         const AiCallConfirmation c = taskResult(AiCallsApi::confirm("you", {}, {}, plan(), AiCallTransport::server));
         EXPECT_FALSE(c.ok()) << why;
         EXPECT_EQ(c.reasonCode.value_or(""), "confirmation_unavailable") << why;
       }, false},
      {"POST", "/api/AiCall/hangup",
       [](const char* why) {
         const AiCallResult r = taskResult(AiCallsApi::hangup("room-1"));
         // Hanging up counts as done even when the server can't be told; the code "local_hangup"
         // is what marks the difference.
         EXPECT_TRUE(r.ok) << why;
         EXPECT_EQ(r.reasonCode.value_or(""), "local_hangup") << why;
       }},
      {"POST", "/api/AiCall/group/leave",
       [](const char* why) {
         const AiGroupRemoval r = taskResult(AiCallsApi::leaveGroup("room-1"));
         // Unlike a hangup, leaving a group is not reported as done unless the server answered, so
         // the caller can't take an unreached server for a removal.
         EXPECT_FALSE(r.ok) << why;
         EXPECT_EQ(r.reasonCode.value_or(""), "removal_unreachable") << why;
       }},
      {"GET", "/api/AiCall/history", [](const char* why) { EXPECT_TRUE(taskResult(AiCallsApi::history(20)).isEmpty()) << why; }},
      {"GET", "/api/AiCall/c-1/transcript",
       [](const char* why) {
         EXPECT_EQ(taskResult(AiCallsApi::transcript("c-1")).availability, TranscriptAvailability::loadFailed) << why;
       }},
      {"DELETE", "/api/AiCall/c-1/transcript", [](const char* why) { EXPECT_FALSE(taskResult(AiCallsApi::deleteTranscript("c-1"))) << why; }, false},
      {"GET", "/api/AiCall/inbound-settings",
       [](const char* why) {
         const InboundState s = taskResult(AiCallsApi::getInboundState());
         // A policy of 2 and the text "four" for the rings both end in the default settings.
         EXPECT_EQ(s.settings, InboundSettings()) << why;
         EXPECT_FALSE(s.entitled) << why;
       }},
      {"PUT", "/api/AiCall/inbound-settings",
       [](const char* why) { EXPECT_FALSE(taskResult(AiCallsApi::setInboundSettings(InboundSettings()))) << why; }, false},
  };
  // A wrong shape: every key these answers read holds the wrong type.
  const QJsonObject wrong{{"approvalId", 5}, {"message", 1}, {"room", 3}, {"callId", 4}, {"reasonCode", 9},
                          {"calls", QJsonArray{QJsonObject{{"id", 7}}}}, {"lines", QJsonArray{QJsonObject{{"text", 1}}}},
                          {"available", true}, {"afterRings", "four"}, {"policy", 2}};
  for (const Op& op : ops) {
    SCOPED_TRACE(op.path);
    // The "boom" message is not what the checks look for: confirm, for one, must still answer with
    // its own code.
    backend.on(op.method, op.path, FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, 500));
    op.check("500");
    if (op.readsItsAnswer) {
      // This reply is a success by status and by flag, so the failure value can come only from
      // reading the data.
      backend.on(op.method, op.path, aiEnvelope(wrong));
      op.check("wrong shape");
    }
  }
  // The replies installed above are still there, but requests no longer go to them.
  goUnreachable();
  for (const Op& op : ops) op.check("transport");
}

// The other side of the failure values: place and supervise throw on a 500. confirm answers a 500
// with a value, yet throws when the approval id is the number 5.
TEST_F(AiCallsApiTest, ThrowingOperationsPassTheirFailureOn) {
  backend.on("POST", "/api/AiCall/place", FakeReply::json(QJsonObject{{"success", false}}, 500));
  EXPECT_THROW(taskResult(AiCallsApi::place("ap", "you", {}, {}, {}, plan(), AiCallTransport::server, {})), ApiException);
  backend.on("POST", "/api/AiCall/confirm", aiEnvelope(QJsonObject{{"approvalId", 5}}));
  EXPECT_THROW(taskResult(AiCallsApi::confirm("you", {}, {}, plan(), AiCallTransport::server)), AiCallReadError);
  backend.on("POST", "/api/AiCall/supervise", aiEnvelope(QJsonObject{{"aiMuted", true}}));
  EXPECT_TRUE(taskResult(AiCallsApi::supervise("r 1")).aiMuted);
  const QUrlQuery query = last("/api/AiCall/supervise").query;
  // The space in "r 1" has to survive the encoding of the query.
  EXPECT_EQ(query.queryItemValue("room"), "r 1");
  // The caller passes only the room; takeOver is added by supervise itself.
  EXPECT_EQ(query.queryItemValue("takeOver"), "true");
  backend.on("POST", "/api/AiCall/supervise", FakeReply::json(QJsonObject{{"success", false}}, 500));
  EXPECT_THROW(taskResult(AiCallsApi::supervise("r")), ApiException);
}

TEST_F(AiCallsApiTest, JoinRefusalsTakeTheirCodeFromTheFailure) {
  struct Case {
    FakeReply reply;
    const char* code;
  };
  // The first case has a code of its own, which is trimmed. The second has none, so the code is
  // made from the status: 403 becomes "http_403".
  const std::vector<Case> cases = {
      {FakeReply::json(QJsonObject{{"success", false}, {"code", "  group_calls_not_available  "}}, 400), "group_calls_not_available"},
      {FakeReply::json(QJsonObject{{"success", false}}, 403), "http_403"},
  };
  for (const Case& c : cases) {
    backend.on("POST", "/api/AiCall/group/join", c.reply);
    const AiCallResult r = taskResult(AiCallsApi::joinGroup("   ", "room-5"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reasonCode.value_or(""), c.code);
  }
  // The instruction sent was three spaces, which counts as none, so the key is left out and not
  // sent empty.
  EXPECT_FALSE(QJsonDocument::fromJson(last("/api/AiCall/group/join").body).object().contains("instruction"));
  backend.on("POST", "/api/AiCall/group/join", aiEnvelope(QJsonObject{{"room", "room-5"}, {"token", "t"}}));
  EXPECT_TRUE(taskResult(AiCallsApi::joinGroup("  keep it short ", "room-5")).ok);
  const QString language = AiCallsApi::callLanguage();
  // "  keep it short " is trimmed at both ends, and the language part comes and goes with
  // callLanguage() as in the confirm body.
  EXPECT_EQ(last("/api/AiCall/group/join").body,
            R"({"roomId":"room-5","instruction":"keep it short")" +
                (language.isEmpty() ? QByteArray() : ",\"language\":\"" + language.toUtf8() + "\"") + "}");
  backend.on("POST", "/api/AiCall/group/leave", aiEnvelope(QJsonObject{{"removed", true}, {"mediaStopped", true}}));
  EXPECT_TRUE(taskResult(AiCallsApi::leaveGroup("room-5")).spendStopped());
  EXPECT_EQ(last("/api/AiCall/group/leave").body, R"({"roomId":"room-5"})");
  backend.on("POST", "/api/AiCall/hangup", aiEnvelope(QJsonObject{{"room", "room-5"}}));
  const AiCallResult hung = taskResult(AiCallsApi::hangup("room-5"));
  EXPECT_TRUE(hung.ok);
  // A hangup the server confirmed has no reason code; "local_hangup" is kept for the case where it
  // did not.
  EXPECT_FALSE(hung.reasonCode.has_value());
  EXPECT_EQ(last("/api/AiCall/hangup").query.queryItemValue("room"), "room-5");
  // A status of 0 and no status at all both mean that no HTTP answer came, so neither may turn
  // into a code such as "http_0".
  EXPECT_EQ(AiCallsApi::reasonOf(ApiException(0, "down")), "server_unreachable");
  EXPECT_EQ(AiCallsApi::reasonOf(ApiException(std::nullopt, "down")), "server_unreachable");
  goUnreachable();
  EXPECT_EQ(taskResult(AiCallsApi::joinGroup("hi", "room-5")).reasonCode.value_or(""), "server_unreachable");
}

TEST_F(AiCallsApiTest, HistoryAndTranscriptsReadTheirAnswers) {
  // The 5 stands between two objects to show that a bad entry is dropped without ending the list.
  // The second call has no state and is kept all the same.
  backend.on("GET", "/api/AiCall/history",
             aiEnvelope(QJsonObject{{"calls", QJsonArray{QJsonObject{{"id", "a"}, {"state", "ringing"}}, 5, QJsonObject{{"id", "b"}}}}}));
  const QList<AiCall> calls = taskResult(AiCallsApi::history(20));
  ASSERT_EQ(calls.size(), 2) << "non-objects are skipped";
  EXPECT_EQ(calls[0].id, "a");
  EXPECT_EQ(last("/api/AiCall/history").query.queryItemValue("take"), "20");
  // Once calls is an object and once it is missing. history() gives an empty list for both, while
  // tryHistory() gives no value, which lets a caller tell a failed read from a history with no
  // calls.
  for (const QJsonObject& data : {QJsonObject{{"calls", QJsonObject{{"id", "a"}}}}, QJsonObject()}) {
    backend.on("GET", "/api/AiCall/history", aiEnvelope(data));
    EXPECT_TRUE(taskResult(AiCallsApi::history(20)).isEmpty());
    EXPECT_FALSE(taskResult(AiCallsApi::tryHistory(20)).has_value());
  }

  backend.on("GET", "/api/AiCall/c_1-x/transcript",
             aiEnvelope(QJsonObject{{"available", true}, {"expiresAt", "2026-04-01T00:00:00Z"},
                                    {"lines", QJsonArray{QJsonObject{{"text", "Hello"}, {"aiGenerated", true}}}}}));
  const AiCallTranscript t = taskResult(AiCallsApi::transcript("c_1-x"));
  EXPECT_TRUE(t.isAvailable());
  EXPECT_TRUE(t.expiresAt.has_value());
  backend.on("DELETE", "/api/AiCall/c_1-x/transcript", aiEnvelope(QJsonObject{}));
  // Deleting needs the server's explicit "deleted": true, so a plain success must not be reported
  // as a deletion.
  EXPECT_FALSE(taskResult(AiCallsApi::deleteTranscript("c_1-x"))) << "a success without \"deleted\"";
  backend.on("DELETE", "/api/AiCall/c_1-x/transcript", aiEnvelope(QJsonObject{{"deleted", true}}));
  EXPECT_TRUE(taskResult(AiCallsApi::deleteTranscript("c_1-x")));

  // An id that is not a plain token is never sent.
  backend.clearLog();
  // Put into the path, these would change the address: "a/b" adds a segment, "a?b" starts a query,
  // "x#y" a fragment, and ".." climbs a level.
  for (const char* id : {"a/b", "a?b", "..", "", "c 1", "x#y"}) {
    EXPECT_EQ(taskResult(AiCallsApi::transcript(QString::fromLatin1(id))).availability, TranscriptAvailability::loadFailed) << id;
    EXPECT_FALSE(taskResult(AiCallsApi::deleteTranscript(QString::fromLatin1(id)))) << id;
  }
  // The failure values alone would not prove this, since a request without an installed reply
  // could end the same way. The empty log shows that nothing went out.
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AiCallsApiTest, InboundSettingsAreWrittenWhole) {
  backend.on("GET", "/api/AiCall/inbound-settings",
             aiEnvelope(QJsonObject{{"policy", "askMe"}, {"afterRings", 0}, {"entitled", true}, {"entitledReasonCode", "ok"}}));
  const InboundState state = taskResult(AiCallsApi::getInboundState());
  EXPECT_EQ(state.settings.policy, AiAnswerPolicy::askMe);
  // The server's 0 is raised to 1 while reading, and the 1 is what is written back below.
  EXPECT_EQ(state.settings.afterRings, 1);
  EXPECT_TRUE(state.entitled);
  backend.on("PUT", "/api/AiCall/inbound-settings", aiEnvelope(QJsonObject{}));
  EXPECT_TRUE(taskResult(AiCallsApi::setInboundSettings(state.settings.copyWith(AiAnswerPolicy::always))));
  // copyWith changed the policy alone, yet the body holds all four settings. mode and
  // neverAnswerFor were not in the server's reply, so their defaults are sent.
  EXPECT_EQ(last("/api/AiCall/inbound-settings").body, R"({"policy":"always","mode":"screen","afterRings":1,"neverAnswerFor":[]})");
}
