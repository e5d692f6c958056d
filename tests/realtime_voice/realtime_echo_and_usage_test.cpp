// The echo guard's judgement, the usage counters read leniently, the queue
// of undelivered usage reports and the turns a transcript is filed as.

#include "realtime_world.h"

#include "features/voice_ai/realtime/pending_voice_usage_store.h"
#include "features/voice_ai/realtime/realtime_conversation_controller.h"
#include "features/voice_ai/realtime/realtime_echo_guard.h"
#include "features/voice_ai/realtime/realtime_transcript_filing.h"
#include "features/voice_ai/realtime/realtime_usage.h"

#include "core/shared/services/storage/preferences.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// The ground for the tests that reach the backend or the stored queue. The queue is a string list
// in the preferences, one JSON text per report, so a test can fill it through the store or write
// the texts itself and then compare what the store reads back. The echo and counter tests work on
// plain values and do without this fixture.
class RealtimeFilingTest : public RealtimeWorld {
protected:
  // Two fields are enough here: the id the queue keeps unique, and a prompt count that tells a
  // newer report from an older one with the same id.
  static OrderedJson report(const QString& id, int prompt) {
    OrderedJson r = OrderedJson::object();
    r["sessionId"] = OrderedJsonIo::fromQString(id);
    r["promptTokens"] = prompt;
    return r;
  }
  // Reads through the store, so texts it cannot use are missing from this list even while they
  // still sit in the preference.
  static QStringList queuedIds() {
    QStringList out;
    for (const OrderedJson& r : PendingVoiceUsageStore::queued()) out << OrderedJsonIo::toQString(r["sessionId"]);
    return out;
  }
  // Goes around add(), which takes a report object and so could not plant a text that is not JSON.
  static void storeQueue(const QStringList& texts) {
    Preferences::instance().setStringList(PendingVoiceUsageStore::preferenceKey, texts);
  }
};

}  // namespace

TEST(RealtimeEchoGuard, WhatCountsAsTheAssistantsOwnVoice) {
  const qint64 stop = 100000;
  struct Case {
    const char* name;
    QString assistant;
    QString user;
    bool speaking;  // else stopped at `stop`
    // Looked at only when the assistant has stopped; the speaking cases pass 0, but for the one
    // that passes a minute after `stop` to show it makes no difference.
    qint64 heardAt;
    bool echo;
  };
  const QString reply = QStringLiteral("The front door is locked now.");
  // The reply comes to six words. "the front door is open" shares four of its five words, exactly
  // 80 %, and is an echo; "the back window is open" shares two of five and is not. "Door locked."
  // is only 40 % of the user's five words, so there containment decides. Three words are the least
  // that can be an echo, which is why "sure👍thing👍done" must split into three and why the script
  // letters must count as a word. An empty text is contained in every text, so empty sides have to
  // be ruled out first.
  const Case cases[] = {
      {"the same words 1 s later, other case, no punctuation", reply, "the FRONT door is locked now", false, stop + 1000, true},
      {"exactly 1.2 s later", reply, "the front door is locked now", false, stop + 1200, true},
      {"1.3 s later", reply, "the front door is locked now", false, stop + 1300, false},
      {"two words, though the whole reply", "Locked now.", "locked now", false, stop + 100, false},
      {"the user's words inside the reply", reply, "door is locked", false, stop + 100, true},
      {"the reply inside the user's words", "Door locked.", "well the door locked again", false, stop + 100, true},
      {"80 % of the words are the reply's", reply, "the front door is open", true, 0, true},
      {"under 80 %", reply, "the back window is open", true, 0, false},
      {"repeats each count", reply, "door door door window window", true, 0, false},
      {"speaking: time does not matter", reply, "the front door is locked", true, stop + 60000, true},
      {"nothing said by the assistant yet", "", "the front door is locked", true, 0, false},
      {"only punctuation from the user", reply, "... !!! ???", true, 0, false},
      {"emoji are not words", "Sure thing 👍👍", "👍 👍 👍 sure", true, 0, false},
      {"emoji between words are blanks", "Sure thing, done", "sure👍thing👍done", true, 0, true},
      {"a Persian reply heard back", QStringLiteral("چراغ آشپزخانه روشن شد"), QStringLiteral("چراغ آشپزخانه روشن"), true, 0, true},
      {"letters beyond the basic plane are letters", QStringLiteral("call 𝒜𝒷𝒸 now please"),
       QStringLiteral("call 𝒜𝒷𝒸 now"), true, 0, true},
  };
  for (const Case& c : cases) {
    RealtimeEchoGuard guard;
    // The two ways the guard learns the reply: as it is being spoken, or with the moment it
    // stopped. The second opens a window that still includes 1200 ms and no longer includes 1300
    // ms.
    if (c.speaking) {
      guard.assistantStartedSpeaking();
      guard.assistantSaid(c.assistant);
    } else {
      guard.assistantStoppedSpeaking(stop, c.assistant);
    }
    EXPECT_EQ(guard.isEcho(c.user, c.heardAt), c.echo) << c.name;
  }
  // Never stopped and not speaking: no echo.
  RealtimeEchoGuard fresh;
  fresh.assistantSaid(reply);
  // Time 0 is the telling choice: were an unset stop time read as 0, these words would fall inside
  // the 1.2 s window and count as an echo.
  EXPECT_FALSE(fresh.isEcho("the front door is locked now", 0));
  // A blank text leaves the last one.
  RealtimeEchoGuard kept;
  kept.assistantStoppedSpeaking(stop, reply);
  kept.assistantStoppedSpeaking(stop, QStringLiteral("   "));
  EXPECT_TRUE(kept.isEcho("front door is locked", stop));
  // Accents survive, letters are lowered, punctuation and emoji become blanks, and then runs of
  // blanks shrink to one and the ends are trimmed.
  EXPECT_EQ(RealtimeEchoGuard::normalize(QStringLiteral("  Héllo,   WORLD!👋 ok\t")), QStringLiteral("héllo world ok"));
}

