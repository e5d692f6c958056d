// One whole conversation on real media: the conversation screen's logic on
// the media engine against the fake provider's engine over loopback, with
// the backend's credential, tools, tool, usage and transcript paths.

#include "support/fake_realtime_provider.h"
#include "support/test_world.h"

#include "features/voice_ai/realtime/realtime_conversation_controller.h"
#include "features/voice_ai/realtime/realtime_session.h"

#include "core/services/diagnostics/diagnostic_log_service.h"
#include "platform/gstreamer_init.h"
#include "platform/webrtc/audio_output_mixer.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The fake backend hands this out as the client secret, and the test looks for it afterwards in
// what the run left behind: GStreamer's log, Qt's log, the crash events and breadcrumbs, and the
// diagnostic buffer file. The conversation itself runs from the brief through a tool call to a
// spoken reply and the close, so those traces cover a whole session and not just its start.
constexpr const char* kSecret = "ek_loopback_5ecr3t_91d2";

// Atomic because Qt's message handler can be called from whichever thread logs. Once set it stays
// set.
std::atomic<bool> secretInQtLog{false};
QtMessageHandler previousHandler = nullptr;

// Looks at the text and then passes the message on unchanged, so the test's own log output stays
// as it would be without the watch.
void watchQtLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String(kSecret))) secretInQtLog = true;
  if (previousHandler) previousHandler(type, context, text);
}

// The provider is built in the constructor because the settings need its host. If it cannot be
// built the reason is kept, and SetUp turns it into a skip.
class RealtimeLoopbackTest : public TestWorld {
protected:
  RealtimeLoopbackTest() {
    // A machine without the media engine should skip this test, so the exception is caught here
    // and not left to fail the run.
    try {
      provider = std::make_unique<FakeRealtimeProvider>(QStringLiteral("It is sunny in Berlin today."));
    } catch (const std::exception& e) {
      unavailable = e.what();
    }
  }

  // Address gathering is kept to loopback. The host is left blank when there is no provider, and
  // in that case the test body does not run.
  QJsonObject extraSettings() const override {
    return {{"callCapture", "test"},
            {"iceLocalAddresses", "127.0.0.1"},
            {"realtimeApiHost", provider ? provider->host() : QString()},
            {"realtimeStunServer", ""}};
  }

  void SetUp() override {
    // The base is set up before the skip, because gtest calls TearDown even when SetUp skips.
    TestWorld::SetUp();
    if (!unavailable.isEmpty()) GTEST_SKIP() << "no media engine here: " << unavailable.toStdString();
    signIn();
    // The diagnostic log keeps its buffer file, which is searched at the end.
    (void)runTask(DiagnosticLogService::instance().init(), Millis(10000));
    // Wraps data in the success envelope the backend's paths answer with.
    const auto ok = [](const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); };
    backend.on("POST", RealtimeSession::credentialPath, ok(QJsonObject{{"clientSecret", kSecret}}));
    // One tool comes from the backend, and its parameter schema travels as JSON text inside the
    // JSON.
    backend.on("GET", "/AiPlatform/voice/realtime/tools",
               ok(QJsonObject{{"instructions", "You are the home's assistant."},
                              {"tools", QJsonArray{QJsonObject{{"name", "get_weather"},
                                                               {"description", "The weather in a city"},
                                                               {"readOnlyHint", true},
                                                               {"parametersJson", "{\"type\":\"object\"}"}}}}}));
    backend.on("POST", "/AiPlatform/voice/realtime/tool", ok(QJsonObject{{"ok", true}, {"output", "{\"sky\":\"sunny\"}"}}));
    backend.on("POST", "/AiPlatform/voice/realtime/usage", ok(QJsonObject{}));
    backend.on("POST", "/AiPlatform/voice/realtime/transcript", ok(QJsonObject{{"chatRoomId", "room-filed"}}));
  }

  std::unique_ptr<FakeRealtimeProvider> provider;
  QString unavailable;
};

// Leaves out the input details, so audio-in and cached tokens stay at 0 in the report checked at
// the end.
QJsonObject usage(int in, int out, int audioOut) {
  return QJsonObject{{"input_tokens", in},
                     {"output_tokens", out},
                     {"output_token_details", QJsonObject{{"audio_tokens", audioOut}}}};
}

}  // namespace

