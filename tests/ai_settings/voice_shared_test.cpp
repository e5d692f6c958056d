// The voice section, the AIs shared with the user and the Hugging Face
// token of the AI Settings page: host choice for a bridged provider, only
// the latest voice options applied, refusals of a vanished host and of a
// language code that is no tag, the switch to a shared AI, and the token
// that goes only to the secure store and never into reports or the log.

#include "ai_settings_world.h"

#include "core/local_ai/on_device_ai_gate.h"
#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "l10n/app_localizations.h"

#include <QFile>

namespace {

// Checks three sections through the page state: the requests they send, the texts they show and
// where the token ends up. Each test scripts its answers, opens the state, changes a choice and
// compares what was sent. Several results live outside the state, in the routing cache, the
// token's default in memory, the log handler and a preference, so the order of steps and the
// clean-up matter. Failures are scripted last, after the good path has been checked.
class AiVoiceSharedTest : public AiSettingsWorld {
protected:
  // The order of the hosts matters: pc-1 has no voice engine, hub-1 is the first capable one but
  // offline, and pc-2 is capable and has no name. A bridged provider therefore has to pass over
  // pc-1.
  void SetUp() override {
    AiSettingsWorld::SetUp();
    setHosts(QJsonArray{host("pc-1", "Desk", "linux", QJsonArray{engine("ollama", "running", {"phi3"})}),
                        offline(host("hub-1", "Hall", "hub", QJsonArray{engine("whisper", "installed", {}),
                                                                          engine("edge-tts", "installed", {})})),
                        host("pc-2", "", "windows", QJsonArray{engine("whisper", "installed", {}),
                                                               engine("edge-tts", "installed", {})})});
    // The answer carries the name of the host asked about, so host=pc-2 gives "pc-2-voice" and a
    // test can tell whose answer was applied. For hub-1 it is held for 2000 ms, which makes the
    // earlier request finish last.
    backend.on("GET", "/AiProvider/voices", [](const RecordedRequest& r) {
      const QString h = r.query.queryItemValue("host");
      const FakeReply reply = ok(QJsonObject{{"voices", QJsonArray{h + "-voice"}}});
      return h == u"hub-1" ? reply.after(Millis(2000)) : reply;
    });
    backend.on("GET", "/AiProvider/sttLanguages", ok(QJsonObject{{"languages", QJsonArray{"en", "fa"}}}));
    backend.on("PUT", "/AiProvider/voice", ok());
    backend.on("POST", "/AiProvider/sttLanguage/install", ok());
    backend.on("PUT", "/AiProvider/hf-token", ok());
  }
  // Works on its own copy, since the object is passed by value, and returns it so the call can
  // wrap host() in the list.
  static QJsonObject offline(QJsonObject h) {
    h.insert("online", false);
    return h;
  }
};

TEST_F(AiVoiceSharedTest, ABridgeTakesTheFirstCapableHostAndOnlyTheLatestVoices) {
  open();
  EXPECT_EQ(state->sttProvider(), "managed");
  EXPECT_EQ(state->language(), "auto");
  // Two of the three hosts count; pc-1 runs ollama only.
  ASSERT_EQ(state->sttHosts().size(), 2);
  state->setSttProvider("hub");
  EXPECT_EQ(state->sttHostId(), "hub-1") << "the first capable host, offline included";
  EXPECT_EQ(AiProviderScreenState::hostLabel(state->sttHosts().first(), AppLocalizations::of(nullptr)),
            "Hall · hub · offline");
  // Choosing the provider starts the fetch of the languages without a further call, so the test
  // just waits for them.
  ASSERT_TRUE(settle([&] { return state->sttLanguages() == QStringList({"en", "fa"}); }));
  state->setLanguage("fa");
  // The backend's order is en, fa. The chosen language moves up behind "auto" and is not listed a
  // second time.
  EXPECT_EQ(state->languageItems(), (QStringList{"auto", "fa", "en"}));

  // The first host's voices are slow; the second host is chosen before they come.
  state->setTtsProvider("local");
  EXPECT_EQ(state->ttsHostId(), "hub-1");
  // The request for hub-1 has to be out before the host changes; otherwise no late answer would
  // exist to be dropped.
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/voices"));
  state->selectTtsHost("pc-2");
  ASSERT_TRUE(settle([&] { return state->voices() == QStringList({"pc-2-voice"}); }));
  // Just past the 2000 ms, so the answer for hub-1 arrives now, after the one for pc-2 has been
  // applied.
  clock.advance(Millis(2100));
  QTest::qWait(100);
  EXPECT_EQ(state->voices(), QStringList({"pc-2-voice"})) << "a late answer for the earlier host is dropped";

  // This voice is not in the host's list. It must stay on offer, ahead of the listed ones, so that
  // opening the page does not lose a saved choice.
  state->setVoice("kept-voice");
  EXPECT_EQ(state->voiceItems(), (QStringList{"kept-voice", "pc-2-voice"}));
  run(state->saveVoice());
  const QList<RecordedRequest> saved = sent("PUT", "/AiProvider/voice");
  ASSERT_EQ(saved.size(), 1);
  // Compares the whole body, so an extra field fails the test as much as a missing one.
  EXPECT_EQ(saved[0].json(), (QJsonObject{{"sttProvider", "hub"}, {"sttHostDeviceId", "hub-1"}, {"ttsProvider", "local"},
                                          {"ttsHostDeviceId", "pc-2"}, {"voice", "kept-voice"}, {"language", "fa"}}));
  EXPECT_EQ(snacks.last(), "Voice settings saved.");
}

TEST_F(AiVoiceSharedTest, AVanishedHostIsRefusedAndAManagedSideSendsNoHost) {
  // The saved host "gone" is in no list, and the empty provider and language stand for unset
  // values.
  answer("/AiProvider/voice", QJsonObject{{"sttProvider", "local"}, {"sttHostDeviceId", "gone"}, {"ttsProvider", ""},
                                          {"ttsHostDeviceId", "pc-2"}, {"language", ""}});
  open();
  EXPECT_EQ(state->ttsProvider(), "managed");
  // Loading keeps the vanished host as it is; the refusal comes with the save, so the user is
  // asked to pick and no other computer is chosen silently.
  EXPECT_EQ(state->sttHostId(), "gone");
  run(state->saveVoice());
  EXPECT_EQ(snacks.last(), "Pick a computer/hub for speech-to-text.");
  EXPECT_EQ(count("PUT", "/AiProvider/voice"), 0);

  // With speech-to-text managed, the vanished host no longer matters, and the same save goes
  // through without either host field.
  state->setSttProvider("managed");
  run(state->saveVoice());
  const QList<RecordedRequest> saved = sent("PUT", "/AiProvider/voice");
  ASSERT_EQ(saved.size(), 1);
  EXPECT_FALSE(saved[0].json().contains("sttHostDeviceId"));
  EXPECT_FALSE(saved[0].json().contains("ttsHostDeviceId")) << "a managed side keeps its host unsent";

  backend.on("PUT", "/AiProvider/voice", failure(500));
  run(state->saveVoice());
  EXPECT_EQ(snacks.last(), "Could not save voice settings.");
  // The flag has to fall after a failure too, or the section would stay busy.
  EXPECT_FALSE(state->savingVoice());
}

TEST_F(AiVoiceSharedTest, LanguageDownloadSendsAHostAndATagOnly) {
  open();
  state->setSttProvider("local");
  // Nothing typed, a path, a leading dash, a separator with a second word and a single letter:
  // none of them is a language tag.
  for (const char* bad : {"", "../../etc", "-rf", "fa;ls", "f"}) {
    state->setLangText(QString::fromLatin1(bad));
    EXPECT_FALSE(state->canDownloadLanguage()) << bad;
    // Called although the check said no, so the method has to refuse by itself and not rely on a
    // disabled button.
    run(state->downloadVoiceLanguage());
  }
  EXPECT_EQ(count("POST", "/AiProvider/sttLanguage/install"), 0);
  EXPECT_EQ(snacks.last(), "Type a language code (e.g. fa, de).");

  // The spaces are trimmed and the capitals kept, so "pt-BR" goes out as typed. The host is the
  // one chosen with the provider, hub-1.
  state->setLangText(" pt-BR ");
  EXPECT_TRUE(state->canDownloadLanguage());
  run(state->downloadVoiceLanguage());
  const QList<RecordedRequest> sentNow = sent("POST", "/AiProvider/sttLanguage/install");
  ASSERT_EQ(sentNow.size(), 1);
  EXPECT_EQ(keysInOrder(sentNow[0]), (QStringList{"host", "language"}));
  EXPECT_EQ(sentNow[0].json(), (QJsonObject{{"host", "hub-1"}, {"language", "pt-BR"}}));
  EXPECT_TRUE(state->langText().isEmpty());
  EXPECT_TRUE(snacks.last().contains("pt-BR"));

  backend.on("POST", "/AiProvider/sttLanguage/install", failure(500));
  state->setLangText("de");
  run(state->downloadVoiceLanguage());
  EXPECT_EQ(snacks.last(), "Could not start the download.");
  // A failed start must leave the section ready for another try.
  EXPECT_FALSE(state->downloadingLang());
}

TEST_F(AiVoiceSharedTest, UsingASharedAiSwitchesAndReloads) {
  answer("/AiProvider/shared",
         QJsonObject{{"value", QJsonArray{QJsonObject{{"id", "s1"}, {"ownerName", "Ann"}, {"providerName", "OpenAI"}, {"kind", "byo"}},
                                          QJsonObject{{"id", "s2"}, {"ownerName", "Bo"}, {"providerName", "Ollama"},
                                                      {"kind", "host"}, {"online", false}}}}});
  open();
  ASSERT_EQ(state->sharedWithMe().size(), 2);
  EXPECT_TRUE(AiProviderScreenState::sharedChoosable(state->sharedWithMe()[0]));
  EXPECT_FALSE(AiProviderScreenState::sharedChoosable(state->sharedWithMe()[1])) << "an offline host";
  // The call is made directly, past the row that can't be chosen, and still must send nothing.
  run(state->useShared(state->sharedWithMe()[1]));
  EXPECT_EQ(count("PUT", "/AiProvider/config"), 0);

  // The routing's cached configuration, read before the switch.
  (void)runTask(AiChatRouting::config());
  // Counted after a first read has filled the cache; the second read adding no request shows that
  // later changes in the count mean something.
  const int configReads = count("GET", "/AiProvider/config");
  (void)runTask(AiChatRouting::config());
  ASSERT_EQ(count("GET", "/AiProvider/config"), configReads) << "the routing keeps its configuration";

  // Set before the switch, because useShared reads the configuration again once its PUT has
  // succeeded.
  answer("/AiProvider/config", QJsonObject{{"provider", "shared"}, {"sharedProviderId", "s1"}});
  run(state->useShared(state->sharedWithMe()[0]));
  const QList<RecordedRequest> put = sent("PUT", "/AiProvider/config");
  ASSERT_EQ(put.size(), 1);
  EXPECT_EQ(keysInOrder(put[0]), (QStringList{"provider", "useDeviceControl", "sharedProviderId"}));
  EXPECT_EQ(put[0].json(), (QJsonObject{{"provider", "shared"}, {"useDeviceControl", true}, {"sharedProviderId", "s1"}}));
  EXPECT_EQ(snacks.last(), "Now using Ann's AI.");
  EXPECT_EQ(state->selSharedId(), "s1") << "the full load marks the row in use";
  EXPECT_FALSE(state->saving());
  // The reload has added its own read, so a new starting point is taken. One more read by the
  // routing then means its cache was empty.
  const int afterLoad = count("GET", "/AiProvider/config");
  EXPECT_GT(afterLoad, configReads);
  (void)runTask(AiChatRouting::config());
  EXPECT_EQ(count("GET", "/AiProvider/config"), afterLoad + 1) << "the routing cache was emptied";

  backend.on("PUT", "/AiProvider/config", failure(500));
  // The entry is taken from the reloaded list; the failed switch must show its own text and end
  // the saving state.
  run(state->useShared(state->sharedWithMe()[0]));
  EXPECT_EQ(snacks.last(), "Could not switch.");
  EXPECT_FALSE(state->saving());
}

TEST_F(AiVoiceSharedTest, TheTokenGoesToTheSecureStoreOnly) {
  answer("/AiProvider/hf-token", QJsonObject{{"hasUserToken", false}, {"source", "default"}});
  open();
  EXPECT_FALSE(state->canUseDefaultHf()) << "no token of the user's own";
  // Spaces alone count as no token, both for the button's check and for the save itself.
  state->setHfText("   ");
  EXPECT_FALSE(state->canSaveHf());
  run(state->saveHf(false));
  EXPECT_EQ(count("PUT", "/AiProvider/hf-token"), 0) << "an empty field saves nothing";

  state->setHfText(" hf_user_secret ");
  EXPECT_TRUE(state->canSaveHf());
  // Changed before the save, since the state reads the token's status again afterwards, and the
  // checks below expect the new source.
  answer("/AiProvider/hf-token", QJsonObject{{"hasUserToken", true}, {"userTokenMasked", "hf_…cret"}, {"source", "user"}});
  run(state->saveHf(false));
  // The token goes out trimmed, and the same trimmed text is what the secure store holds.
  EXPECT_EQ(sent("PUT", "/AiProvider/hf-token").last().json(), (QJsonObject{{"token", "hf_user_secret"}}));
  EXPECT_EQ(store->contents().value(QString::fromLatin1(localai::HfTokenStorage::storageKey)), "hf_user_secret");
  EXPECT_EQ(snacks.last(), "Hugging Face token saved.");
  EXPECT_TRUE(state->hfText().isEmpty());
  ASSERT_TRUE(state->hfInfo());
  EXPECT_EQ(state->hfInfo()->source, "user");
  EXPECT_TRUE(state->canUseDefaultHf());

  // With true, the user's own token is given up: the backend gets an empty one, and the local copy
  // is removed from the secure store.
  run(state->saveHf(true));
  EXPECT_EQ(sent("PUT", "/AiProvider/hf-token").last().json(), (QJsonObject{{"token", ""}}));
  EXPECT_FALSE(store->contents().contains(QString::fromLatin1(localai::HfTokenStorage::storageKey)));
  EXPECT_EQ(snacks.last(), "Using the Halvix default token.");

  // A secure store that refuses fails the step, with nothing kept in plain text.
  store->failOn(FakeSecureStore::Op::write);
  state->setHfText("hf_second_secret");
  run(state->saveHf(false));
  EXPECT_EQ(snacks.last(), "Could not save Hugging Face token.");
  EXPECT_EQ(state->hfText(), "hf_second_secret") << "the typed token stays for another try";
  EXPECT_FALSE(state->hfSaving());
  QFile prefs(prefsPath());
  // The preferences file may not exist if nothing was written, and then there is nothing to
  // search.
  if (prefs.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(prefs.readAll().contains("hf_second_secret"));
  }
  // Both typed tokens contain "secret", so one search covers them in each report.
  for (const CrashEvent& e : crashes->events)
    EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains("secret"));
}

