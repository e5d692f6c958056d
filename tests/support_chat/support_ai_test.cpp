// The support assistant's text turns against a scripted support-AI
// service: the start bodies as sent, polling until done, error or giving
// up, the limits on the fake clock, the sentences and records of every
// failure, and the requests that must never go out.

#include "support_chat/support_chat_world.h"

#include "core/i18n/locale_controller.h"
#include "core/observability/redact_sensitive.h"

#include <QJsonArray>

namespace {

// Runs a support turn against a scripted service and a fake clock: one POST starts a job, then
// GETs poll it until it is done, fails or the service object gives up. ask() returns an outcome
// that is filled in later, so a test waits for the start request, steps the clock with nextPoll()
// and then calls finish(). The number given to nextPoll() and to waitForRequest() counts all such
// requests since the log was last cleared, not those of the current turn. Failures are checked
// twice, as the sentence the member reads and as the record the crash reporter receives.
class SupportAiTest : public SupportChatWorld {};

TEST_F(SupportAiTest, StartBodiesKeepTheirOrderAndTheFirstHasNoConversation) {
  ai.on("POST", startPath, started());
  ai.on("GET", jobPath,
        FakeReply::json(QJsonObject{{"status", "done"}, {"reply", QJsonObject{{"conversation_id", "c-1"}, {"text", "Hi"}}}}));
  auto first = ask(std::nullopt, QStringLiteral("my plug won't connect"));
  // The start must have reached the service before the clock moves, or the step to the first poll
  // would be spent too early.
  ASSERT_TRUE(ai.waitForRequest(startPath));
  ASSERT_TRUE(nextPoll(1));
  ASSERT_TRUE(finish(first));
  ASSERT_TRUE(first->reply) << first->sentence.toStdString() << first->other.toStdString();
  // The id from the first reply is passed on, which is what joins the second question to the same
  // conversation.
  auto second = ask(first->reply->conversationId, QStringLiteral("still \"off\""));
  // Two starts are awaited, because the first is still in the log and would satisfy a wait for
  // one.
  ASSERT_TRUE(ai.waitForRequest(startPath, Millis(5000), 2));
  ASSERT_TRUE(nextPoll(2));
  ASSERT_TRUE(finish(second));

  const QList<RecordedRequest> starts = ai.requestsTo(startPath);
  ASSERT_EQ(starts.size(), 2);
  // Compared as bytes, so key order and escaping count as well. The first body leaves
  // conversation_id out entirely and doesn't send null or an empty string.
  EXPECT_EQ(starts[0].body, QByteArray(R"({"message":"my plug won't connect"})"));
  EXPECT_EQ(starts[1].body, QByteArray(R"({"conversation_id":"c-1","message":"still \"off\""})"));
  // Covers the polls as well as the starts, so each GET also carries the token and the content
  // type.
  for (const RecordedRequest& r : ai.requests()) {
    EXPECT_EQ(r.header("authorization"), "Bearer access-1") << r.path.toStdString();
    EXPECT_EQ(r.header("content-type"), "application/json") << r.path.toStdString();
  }
  EXPECT_TRUE(records().isEmpty());
}

TEST_F(SupportAiTest, PollsUntilDoneAndKeepsOnlyObjectActions) {
  ai.on("POST", startPath, started());
  // The queued answers are used up in order: running, queued, done. Both of the first two mean
  // "ask again", which makes three polls.
  ai.enqueue("GET", jobPath, running());
  ai.enqueue("GET", jobPath, FakeReply::json(QJsonObject{{"status", "queued"}}));
  const QJsonArray actions{QJsonObject{{"action", "set_theme_mode"}, {"args", QJsonObject{{"mode", "dark"}}}}, 5,
                           QJsonObject{{"action", "go_back"}}};
  ai.enqueue("GET", jobPath,
             FakeReply::json(QJsonObject{
                 {"status", "done"},
                 {"reply", QJsonObject{{"conversation_id", "c-9"}, {"text", "Done."}, {"clientActions", actions}}}}));
  auto out = ask(QStringLiteral("c-1"), QStringLiteral("make it dark"));
  ASSERT_TRUE(ai.waitForRequest(startPath));
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(nextPoll(i)) << i;
  ASSERT_TRUE(finish(out));
  ASSERT_TRUE(out->reply) << out->sentence.toStdString();
  EXPECT_EQ(out->reply->conversationId, "c-9");
  EXPECT_EQ(out->reply->text, "Done.");
  // The bare 5 is dropped and the order of the others is kept, so "go_back" moves from index 2 to
  // index 1.
  ASSERT_EQ(out->reply->clientActions.size(), 2);
  EXPECT_EQ(out->reply->clientActions[0].value("action").toString(), "set_theme_mode");
  EXPECT_EQ(out->reply->clientActions[1].value("action").toString(), "go_back");
  EXPECT_EQ(ai.requestsTo(jobPath).size(), 3);
}

TEST_F(SupportAiTest, DoneWithoutReplyFallsBackAndPollTextFollowsItsCharset) {
  struct Case {
    const char* label;
    std::optional<QString> sentId;
    FakeReply poll;
    QString id, text;
  };
  // Without an id in the reply, the conversation keeps the id that was sent, or an empty one if
  // none was. The byte 0xE9 alone is not valid UTF-8, so the "é" comes out right only if the
  // charset in the content type is followed.
  const QList<Case> cases = {
      {"no reply, no id", std::nullopt, FakeReply::json(QJsonObject{{"status", "done"}}), "", "(no reply)"},
      {"no reply, the id sent", QStringLiteral("c-2"), FakeReply::json(QJsonObject{{"status", "done"}}), "c-2",
       "(no reply)"},
      {"latin-1 text", std::nullopt,
       FakeReply::raw(200, QByteArray("{\"status\":\"done\",\"reply\":{\"text\":\"Caf\xe9\"}}"),
                      "application/json; charset=iso-8859-1"),
       "", QStringLiteral("Caf\u00e9")},
  };
  int polls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ai.enqueue("POST", startPath, started());
    ai.enqueue("GET", jobPath, c.poll);
    auto out = ask(c.sentId, QStringLiteral("hello"));
    // polls + 1 is also the number of starts expected by now, since each case makes one start and
    // one poll.
    ASSERT_TRUE(ai.waitForRequest(startPath, Millis(5000), polls + 1));
    ASSERT_TRUE(nextPoll(++polls));
    ASSERT_TRUE(finish(out));
    ASSERT_TRUE(out->reply) << out->sentence.toStdString() << out->other.toStdString();
    EXPECT_EQ(out->reply->conversationId, c.id);
    EXPECT_EQ(out->reply->text, c.text);
    EXPECT_TRUE(out->reply->clientActions.isEmpty());
  }
}

TEST_F(SupportAiTest, GivesUpAfterExactlySeventyRunningPollsWithoutARecord) {
  ai.on("POST", startPath, started());
  ai.on("GET", jobPath, running());
  auto out = ask(std::nullopt, QStringLiteral("hello"));
  ASSERT_TRUE(ai.waitForRequest(startPath));
  // Each step demands one more poll, so giving up before the 70th would fail here.
  for (int i = 1; i <= 70; ++i) ASSERT_TRUE(nextPoll(i)) << i;
  ASSERT_TRUE(finish(out));
  EXPECT_EQ(out->sentence, "Support is still working — please try again in a moment.");
  settle();
  // Ten seconds are well beyond the pause between polls, so a 71st request would have shown up by
  // the next check.
  clock.advance(Millis(10000));
  settle();
  EXPECT_EQ(ai.requestsTo(jobPath).size(), 70);
  // A job that is merely slow is not recorded as a failure.
  EXPECT_TRUE(records().isEmpty());
}

TEST_F(SupportAiTest, AStartThatNeverAnswersFailsAtTwentyFiveSeconds) {
  ai.on("POST", startPath, FakeReply::never());
  auto out = ask(std::nullopt, QStringLiteral("hello"));
  ASSERT_TRUE(ai.waitForRequest(startPath));
  settle();
  // The limit is tested from both sides: after 24.9 seconds the turn must still be open, and the
  // remaining 100 ms end it.
  clock.advance(Millis(24900));
  settle();
  EXPECT_FALSE(out->done);
  clock.advance(Millis(100));
  ASSERT_TRUE(finish(out));
  EXPECT_EQ(out->sentence, "Network issue — please check your connection and try again.");
  const QList<QVariantMap> r = records();
  ASSERT_EQ(r.size(), 1);
  // No answer arrived, so the message has no HTTP status, unlike the records of answered failures.
  // The error field must be filled instead.
  EXPECT_EQ(r[0].value("message").toString(), "Support AI request failed at /turn-async");
  EXPECT_EQ(r[0].value("eventLevel").toString(), "warning");
  EXPECT_FALSE(r[0].value("error").toString().isEmpty());
}

TEST_F(SupportAiTest, ASilentPollCostsTwentySecondsAndTheNextFollows) {
  ai.on("POST", startPath, started());
  ai.enqueue("GET", jobPath, FakeReply::never());
  ai.enqueue("GET", jobPath, FakeReply::json(QJsonObject{{"status", "done"}, {"reply", QJsonObject{{"text", "ok"}}}}));
  auto out = ask(std::nullopt, QStringLiteral("hello"));
  ASSERT_TRUE(ai.waitForRequest(startPath));
  ASSERT_TRUE(nextPoll(1));
  // Lets the first poll run into its own limit. The turn goes on and asks again.
  clock.advance(service.pollTimeout);
  ASSERT_TRUE(nextPoll(2));
  ASSERT_TRUE(finish(out));
  ASSERT_TRUE(out->reply) << out->sentence.toStdString();
  const QList<RecordedRequest> polls = ai.requestsTo(jobPath);
  ASSERT_EQ(polls.size(), 2);
  // The 20 seconds of the silent poll and the usual pause of 2.5 seconds add up to 22,500 ms. The
  // pause is counted after the timeout and doesn't overlap it.
  EXPECT_EQ(polls[1].monotonicMs - polls[0].monotonicMs, 22500);
  // One lost poll is not a failure as long as a later one answers.
  EXPECT_TRUE(records().isEmpty());
}

TEST_F(SupportAiTest, EveryFailureHasItsSentenceAndItsRecord) {
  const QByteArray busyBody = R"({"error": {"code": 429, "message": "slow down"}})";
  struct Case {
    const char* label;
    FakeReply start;
    // Empty when the start itself fails. Such a case must not wait for a poll, since none will
    // come.
    std::optional<FakeReply> poll;
    QString sentence;
    QString level;  // as the crash reporter has it
    QString stage;
    // The HTTP status of the request that failed. A job that reports an error does so in a 200
    // answer, so those cases expect 200.
    int status;
  };
  const QString signInFailed =
      "Support sign-in failed — please sign out and back in. If it keeps happening, our team has been notified.";
  const QString busy = "Support AI is busy right now — please try again in a moment.";
  const QString unavailable = "Support is temporarily unavailable — please try again shortly.";
  const QString failed = "The support request failed.";
  // Sign-in failures are the only ones recorded as errors; the rest are warnings. A start counts
  // only with status 200, so a 201 fails even though it carries a job id. Signs of busy providers
  // in the body win over the status, which is why the 500 with code 429 gives the busy sentence
  // and a plain 500 the general one.
  const QList<Case> cases = {
      {"401", FakeReply::json(QJsonObject{{"detail", "no"}}, 401), {}, signInFailed, "error", "turn-async", 401},
      {"403", FakeReply::json(QJsonObject{}, 403), {}, signInFailed, "error", "turn-async", 403},
      {"503", FakeReply::json(QJsonObject{{"detail", "down"}}, 503), {}, busy, "warning", "turn-async", 503},
      {"502", FakeReply::raw(502, "bad gateway"), {}, unavailable, "warning", "turn-async", 502},
      {"504", FakeReply::raw(504), {}, unavailable, "warning", "turn-async", 504},
      // What the service says of a failure is the record's; the member reads ours.
      {"201", FakeReply::json(QJsonObject{{"job_id", "job-1"}}, 201), {}, failed, "warning", "turn-async", 201},
      {"500 detail", FakeReply::json(QJsonObject{{"detail", "Your plan has no support minutes left."}}, 500), {},
       failed, "warning", "turn-async", 500},
      {"500 not JSON", FakeReply::raw(500, "<html>oops</html>", "text/html"), {}, failed, "warning", "turn-async",
       500},
      {"500 code 429", FakeReply::json(busyBody, 500), {}, busy, "warning", "turn-async", 500},
      {"200 without job", FakeReply::json(QJsonObject{{"queued", true}}), {}, "Could not start the support request.",
       "warning", "turn-async", 200},
      {"200 not JSON", FakeReply::raw(200, "job-1", "text/plain"), {}, "Could not start the support request.",
       "warning", "turn-async", 200},
      {"job busy kind", started(),
       FakeReply::json(QJsonObject{{"status", "error"}, {"error", "Model offline"}, {"error_kind", "providers_busy"}}),
       busy, "warning", "result", 200},
      {"job raw busy", started(),
       FakeReply::json(QJsonObject{{"status", "error"}, {"error_raw", "ALL PROVIDERS FAILED after 3 tries"}}), busy,
       "warning", "result", 200},
      {"job error sentence", started(),
       FakeReply::json(QJsonObject{{"status", "error"}, {"error", "That device is not on your account."}}), failed,
       "warning", "result", 200},
      {"job error nothing", started(), FakeReply::json(QJsonObject{{"status", "error"}}), "The support request failed.",
       "warning", "result", 200},
      {"poll not JSON", started(), FakeReply::raw(200, "[1,2", "application/json"), "The support request failed.",
       "warning", "result", 200},
  };
  // Both counters run across the cases, because the request log is not cleared between them.
  int polls = 0;
  int starts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The check below expects exactly one record, so those of the case before have to go.
    crashes->events.clear();
    ai.enqueue("POST", startPath, c.start);
    if (c.poll) ai.enqueue("GET", jobPath, *c.poll);
    auto out = ask(std::nullopt, QStringLiteral("hello"));
    ASSERT_TRUE(ai.waitForRequest(startPath, Millis(5000), ++starts));
    if (c.poll) {
      ASSERT_TRUE(nextPoll(++polls));
    }
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(out->sentence, c.sentence) << out->other.toStdString();
    const QList<QVariantMap> r = records();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("eventLevel").toString(), c.level);
    EXPECT_EQ(r[0].value("message").toString(),
              QStringLiteral("Support AI request failed (HTTP %1) at /%2").arg(c.status).arg(c.stage));
    const QVariantMap extra = r[0].value("extra").toMap();
    // The endpoint names the stage without the job id, so records of the same stage share one
    // endpoint.
    EXPECT_EQ(extra.value("endpoint").toString(), ai.baseUrl().toString() + "/conversation/" + c.stage);
    EXPECT_EQ(extra.value("statusCode").toString(), QString::number(c.status));
    // The key must be there even when the body is empty, as in the 504 case.
    EXPECT_TRUE(extra.contains("responseBody"));
  }
}

