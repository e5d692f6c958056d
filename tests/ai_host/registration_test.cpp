// Registration on the hub: the payload, the device id, what is published
// without a connection, the guidance notices, and registrations that
// overlap.

#include "ai_host_world.h"

#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>

namespace {

// Compares what the host sends to the hub with the status it publishes on this computer. Fake
// engines supply the models, the fake hub records each registration, and a test clock makes the
// time-based device id predictable. Some tests first connect with startHosting; others call
// registerHost directly, which probes the engines and publishes the lists even without a
// connection. Stopping an engine or changing its models takes effect at the next registration, so
// the tests alternate between changing the engines and registering.
QJsonObject engineEntry(const QString& id, const QStringList& models) {
  return QJsonObject{{"id", id},
                     {"kind", "engine"},
                     {"status", "running"},
                     {"models", QJsonArray::fromStringList(models)},
                     {"caps", QJsonObject{{"llm", true}, {"stt", false}, {"tts", false}}},
                     {"tools", true},
                     {"vision", false},
                     {"stream", false}};
}

}  // namespace

class AiHostRegistrationTest : public AiHostWorld {};

TEST_F(AiHostRegistrationTest, ThePayloadWithTwoEnginesAndTheStatusItPublishes) {
  // One model is loaded, so that loadedModels differs from the list of installed models.
  ollama.setLoaded({"llama3.2:latest"});
  ASSERT_TRUE(startHosting());
  const QJsonObject payload = aiHub->registrations().first();
  const QString id = payload.value("deviceId").toString();
  EXPECT_TRUE(id.startsWith("DESK-linux-")) << id.toStdString();
  bool ok = false;
  // The prefix "DESK-linux-" is 11 characters long. The rest is the time in microseconds, written
  // in base 36: the clock's milliseconds times 1000.
  EXPECT_EQ(id.mid(11).toLongLong(&ok, 36), clock.nowMsSinceEpoch() * 1000);
  // The whole object is compared, so an additional or missing key fails as well. An unknown "gpu"
  // is sent as an explicit null, not left out.
  const QJsonObject expected{
      {"deviceId", id},
      {"name", "desk-test"},
      {"os", "linux"},
      {"ramGB", 0},
      {"gpu", QJsonValue::Null},
      {"appVersion", "app"},
      {"caps", QJsonObject{{"llm", true}, {"stt", false}, {"tts", false}}},
      {"backends", QJsonArray{engineEntry("ollama", {"llama3.2:latest", "qwen2.5:7b"}),
                              engineEntry("lmstudio", {"qwen2.5-7b-instruct", "phi-3-mini"})}},
      {"loadedModels", QJsonArray{"llama3.2:latest"}}};
  EXPECT_EQ(payload, expected);

  const AiHostStatus s = host().status().value();
  EXPECT_TRUE(s.connected);
  EXPECT_EQ(s.backends, (QStringList{"ollama", "lmstudio"}));
  // The models of all engines in one list, in the order of the backends, while modelsByBackend
  // keeps them apart.
  EXPECT_EQ(s.models, (QStringList{"llama3.2:latest", "qwen2.5:7b", "qwen2.5-7b-instruct", "phi-3-mini"}));
  EXPECT_EQ(s.modelsByBackend.value("lmstudio"), (QStringList{"qwen2.5-7b-instruct", "phi-3-mini"}));
  EXPECT_EQ(s.loadedModels, (QStringList{"llama3.2:latest"}));
  EXPECT_FALSE(s.error.has_value());
  EXPECT_EQ(AiHostService::currentDeviceId(), id);

  // The id stays over a restart; removing it makes a new one.
  ASSERT_TRUE(runTask(host().stop()));
  restartApp();
  fitHost();
  // The id is made from the time. With the clock moved on, an id made anew would differ, so an
  // equal one must have been read from storage.
  clock.advance(Millis(1000));
  ASSERT_TRUE(runTask(host().registerHost()));
  EXPECT_EQ(AiHostService::currentDeviceId(), id);
  // With the stored key gone, the next registration has to make an id again, from a later time
  // than the first.
  Preferences::instance().remove(QString::fromLatin1(AiHostService::deviceIdKey));
  ASSERT_TRUE(runTask(host().registerHost()));
  EXPECT_NE(AiHostService::currentDeviceId(), id);
  EXPECT_TRUE(AiHostService::currentDeviceId().startsWith("DESK-linux-"));
}