// Messages of the process's log while it lives.
QStringList* logged = nullptr;
// qInstallMessageHandler takes a plain function pointer, which can't carry a test's local list, so
// the lines go through the pointer above. While it is null, messages are dropped.
void keepLogLine(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (logged) logged->append(text);
}

TEST_F(AiVoiceSharedTest, TheDefaultTokenStaysInMemory) {
  QStringList lines;
  // Set before the handler is installed, so that no message of the load is missed.
  logged = &lines;
  const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
  answer("/AiProvider/default-hf-token", QJsonObject{{"token", "hf_DEFAULT_SHARED"}});
  open();
  ASSERT_TRUE(state->hfInfo());
  EXPECT_TRUE(state->hfInfo()->token.isEmpty()) << "the page keeps no token";
  // The store holds no token of the user's, so this read has to come back with the default fetched
  // during the load.
  const std::optional<QString> fallback = runTask(localai::HfTokenStorage().read()).value_or(std::nullopt);
  EXPECT_EQ(fallback, "hf_DEFAULT_SHARED");
  EXPECT_TRUE(store->contents().isEmpty() || !store->contents().values().contains("hf_DEFAULT_SHARED"));
  // A report after the load carries the breadcrumbs gathered so far.
  AppErrors::report(QStringLiteral("after load"), QStringLiteral("test.after_load"));
  // The handler is put back and the pointer cleared before the list goes out of scope; a message
  // after that would otherwise be appended to a dead object.
  qInstallMessageHandler(previous);
  logged = nullptr;
  ASSERT_FALSE(crashes->events.isEmpty());
  for (const CrashEvent& e : crashes->events) {
    EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains("hf_DEFAULT"));
    for (const CrashBreadcrumb& b : e.breadcrumbs)
      EXPECT_FALSE(b.message.contains("hf_DEFAULT") || QJsonDocument::fromVariant(b.data).toJson().contains("hf_DEFAULT"));
  }
  for (const QString& line : lines) EXPECT_FALSE(line.contains("hf_DEFAULT")) << line.toStdString();
  // The default is held through a static member and outlives this test, so it is reset for the
  // tests that follow.
  localai::HfTokenStorage::setRemoteDefault(QString());
}

TEST_F(AiVoiceSharedTest, TheOnDeviceSwitchWritesAtOnce) {
  open();
  // The switch has to show both in the gate, which other code asks, and in the stored preference,
  // with no separate save.
  run(state->setOnDeviceAi(true));
  EXPECT_TRUE(OnDeviceAiGate::isOn());
  EXPECT_EQ(Preferences::instance().getBool("on_device_ai_enabled"), true);
  // Besides checking the way back, this leaves the gate off for the tests that follow.
  run(state->setOnDeviceAi(false));
  EXPECT_FALSE(OnDeviceAiGate::isOn());
}

}  // namespace