TEST(RealtimeUsageCounters, LenientUsageObjects) {
  RealtimeUsage usage;
  // A usage value that is no object at all is passed over and adds nothing.
  usage.add(QJsonValue(QStringLiteral("not an object")));
  usage.add(QJsonArray{1, 2});
  EXPECT_TRUE(usage == RealtimeUsage{});
  // Numbers may arrive as text, so "120" and "7" count. Fractions are cut towards zero: 120.7
  // gives 120, and -3.9 gives -3 where rounding down would give -4. Text that is only partly a
  // number, like "12x", adds nothing.
  usage.add(QJsonObject{{"input_tokens", "120"},
                        {"output_tokens", 120.7},
                        {"input_token_details", QJsonObject{{"audio_tokens", -3.9}, {"cached_tokens", "7"}}},
                        {"output_token_details", QJsonObject{{"audio_tokens", "12x"}}}});
  // Added on top of the first object. The boolean, the null and the details that are text leave
  // the totals as they were, and only the 9 audio tokens come in.
  usage.add(QJsonObject{{"input_tokens", true},
                        {"output_tokens", QJsonValue()},
                        {"input_token_details", "not an object"},
                        {"output_token_details", QJsonObject{{"audio_tokens", 9}}}});
  EXPECT_EQ(usage.promptTokens, 120);
  EXPECT_EQ(usage.completionTokens, 120);
  EXPECT_EQ(usage.audioInTokens, -3);
  EXPECT_EQ(usage.cachedInputTokens, 7);
  EXPECT_EQ(usage.audioOutTokens, 9);
  RealtimeUsage more;
  // Absorbing sums field by field, so the same counters twice give double, the negative count
  // included.
  more.absorb(usage);
  more.absorb(usage);
  EXPECT_EQ(more.promptTokens, 240);
  // Compared as bytes, which pins the order of the keys as well as their values.
  EXPECT_EQ(OrderedJsonIo::toBytes(more.toJson()),
            "{\"promptTokens\":240,\"completionTokens\":240,\"audioInTokens\":-6,\"audioOutTokens\":18,"
            "\"cachedInputTokens\":14}");
  // Cached input alone is nothing to report.
  RealtimeUsage cached;
  cached.add(QJsonObject{{"input_token_details", QJsonObject{{"cached_tokens", 50}}}});
  EXPECT_TRUE(cached.isEmpty());
  EXPECT_FALSE(usage.isEmpty());
}