// There is no startHosting here, so the hub has no connection to receive anything. The
// registration still succeeds, and the probed engines are published with connected false.
TEST_F(AiHostRegistrationTest, WithoutAConnectionNothingIsSentAndTheListsAreShown) {
  ASSERT_TRUE(runTask(host().registerHost()));
  EXPECT_TRUE(aiHub->registrations().isEmpty());
  const AiHostStatus s = host().status().value();
  EXPECT_FALSE(s.connected);
  EXPECT_EQ(s.backends, (QStringList{"ollama", "lmstudio"}));
}

TEST_F(AiHostRegistrationTest, EachGuidanceNoticeOnceUntilTheSituationChanges) {
  const auto titles = [&] {
    QStringList out;
    for (const PromptShown& p : *prompts) out << p.title;
    return out;
  };
  // An ASSERT that fails in here leaves only the lambda, and the test goes on with its next line.
  const auto registerOnce = [&] { ASSERT_TRUE(runTask(host().registerHost())); };
  ollama.stop();
  lmstudio.stop();
  registerOnce();
  // The second registration meets the same situation, so no second notice may appear.
  registerOnce();
  EXPECT_EQ(titles(), (QStringList{"Local AI: no engine found yet"}));
  ASSERT_TRUE(prompts->first().body.contains("https://ollama.com/download"));
  ASSERT_TRUE(prompts->first().body.startsWith("Halvix is sharing this computer, but no local AI is running here.\n\n"));
  ollama.restart();
  // The engine runs but has nothing installed, which is a different situation with its own notice.
  // LM Studio stays stopped for the rest of the test.
  ollama.setModels({});
  registerOnce();
  registerOnce();
  EXPECT_EQ(titles(), (QStringList{"Local AI: no engine found yet", "Local AI: no model installed"}));
  ollama.setModels({"llama3.2"});
  // A registration that finds a model shows nothing but ends the earlier situation. That is why
  // the "no engine" notice can appear a second time after the next stop.
  registerOnce();
  ollama.stop();
  registerOnce();
  EXPECT_EQ(titles(), (QStringList{"Local AI: no engine found yet", "Local AI: no model installed",
                                   "Local AI: no engine found yet"}));
  // A signed-in agent alone needs no notice.
  prompts->clear();
  // Both engines are still stopped at this point, so the agent found here is the one thing that
  // can hold the notice back.
  host().extensions().discoverCliAgents = []() -> QCoro::Task<QList<QJsonObject>> {
    co_return QList<QJsonObject>{QJsonObject{{"id", "claude-cli"}, {"kind", "cli"}, {"status", "loggedin"},
                                             {"models", QJsonArray{"claude"}}, {"caps", QJsonObject{{"llm", true}}}}};
  };
  registerOnce();
  EXPECT_TRUE(prompts->isEmpty());
  EXPECT_EQ(host().status().value().cliStatus.value("claude-cli"), "loggedin");
}

TEST_F(AiHostRegistrationTest, OverlappingRegistrationsCoalesceIntoOneMoreRun) {
  ASSERT_TRUE(startHosting());
  // Starting to host has already sent registrations, so the test counts from here.
  const int before = aiHub->registrations().size();
  // A probe held open keeps the first run going.
  EngineReply never;
  never.never = true;
  ollama.on("/api/tags", never);
  int done = 0;
  const auto call = [&]() -> QCoro::Task<> {
    co_await host().registerHost();
    ++done;
  };
  fireAndForget(call(), "test");
  // Waits until the probe has reached the engine, so the first run is truly under way when the
  // other two calls come in.
  ASSERT_TRUE(ollama.waitForRequests("/api/tags", 1));
  ollama.setModels({"llama3.2:latest", "new-model"});
  ollama.clearRoute("/api/tags");  // later probes answer at once, with the new model
  fireAndForget(call(), "test");
  fireAndForget(call(), "test");
  // The held request gets no answer, so the test clock is driven on in steps of 50 ms until all
  // three calls have returned.
  ASSERT_TRUE(driveUntil(clock, [&] { return done == 3; }, kDriveLimitMs, Millis(50)));
  // Some more time, in which a surplus run would still show up in the count.
  advance(Millis(5000));
  const QList<QJsonObject> sent = aiHub->registrations();
  // Three calls, two registrations: the run that was held, and one more shared by both calls that
  // came during it.
  ASSERT_EQ(sent.size(), before + 2);
  // The run after the calls saw the new model, and it was the last one sent.
  EXPECT_TRUE(sent.last().value("backends").toArray().at(0).toObject().value("models").toArray().contains("new-model"));
  EXPECT_TRUE(host().status().value().models.contains("new-model"));
}
