// The AI Settings page's first load and its save: the six calls and a
// failing one, the local engine repaired, what each save sends (and leaves
// out), the reload after a saved choice, the page closing mid-answer and the
// key kept out of every report.

#include "ai_settings_world.h"

#include "core/observability/crash_reporter.h"
#include "core/observability/redact_sensitive.h"
#include "core/services/ai_platform/ai_chat_routing.h"

namespace {

// Drives the page state with no widgets: each test scripts backend answers, opens or saves, then
// reads the state, the snack texts and the recorded requests. An answer has to be in place before
// the open(), load or save that reads it, because the state picks it up during that call. run() is
// used where the call may finish, and fireAndForget() where its answer is being held back. Checks
// that something did not happen first wait in real time, so that a late effect has a chance to
// show.
class AiSettingsLoadTest : public AiSettingsWorld {};

TEST_F(AiSettingsLoadTest, TheFirstPhaseIsSixCallsAndAnyFailureLeavesTheErrorText) {
  open();
  for (const char* path : {"/AiProvider/catalog", "/AiProvider/config", "/AiProvider/hf-token", "/AiProvider/hosts",
                           "/AiProvider/shared", "/AiProvider/voice"})
    EXPECT_EQ(count("GET", path), 1) << path;
  EXPECT_FALSE(state->loadError());
  ASSERT_TRUE(state->selected());
  EXPECT_EQ(state->selected()->id, "openai");
  EXPECT_EQ(state->baseUrlText(), "https://api.openai.com/v1");
  EXPECT_EQ(state->modelText(), "gpt-4o");
  EXPECT_TRUE(state->apiKeyText().isEmpty());  // never filled from the server
  // The built-in cloud providers the server lacks are appended.
  EXPECT_EQ(state->catalog().size(), 3);
  EXPECT_EQ(state->catalog().last().id, "grok");
  // The later calls arrive by themselves.
  EXPECT_TRUE(settle([&] { return state->credits().has_value(); }));
  close();

  // One of four answers fails per pass while the others stay good, so the error text can be put
  // down to that path. The token and host calls of the first phase are not part of this loop.
  for (const char* path : {"/AiProvider/catalog", "/AiProvider/config", "/AiProvider/shared", "/AiProvider/voice"}) {
    SCOPED_TRACE(path);
    backend.on("GET", QString::fromLatin1(path), failure());
    // Requests of earlier opens would otherwise be counted in the check for exactly one call
    // below.
    backend.clearLog();
    open();
    EXPECT_EQ(state->loadError(), "Could not load AI settings.");
    // A retry would come after the error text is set, so counting at once could miss it.
    QTest::qWait(200);
    EXPECT_EQ(count("GET", path), 1);  // no retry
    close();
    // Puts the good answers back; the failure scripted above would otherwise still stand in the
    // next pass and blur which call failed.
    defaults();
  }
}

TEST_F(AiSettingsLoadTest, AnEmptyCatalogueAndAnUnknownProviderStillShowTheMergedEntries) {
  answer("/AiProvider/catalog", QJsonObject{{"value", QJsonArray{}}});
  // The provider is a number and the model an array where text is expected, so this also covers
  // values of the wrong type. The load must still succeed.
  answer("/AiProvider/config", QJsonObject{{"provider", 7}, {"model", QJsonArray{}}});
  open();
  EXPECT_FALSE(state->loadError());
  // The server lists nothing, so the single entry is the one the client appends, and the selection
  // falls to it.
  ASSERT_EQ(state->catalog().size(), 1);
  EXPECT_EQ(state->selected()->id, "grok");
  EXPECT_EQ(AiProviderScreenState::managedEntry().displayName, "Halvix AI");
}

TEST_F(AiSettingsLoadTest, ASavedLocalEngineThatVanishedFallsToTheFirstEngineAndModel) {
  // Neither vllm nor gone:7b is offered by the hosts below, and no host is saved. The state goes
  // to pc-1, then to lmstudio as its first engine, then to qwen as that engine's first model.
  answer("/AiProvider/config", QJsonObject{{"provider", "local"}, {"backend", "vllm"}, {"model", "gone:7b"}});
  setHosts(QJsonArray{host("pc-1", "Desk", "linux", QJsonArray{engine("lmstudio", "running", {"qwen", "mistral"}),
                                                              engine("ollama", "running", {"phi3"})}),
                      host("pc-2", "Lap", "linux", QJsonArray{})});
  open();
  EXPECT_EQ(state->selHostId(), "pc-1");  // no saved host: the first
  EXPECT_EQ(state->selBackend(), "lmstudio");
  EXPECT_EQ(state->selModel(), "qwen");
}

TEST_F(AiSettingsLoadTest, SavesSendOnlyWhatTheChoiceNeedsInOrder) {
  open();
  // Own key stored, field empty: no apiKey.
  run(state->save());
  ASSERT_EQ(sent("PUT", "/AiProvider/config").size(), 1);
  // QJsonObject sorts its keys, so the order in which the fields were written can't be read from
  // json(); hence the separate helper.
  EXPECT_EQ(keysInOrder(sent("PUT", "/AiProvider/config").last()),
            QStringList({"provider", "baseUrl", "model", "useDeviceControl"}));
  EXPECT_EQ(snacks.last(), "AI provider saved.");
  // The save is followed by a reload, so both flags have to fall before the state is used again.
  ASSERT_TRUE(settle([&] { return !state->loading() && !state->saving(); }));
  EXPECT_EQ(count("GET", "/AiProvider/config"), 2);  // reloaded

  // A typed key goes out, and the field is empty after the save.
  state->setApiKeyText(QStringLiteral("  sk-typed  "));
  // The typed text has two spaces on either side, and the body must carry it trimmed.
  run(state->save());
  ASSERT_TRUE(settle([&] { return !state->loading(); }));
  const QList<RecordedRequest> puts = sent("PUT", "/AiProvider/config");
  ASSERT_EQ(puts.size(), 2);
  EXPECT_EQ(puts.last().json().value("apiKey").toString(), "sk-typed");
  EXPECT_TRUE(state->apiKeyText().isEmpty());

  // Local: host, engine and keep-loaded, after the model.
  AiProviderInfo local;
  // Built by hand rather than taken from the catalogue. With requiresApiKey false, the save is not
  // held up by a key, and the body below has neither apiKey nor baseUrl.
  local.id = QStringLiteral("local");
  local.displayName = QStringLiteral("My computer");
  local.requiresApiKey = false;
  state->onSelect(local);
  state->selectEngine(QStringLiteral("pc-1"), QStringLiteral("ollama"));
  state->setKeepLoaded(true);
  run(state->save());
  ASSERT_EQ(sent("PUT", "/AiProvider/config").size(), 3);
  // Copied out, because the list that sent() returns is gone at the end of this statement.
  const std::optional<RecordedRequest> localPut = sent("PUT", "/AiProvider/config").last();
  EXPECT_EQ(keysInOrder(*localPut),
            QStringList({"provider", "model", "useDeviceControl", "hostDeviceId", "backend", "keepModelLoaded"}));
  // The test sets no model after choosing the engine, so this name was filled in by the state.
  EXPECT_EQ(localPut->json().value("model").toString(), "llama3.2:latest");
  // The flag travels twice: as keepModelLoaded in the configuration and as a request of its own to
  // the chosen host.
  EXPECT_TRUE(backend.waitForRequest("/AiProvider/hosts/pc-1/keep-loaded"));
}

TEST_F(AiSettingsLoadTest, SaveRefusalsAndTheirChecks) {
  // With no stored key and nothing typed, the save has to stop before a request is made.
  answer("/AiProvider/config", QJsonObject{{"provider", "openai"}, {"hasApiKey", false}});
  open();
  run(state->save());
  EXPECT_EQ(snacks.last(), "OpenAI needs an API key.");
  AiProviderInfo local;
  local.id = QStringLiteral("local");
  local.displayName = QStringLiteral("My computer");
  local.requiresApiKey = false;
  setHosts(QJsonArray{});
  // setHosts changes what the backend answers; the state still holds the old computers until it
  // fetches them again.
  run(state->reloadHosts());
  state->onSelect(local);
  run(state->save());
  EXPECT_EQ(snacks.last(), "Pick a computer below (open Halvix on your computer and enable Local AI).");
  // Counted once for both refusals: neither the missing key nor the missing computer let a PUT
  // through.
  EXPECT_EQ(count("PUT", "/AiProvider/config"), 0);

  // A refused save keeps the form, reloads nothing and shows the error.
  state->onSelect(state->catalog().at(1));
  // A typed key satisfies the check that refused the first save, so this attempt gets as far as
  // the backend.
  state->setApiKeyText(QStringLiteral("sk-1"));
  backend.on("PUT", "/AiProvider/config", failure());
  run(state->save());
  EXPECT_EQ(snacks.last(), "Could not save AI provider.");
  EXPECT_EQ(state->apiKeyText(), "sk-1");
  EXPECT_FALSE(state->saving());
  // The one read is from open(); a reload after the failure would make it two and could overwrite
  // the form.
  EXPECT_EQ(count("GET", "/AiProvider/config"), 1);
}

TEST_F(AiSettingsLoadTest, AFailingKeepLoadedAfterAGoodSaveStillReloadsAndEmptiesTheRoutingCache) {
  answer("/AiProvider/config", QJsonObject{{"provider", "local"}, {"hostDeviceId", "pc-1"}, {"backend", "ollama"},
                                           {"model", "phi3"}});
  answer("/AiProvider/catalog", QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "local"}, {"displayName", "Mine"},
                                                                             {"requiresApiKey", false}}}}});
  backend.on("POST", "/AiProvider/hosts/pc-1/keep-loaded", failure());
  open();
  // Fills the cache by hand, so that finding it empty after the save shows the save cleared it.
  AiChatRoutingState::instance().config = AiProviderConfig{};
  run(state->save());
  EXPECT_EQ(snacks.last(), "AI provider saved.");
  EXPECT_FALSE(AiChatRoutingState::instance().config.has_value());
  // The second read is the reload. The failed keep-loaded call neither prevents it nor replaces
  // the success text checked above.
  ASSERT_TRUE(settle([&] { return count("GET", "/AiProvider/config") == 2 && !state->loading(); }));
  EXPECT_EQ(state->selModel(), "phi3");
}