TEST_F(RealtimeLoopbackTest, ASpokenConversationWithAToolOverRealMedia) {
  // GStreamer says everything it has to say, and none of it may hold the secret.
  std::atomic<bool> secretInGstLog{false};
  // Counts the lines as proof that the log was on: a search that finds no secret in an empty log
  // would show nothing.
  std::atomic<int> gstLines{0};
  GstreamerInit::setLogSink([&](const QByteArray& line) {
    ++gstLines;
    if (line.contains(kSecret)) secretInGstLog = true;
  });
  const GstDebugLevel threshold = gst_debug_get_default_threshold();
  gst_debug_set_active(TRUE);
  // LOG is a more talkative level than DEBUG. The old threshold was saved above, since this
  // setting holds for the whole process.
  gst_debug_set_default_threshold(GST_LEVEL_LOG);
  previousHandler = qInstallMessageHandler(watchQtLog);

  provider->onOpen = {QJsonObject{{"type", "session.created"},
                                  {"session", QJsonObject{{"type", "realtime"}, {"id", "sess_1"}}}}};
  // Held by the reaction itself: a failed assertion leaves this body while the provider still reacts.
  auto responses = std::make_shared<int>(0);
  // Only response.create is answered. The first one, after the brief, gets a tool call; the next,
  // after the tool's output, gets the spoken reply.
  provider->react = [this, responses](const QJsonObject& e) -> QList<QJsonObject> {
    const QString type = e.value("type").toString();
    if (type != "response.create") return {};
    if (++*responses == 1) {
      // The arguments come in two pieces and the done event carries none, so the client has to
      // join the deltas by call id to get {"city":"Berlin"}.
      return {QJsonObject{{"type", "response.created"}},
              QJsonObject{{"type", "response.function_call_arguments.delta"}, {"call_id", "call_1"}, {"delta", "{\"city\":"}},
              QJsonObject{{"type", "response.function_call_arguments.delta"}, {"call_id", "call_1"}, {"delta", "\"Berlin\"}"}},
              QJsonObject{{"type", "response.function_call_arguments.done"}, {"call_id", "call_1"}, {"name", "get_weather"}},
              QJsonObject{{"type", "response.done"}, {"response", QJsonObject{{"usage", usage(120, 20, 0)}}}}};
    }
    // Sound and transcript travel apart: the audio goes over the media connection, the events
    // below over the data channel.
    provider->speak();
    return {QJsonObject{{"type", "response.created"}},
            QJsonObject{{"type", "response.output_audio_transcript.delta"}, {"delta", "It is sunny "}},
            QJsonObject{{"type", "response.output_audio_transcript.delta"}, {"delta", "in Berlin today."}},
            QJsonObject{{"type", "response.output_audio_transcript.done"}, {"transcript", "It is sunny in Berlin today."}},
            QJsonObject{{"type", "response.done"}, {"response", QJsonObject{{"usage", usage(40, 60, 300)}}}}};
  };

  RealtimeConversationRequest request;
  request.chatRoomId = QStringLiteral("room-1");
  request.brief.text = QStringLiteral("What is the weather in Berlin?");
  auto controller = std::make_unique<RealtimeConversationController>(request);
  // Empty until the controller has finished, which is what the wait after end() looks at.
  std::optional<RealtimeOutcome> outcome;
  QObject::connect(controller.get(), &RealtimeConversationController::finished, controller.get(),
                   [&outcome](const RealtimeOutcome& o) { outcome = o; });
  Started<bool> started = startVoid(controller->start());

  // A generous limit, because a real connection is negotiated here before the channel can open.
  ASSERT_TRUE(driveUntil(clock, [&] { return provider->channelOpen(); }, 20000)) << "the channel never opened";
  ASSERT_TRUE(driveUntil(clock, [&] { return started.done(); }));
  EXPECT_FALSE(controller->lastFailure()) << controller->lastFailure()->message.toStdString();

  // The brief went out after the configuration, on the open channel.
  // The three go out one after another; on a busy machine the last may still be on its way.
  ASSERT_TRUE(driveUntil(clock, [&] { return !provider->clientEventsOfType("response.create").isEmpty(); }));
  QStringList order;
  for (const QJsonObject& e : provider->clientEvents()) order << e.value("type").toString();
  ASSERT_GE(order.size(), 3);
  // The configuration has to come first, so that the model answers the brief with its instructions
  // and tools already in place.
  EXPECT_EQ(order.mid(0, 3), (QStringList{"session.update", "conversation.item.create", "response.create"}));
  EXPECT_EQ(provider->clientEventsOfType("session.update").size(), 1);
  const QJsonObject brief = provider->clientEventsOfType("conversation.item.create").first().value("item").toObject();
  EXPECT_EQ(brief["content"].toArray()[0].toObject()["text"], "What is the weather in Berlin?");
  const QJsonObject update = provider->clientEventsOfType("session.update").first().value("session").toObject();
  EXPECT_EQ(update["instructions"], "You are the home's assistant.");
  // The backend offered one tool, so the other was added on the app's side.
  EXPECT_EQ(update["tools"].toArray().size(), 2);

  // The tool ran through the backend and its output went back to the model.
  ASSERT_TRUE(driveUntil(clock, [&] {
    for (const QJsonObject& e : provider->clientEventsOfType("conversation.item.create")) {
      if (e["item"].toObject()["type"] == "function_call_output") return true;
    }
    return false;
  }));
  const auto asked = backend.requestsTo("/AiPlatform/voice/realtime/tool");
  ASSERT_EQ(asked.size(), 1);
  // The arguments go to the backend as the joined JSON text, not as a nested object.
  EXPECT_EQ(asked[0].json(), (QJsonObject{{"name", "get_weather"}, {"arguments", "{\"city\":\"Berlin\"}"}}));
  QString output;
  for (const QJsonObject& e : provider->clientEventsOfType("conversation.item.create")) {
    if (e["item"].toObject()["type"] == "function_call_output") output = e["item"].toObject()["output"].toString();
  }
  // The backend's output reaches the model word for word, still as text.
  EXPECT_EQ(output, "{\"sky\":\"sunny\"}");

  // The spoken reply reaches the speakers, loud enough to be speech.
  const std::shared_ptr<AudioOutputMixer> speakers = AudioOutputMixer::shared();
  ASSERT_TRUE(speakers);
  // Starts far below the -40 dBFS mark and keeps the peak, since speech rises and falls and a
  // single reading may land in a pause.
  double loudest = -200;
  const bool heard = driveUntil(clock, [&] {
    loudest = std::max(loudest, speakers->outputLevelDb());
    return loudest > -40;
  }, 15000);
  EXPECT_TRUE(heard) << "the reply peaked at " << loudest << " dBFS";
  // Two deltas and the final transcript make one line, and the brief is not listed as something
  // that was said.
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->lines().size() == 1; }));
  EXPECT_EQ(controller->lines()[0], (RealtimeTranscript{"It is sunny in Berlin today.", false, true}));

  // Closing reports the usage and files the transcript.
  ASSERT_TRUE(driveUntil(clock, [&] { return controller->totalUsage().promptTokens == 160; }));
  Started<bool> ended = startVoid(controller->end());
  ASSERT_TRUE(driveUntil(clock, [&] { return outcome.has_value(); }));
  const auto reported = backend.requestsTo("/AiPlatform/voice/realtime/usage");
  ASSERT_EQ(reported.size(), 1);
  // Both responses added up: 20 and 60 completion tokens, 0 and 300 audio tokens, under the id of
  // this one conversation.
  EXPECT_EQ(reported[0].json(), (QJsonObject{{"sessionId", controller->conversationId()},
                                             {"promptTokens", 160},
                                             {"completionTokens", 80},
                                             {"audioInTokens", 0},
                                             {"audioOutTokens", 300},
                                             {"cachedInputTokens", 0}}));
  const auto filed = backend.requestsTo("/AiPlatform/voice/realtime/transcript");
  ASSERT_EQ(filed.size(), 1);
  EXPECT_EQ(filed[0].json(), (QJsonObject{{"chatRoomId", "room-1"},
                                          {"turns", QJsonArray{QJsonObject{{"assistant", "It is sunny in Berlin today."}}}}}));
  EXPECT_TRUE(outcome->filed);
  // The server's answer named another room than the one asked for, and the server's wins.
  EXPECT_EQ(outcome->roomId, QStringLiteral("room-filed"));
  // Taken down while the logs are still being watched, with a moment for late messages, so what
  // the teardown logs is searched as well.
  controller.reset();
  QTest::qWait(100);

  // Threshold, sink and handler are process-wide and go back to what they were before the results
  // are judged.
  gst_debug_set_default_threshold(threshold);
  GstreamerInit::setLogSink({});
  qInstallMessageHandler(previousHandler);
  EXPECT_GT(gstLines.load(), 100) << "GStreamer's log was not on";
  EXPECT_FALSE(secretInGstLog.load());
  EXPECT_FALSE(secretInQtLog.load());
  // The secret could also travel in what is reported about a failure, so the whole event is
  // searched in its JSON form, and for the breadcrumbs both message and data.
  for (const CrashEvent& e : crashes->events)
    EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains(kSecret)) << e.message.toStdString();
  for (const CrashBreadcrumb& crumb : CrashReporter::instance().breadcrumbs()) {
    EXPECT_FALSE(crumb.message.contains(QLatin1String(kSecret)));
    EXPECT_FALSE(QJsonDocument::fromVariant(crumb.data).toJson().contains(kSecret));
  }
  QFile diagnostics(DiagnosticLogService::instance().bufferFilePath());
  EXPECT_FALSE(diagnostics.fileName().isEmpty());
  if (diagnostics.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(diagnostics.readAll().contains(kSecret));
  }
}