TEST_F(SupportAiTest, TheMemberReadsTheSentenceInTheirLanguage) {
  // The language is set before the question, and the failure sentence must come out in German
  // although the service answered in English.
  runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QStringLiteral("de"))));
  ai.on("POST", startPath, FakeReply::json(QJsonObject{{"detail", "Your plan has no support minutes left."}}, 500));
  auto out = ask(std::nullopt, QStringLiteral("hallo"));
  ASSERT_TRUE(finish(out));
  EXPECT_EQ(out->sentence, "Die Support-Anfrage ist fehlgeschlagen.");
  // The service's own words stay in the record.
  ASSERT_EQ(records().size(), 1);
  EXPECT_TRUE(records()[0].value("extra").toMap().value("responseBody").toString().contains("no support minutes"));
  // The controller is shared by the whole process, so a language left set here would change the
  // sentences other tests compare.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(SupportAiTest, RecordedBodiesAreCutAndRedacted) {
  const QString secret = QStringLiteral("sk-live-0123456789");
  QString body = QStringLiteral(R"({"detail": "x", "access_token": "%1", "pad": ")").arg(secret);
  // The padding is sized so that the body is exactly 600 characters: the 8 of TAILMARK and the 2
  // closing ones are subtracted. The mark then starts at position 590. Even if the 18-character
  // token were removed without a replacement, it would start at 572, still beyond a cut at 500.
  body += QString(600 - body.size() - 2 - 8, QLatin1Char('p')) + QStringLiteral("TAILMARK\"}");
  ASSERT_EQ(body.size(), 600);
  ai.on("POST", startPath, FakeReply::json(body.toUtf8(), 500));
  auto out = ask(std::nullopt, QStringLiteral("hello"));
  ASSERT_TRUE(finish(out));
  const QList<QVariantMap> r = records();
  ASSERT_EQ(r.size(), 1);
  const QString recorded = r[0].value("extra").toMap().value("responseBody").toString();
  // The token stands near the start, inside the part that is kept, so only redaction can remove it
  // and not the cut.
  EXPECT_FALSE(recorded.contains(secret));
  EXPECT_TRUE(recorded.contains(QString::fromUtf8(kRedacted)));
  EXPECT_FALSE(recorded.contains("TAILMARK"));
  EXPECT_TRUE(recorded.startsWith(R"({"detail": "x")"));

  // A body of exactly 500 characters is kept whole.
  crashes->events.clear();
  // The opening takes 12 characters and the end 2, so 500 - 14 = 486 letters fill the body up to
  // the limit. It has to come back unchanged, which makes 500 the last length that isn't cut.
  const QString whole = QStringLiteral(R"({"detail": ")") + QString(500 - 14, QLatin1Char('w')) + QStringLiteral("\"}");
  ASSERT_EQ(whole.size(), 500);
  ai.on("POST", startPath, FakeReply::json(whole.toUtf8(), 500));
  auto again = ask(std::nullopt, QStringLiteral("hello"));
  ASSERT_TRUE(finish(again));
  ASSERT_EQ(records().size(), 1);
  EXPECT_EQ(records()[0].value("extra").toMap().value("responseBody").toString(), whole);
}