TEST_F(AiSettingsLoadTest, AnAnswerAfterThePageClosedChangesAndShowsNothing) {
  open();
  // The answer is held until the test clock has moved 3000 ms, which leaves time to close the page
  // in between.
  backend.on("PUT", "/AiProvider/config", ok().after(Millis(3000)));
  state->setApiKeyText(QStringLiteral("sk-late"));
  // Waiting for the end with run() would block here, since the answer can't come before the clock
  // is moved further down.
  fireAndForget(state->save(), QStringLiteral("test.save"));
  // The 2 is needed because the GET from open() went to the same path; the second request is the
  // PUT.
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/config", Millis(5000), 2));
  // The request is in and its answer held back: the page goes.
  close();
  clock.advance(Millis(3000));
  // Lets the event loop deliver the released answer; without this wait the checks for no snack and
  // no reload would prove nothing.
  QTest::qWait(300);
  EXPECT_FALSE(snacks.contains("AI provider saved."));
  EXPECT_EQ(count("GET", "/AiProvider/config"), 1);

  // A second load overtaking the first: only the latest applies.
  open();
  answer("/AiProvider/config", QJsonObject{{"provider", "openai"}, {"model", "old"}});
  backend.enqueue("GET", "/AiProvider/config", ok(QJsonObject{{"provider", "openai"}, {"model", "old"}}).after(Millis(2000)));
  fireAndForget(state->load(), QStringLiteral("test.slow"));
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/config", Millis(5000), 3));
  answer("/AiProvider/config", QJsonObject{{"provider", "openai"}, {"model", "new"}});
  run(state->load());
  EXPECT_EQ(state->modelText(), "new");
  // Releases the answer held for 2000 ms, so it arrives after the newer one and would bring back
  // "old" if it were applied.
  clock.advance(Millis(2000));
  QTest::qWait(300);
  EXPECT_EQ(state->modelText(), "new");
}