TEST_F(RealtimeFilingTest, TheQueueKeepsTheNewestFiftyAndOneEntryPerConversation) {
  // One more than the queue holds, so exactly the oldest, s1, has to go.
  for (int i = 1; i <= 51; ++i) PendingVoiceUsageStore::add(report(QStringLiteral("s%1").arg(i), i));
  QStringList ids = queuedIds();
  ASSERT_EQ(ids.size(), 50);
  EXPECT_EQ(ids.first(), "s2");
  EXPECT_EQ(ids.last(), "s51");
  // The same conversation again: its one entry, the new one, at the end.
  PendingVoiceUsageStore::add(report("s10", 999));
  ids = queuedIds();
  EXPECT_EQ(ids.size(), 50);
  EXPECT_EQ(ids.count("s10"), 1);
  EXPECT_EQ(ids.last(), "s10");
  EXPECT_EQ(PendingVoiceUsageStore::queued().last()["promptTokens"], 999);
  // Entries that are not JSON objects go at the next write.
  storeQueue({"{\"sessionId\":\"a\"}", "not json", "[1]", "{\"sessionId\":\"b\"}"});
  EXPECT_EQ(queuedIds(), (QStringList{"a", "b"}));
  PendingVoiceUsageStore::add(report("c", 1));
  // Read from the preference itself: a, b and c. Had the two unusable texts been written back,
  // there would be five.
  EXPECT_EQ(Preferences::instance().getStringList(PendingVoiceUsageStore::preferenceKey)->size(), 3);
}

TEST_F(RealtimeFilingTest, UsageIsFlushedBeforeTheNextReportAndQueuedWithABillingBreadcrumbWhenItFails) {
  const QString path = QStringLiteral("/AiPlatform/voice/realtime/usage");
  // Undelivered: queued, with the billing breadcrumb.
  backend.enqueue("POST", path, FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 503));
  // False means the report was not delivered and now waits in the queue.
  EXPECT_FALSE(taskResult(PendingVoiceUsageStore::reportOrQueue(report("first", 5))));
  EXPECT_EQ(queuedIds(), (QStringList{"first"}));
  bool crumb = false;
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs()) {
    if (b.message == "voice usage not delivered; queued for retry" && b.category == "billing") {
      // The crumb must carry both the conversation it concerns and the status the server answered
      // with, so a lost report can be traced.
      crumb = b.data.value("sessionId").toString() == "first" && b.data.value("error").toString().contains("503");
    }
  }
  EXPECT_TRUE(crumb);

  // The next conversation's report: the queue goes out first, in order.
  backend.on("POST", path, envelope(QJsonObject{}));
  RealtimeUsage usage;
  usage.add(QJsonObject{{"input_tokens", 3}, {"output_tokens", 4}});
  taskResult(RealtimeConversationController::reportUsage(usage, "second"));
  const auto sent = backend.requestsTo(path);
  // The failed attempt, its retry from the queue, and the new report, in that order; index 0 is
  // the 503 from above.
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[1].json()["sessionId"], "first");
  EXPECT_EQ(sent[2].body, "{\"sessionId\":\"second\",\"promptTokens\":3,\"completionTokens\":4,\"audioInTokens\":0,"
                          "\"audioOutTokens\":0,\"cachedInputTokens\":0}");
  EXPECT_TRUE(queuedIds().isEmpty());
  // Nothing worth reporting: nothing sent, the queue untouched.
  PendingVoiceUsageStore::add(report("waiting", 1));
  // Cached input without any other count makes the usage empty, and an empty usage does not even
  // set off a flush.
  RealtimeUsage cachedOnly;
  cachedOnly.cachedInputTokens = 9;
  taskResult(RealtimeConversationController::reportUsage(cachedOnly, "third"));
  EXPECT_EQ(backend.requestsTo(path).size(), 3);
  EXPECT_EQ(queuedIds(), (QStringList{"waiting"}));
}