TEST_F(SupportAiTest, NothingMoreIsSentWhereItMustNotBe) {
  struct Case {
    const char* label;
    std::function<void()> arrange;
    QString sentence;
    // Zero means the turn stopped before sending; one means the start went out and nothing
    // followed it.
    int requests;  // that reach the service
  };
  const QList<Case> cases = {
      {"no token", [this] { restartApp(false); }, "Please sign in to use support.", 0},
      {"http base",
       [this] {
         // Starts from the overrides already in force, so only the service address changes and the
         // other settings of the test remain.
         QJsonObject o = BuildSettings::instance().overrides();
         o.insert("supportAiBaseUrl", QStringLiteral("http://127.0.0.1:%1").arg(ai.baseUrl().port()));
         BuildSettings::instance().setOverrides(o);
       },
       "Support is temporarily unavailable — please try again shortly.", 0},
      {"redirect",
       [this] {
         // Following the redirect would add a second request to the log, and the expected count is
         // one.
         ai.on("POST", startPath, FakeReply::raw(302).withHeader("Location", ai.url("/elsewhere").toEncoded()));
       },
       "The support request failed.", 1},
      {"job id with a path", [this] { ai.on("POST", startPath, started(QStringLiteral("../x"))); },
       "Could not start the support request.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts each case afresh and then signs in, so a case doesn't inherit the sign-out of the one
    // before. The arrangement comes last because the first case restarts the app once more, this
    // time without a token.
    restartApp();
    signIn(QStringLiteral("u1"), QStringLiteral("access-1"));
    ai.clearLog();
    c.arrange();
    auto out = ask(std::nullopt, QStringLiteral("hello"));
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(out->sentence, c.sentence) << out->other.toStdString();
    settle();
    // Time for a late poll to appear. For the job id with a path this matters most: the start
    // succeeded, and only the refused id keeps a poll from following.
    clock.advance(Millis(10000));
    settle();
    EXPECT_EQ(ai.requests().size(), c.requests);
  }
}

TEST(SupportAiSentences, BusySignsAndTheStartSentence) {
  EXPECT_TRUE(SupportAiService::looksLikeProvidersBusy("All Providers Failed"));
  EXPECT_TRUE(SupportAiService::looksLikeProvidersBusy(R"(x "code": 503 y)"));
  // Without the space after the colon this 429 text is no busy sign, although the 500 answer whose
  // body has "code": 429 ends as busy in the table of failures.
  EXPECT_FALSE(SupportAiService::looksLikeProvidersBusy(R"("code":429)"));
  EXPECT_FALSE(SupportAiService::looksLikeProvidersBusy("busy right now"));
  // The wording of the error is enough for busy, whatever the general status 500 would give.
  EXPECT_EQ(SupportAiService::failureFor(500, R"({"error": "We are experiencing high demand"})"), SupportFailure::busy);
  EXPECT_EQ(SupportSentences::text(SupportFailure::busy), "Support AI is busy right now — please try again in a moment.");
  // What the service says is for the record; the member reads our sentence.
  EXPECT_EQ(SupportAiService::failureFor(418, R"({"detail": null, "error": "Nope"})"), SupportFailure::failed);
  // Valid JSON that is an array has no fields to read, so it ends in the general failure.
  EXPECT_EQ(SupportAiService::failureFor(418, R"(["detail"])"), SupportFailure::failed);
  EXPECT_EQ(SupportSentences::text(SupportFailure::failed), "The support request failed.");
}

// The id becomes part of the poll's path, so an unfit one is refused and not escaped, unlike the
// grant ids of the support access pages. Dots, dashes and underscores are fine inside an id, but
// "." and ".." alone are not.
TEST(SupportAiJobIds, OnlyPlainIdsBecomeAPathSegment) {
  for (const char* bad : {"../x", "a/b", "a?b", "%2e%2e", "", ".", "..", "a#b", "a:b"})
    EXPECT_FALSE(SupportAiService::jobSegment(QString::fromLatin1(bad))) << bad;
  EXPECT_EQ(SupportAiService::jobSegment("job-1.a_B9"), "job-1.a_B9");
}

}  // namespace