TEST_F(AiSettingsLoadTest, ATypedKeyStaysOutOfReportsBreadcrumbsAndTheLog) {
  open();
  const QString key = QStringLiteral("sk-secret-7f3a9c");
  state->setApiKeyText(key);
  // The refusal repeats the key in its message, so a report that copied the server's text would be
  // caught as well.
  backend.on("PUT", "/AiProvider/config",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "bad key " + key}}, 400));
  run(state->save());
  EXPECT_EQ(snacks.last(), "Could not save AI provider.");
  QStringList seen;
  for (const CrashEvent& e : crashes->events) seen << QString::fromUtf8(QJsonDocument(e.toJson()).toJson());
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs()) seen << b.message << variantText(b.data);
  // Without at least one report, the search for the key would pass on nothing.
  EXPECT_FALSE(crashes->events.isEmpty());
  EXPECT_FALSE(seen.join('\n').contains(key));
  // The body as any log line would print it.
  const RecordedRequest put = sent("PUT", "/AiProvider/config").last();
  // Confirms that the raw body does hold the key, so its absence from the redacted line is the
  // work of redactSensitive.
  EXPECT_TRUE(put.body.contains(key.toUtf8()));
  const QString line = redactSensitive(QString::fromUtf8(put.body));
  EXPECT_FALSE(line.contains(key));
  EXPECT_TRUE(line.contains(QStringLiteral("\"apiKey\":«redacted»"))) << line.toStdString();
  // The same names in different casing, with and without an underscore, must all count as
  // sensitive.
  for (const char* name : {"apiKey", "ApiKey", "deviceToken", "DeviceToken", "api_key", "APIKEY"})
    EXPECT_TRUE(isSensitiveKey(QString::fromLatin1(name))) << name;
}

}  // namespace