TEST_F(RealtimeFilingTest, AReportQueuedWhileAFlushRunsSurvivesIt) {
  const QString path = QStringLiteral("/AiPlatform/voice/realtime/usage");
  PendingVoiceUsageStore::add(report("old-1", 1));
  PendingVoiceUsageStore::add(report("old-2", 2));
  // The first goes out, the second fails, and meanwhile another is queued.
  backend.enqueue("POST", path, envelope(QJsonObject{}).after(Millis(100)));
  backend.enqueue("POST", path, FakeReply::json(QJsonObject{{"success", false}}, 500));
  Started<bool> flushing = startVoid(PendingVoiceUsageStore::flush());
  // Waits until the first request has left, so that the next report is added while the flush is
  // under way and not before it.
  ASSERT_TRUE(driveUntil(clock, [&] { return !backend.requestsTo(path).isEmpty(); }));
  PendingVoiceUsageStore::add(report("meanwhile", 3));
  ASSERT_TRUE(driveUntil(clock, [&] { return flushing.done(); }));
  // Only old-1 was delivered and only it is gone. A flush that wrote back the list it had read at
  // its start would lose "meanwhile".
  EXPECT_EQ(queuedIds(), (QStringList{"old-2", "meanwhile"}));
}

TEST_F(RealtimeFilingTest, TranscriptTurnsAndTheirFiling) {
  using T = RealtimeTranscript;
  struct Case {
    const char* name;
    QList<T> lines;
    QJsonArray turns;
  };
  // The first flag marks the user's lines. A turn is complete once an answer is in it, and a
  // question opens a new one, so three lines make two turns in the first case and nobody's words
  // are joined together.
  const Case cases[] = {
      {"a question and its answer share a turn, a second answer starts its own",
       {T{"Hi", true, true}, T{"Hello!", false, true}, T{"Anything else?", false, true}},
       QJsonArray{QJsonObject{{"user", "Hi"}, {"assistant", "Hello!"}}, QJsonObject{{"assistant", "Anything else?"}}}},
      {"an answer first, then a question",
       {T{"Welcome back.", false, true}, T{"Thanks", true, true}},
       QJsonArray{QJsonObject{{"assistant", "Welcome back."}}, QJsonObject{{"user", "Thanks"}}}},
      {"two questions in a row", {T{"One", true, true}, T{"Two", true, true}},
       QJsonArray{QJsonObject{{"user", "One"}}, QJsonObject{{"user", "Two"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(RealtimeTranscriptFiling::turns(c.lines), c.turns) << c.name;

  const QString path = QStringLiteral("/AiPlatform/voice/realtime/transcript");
  // Nothing said: nothing sent.
  const FiledTranscript none = taskResult(RealtimeTranscriptFiling::file({}, QStringLiteral("room-1")));
  EXPECT_FALSE(none.filed);
  EXPECT_FALSE(none.chatRoomId);
  EXPECT_TRUE(backend.requestsTo(path).isEmpty());
  // Filed into the room the server names, else the one it was opened for.
  backend.enqueue("POST", path, envelope(QJsonObject{{"chatRoomId", "room-new"}}));
  backend.enqueue("POST", path, envelope(QJsonObject{}));
  backend.enqueue("POST", path, FakeReply::json(QJsonObject{{"success", false}}, 500));
  const QList<T> said{T{"Hi", true, true}};
  // Opened without a room, so the request has no chatRoomId key at all, which comparing the whole
  // object shows.
  FiledTranscript filed = taskResult(RealtimeTranscriptFiling::file(said, std::nullopt));
  EXPECT_TRUE(filed.filed);
  EXPECT_EQ(filed.chatRoomId, QStringLiteral("room-new"));
  EXPECT_EQ(backend.requestsTo(path).last().json(), (QJsonObject{{"turns", QJsonArray{QJsonObject{{"user", "Hi"}}}}}));
  filed = taskResult(RealtimeTranscriptFiling::file(said, QStringLiteral("room-1")));
  EXPECT_TRUE(filed.filed);
  EXPECT_EQ(filed.chatRoomId, QStringLiteral("room-1"));
  EXPECT_EQ(backend.requestsTo(path).last().json()["chatRoomId"], "room-1");
  // Emptied first, so the count at the end belongs to this failure alone.
  crashes->events.clear();
  filed = taskResult(RealtimeTranscriptFiling::file(said, QStringLiteral("room-1")));
  EXPECT_FALSE(filed.filed);
  // A failed filing still hands back the room the conversation was opened for.
  EXPECT_EQ(filed.chatRoomId, QStringLiteral("room-1"));
  EXPECT_EQ(crashes->at("realtime.transcript").size(), 1);
}
