// The user's computers on the AI Settings page: engine set-up with its
// fallback install and the wait for the engine, one request per engine at a
// time, the 12 s refresh, models pulled by name, and the job cards and
// sign-in notices the AI chat hub brings.

#include "ai_settings_world.h"

#include "l10n/app_localizations.h"

namespace {

class AiSettingsHostsTest : public AiSettingsWorld {
protected:
  // This counts pull requests to pc-1 alone, whatever model they name.
  int pulls() const { return count("POST", "/AiProvider/hosts/pc-1/models/pull"); }
  // The hosts list after `polls` further listings reports the engine `status`.
  void hostsTurn(int after, const char* before, const char* then) {
    // The counter is shared because the handler is stored in the backend and runs long after this
    // function has returned.
    auto seen = std::make_shared<int>(0);
    // The status texts are captured as plain pointers, so callers must pass strings that live as
    // long as the handler, such as literals.
    backend.on("GET", "/AiProvider/hosts", [=](const RecordedRequest&) {
      ++*seen;
      // The count is raised before it is compared. With `after` at 3, listings one and two report
      // `before`, and the third and later ones report `then`.
      const char* status = *seen >= after ? then : before;
      return ok(QJsonObject{{"value", QJsonArray{host("pc-1", "Desk", "linux",
                                                      QJsonArray{engine("ollama", status, {})})}}});
    });
  }
  // One 2 s wait of the engine check, with its host listing answered.
  void poll() {
    // The count is taken before the clock moves, so a listing made at once is still noticed.
    const int before = count("GET", "/AiProvider/hosts");
    // The result of the wait is ignored, since some tests poll after the engine check has ended
    // and no listing is due. Such a poll simply runs out its 2000 ms.
    clock.advance(AiProviderScreenState::engineReadyInterval);
    (void)settle([&] { return count("GET", "/AiProvider/hosts") > before; }, 2000);
    // The listing is counted when it is requested, so the page gets a little real time to take in
    // the answer before the clock moves again.
    QTest::qWait(20);
  }
  // Both ends must be up, the hub with a handshake and the page with its connection, before a test
  // sends events.
  bool hubUp() { return settle([&] { return chatHub->handshakes() >= 1 && state->progress().isConnected(); }); }
};

TEST_F(AiSettingsHostsTest, AFallbackInstallWaitsForTheEngineThenPullsOnce) {
  open();
  // The combined request fails, which sends the page to the plain install. From there the page
  // itself has to wait for the engine and ask for the model.
  backend.on("POST", "/AiProvider/hosts/pc-1/install-and-run", failure());
  // This is set after the page has opened, so the listings made while opening do not use up the
  // count.
  hostsTurn(3, "installing", "running");
  run(state->installAndRun(QStringLiteral("ollama"), QStringLiteral("llama3.2")));
  EXPECT_EQ(count("POST", "/AiProvider/hosts/pc-1/install"), 1);
  // The model is selected at once, before it has been downloaded.
  EXPECT_EQ(state->selModel(), "llama3.2");
  EXPECT_EQ(state->watchJob(), "ollama");
  poll();
  poll();
  // Two listings have reported "installing", so a pull now would reach an engine that is not
  // running.
  EXPECT_EQ(pulls(), 0);
  poll();
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/hosts/pc-1/models/pull"));
  EXPECT_EQ(backend.requestsTo("/AiProvider/hosts/pc-1/models/pull").last().json().value("model").toString(), "llama3.2");
  // The engine keeps reporting "running" in these polls, and the pull must still not be repeated.
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_EQ(pulls(), 1);
  EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(AiSettingsHostsTest, TheEngineWaitStopsOnAnErrorJobAndEndsSilentlyAfterThirtyTries) {
  open();
  // The error below arrives as a hub event, so the connection has to stand first.
  ASSERT_TRUE(hubUp());
  backend.on("POST", "/AiProvider/hosts/pc-1/install-and-run", failure());
  // With a turn at the 1000th listing the engine stays "installing" for the whole test.
  hostsTurn(1000, "installing", "running");
  run(state->installAndRun(QStringLiteral("ollama"), QStringLiteral("llama3.2")));
  poll();
  send("HostJobProgress", QJsonObject{{"backend", "ollama"}, {"stage", "error"}, {"detail", "no disk"}});
  // The page must have taken in the error before the next poll, or that poll would carry on as if
  // nothing had happened.
  ASSERT_TRUE(settle([&] { return state->jobCard("ollama", AppLocalizations::of(nullptr)).has_value(); }));
  poll();  // sees the error and stops
  // Three polls cover 6 s, which can hold at most one tick of the 12 s refresh. A wait still
  // running would add three listings.
  const int listed = count("GET", "/AiProvider/hosts");
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_LE(count("GET", "/AiProvider/hosts"), listed + 1);  // the 12 s refresh at most

  // Without an error: thirty tries, then nothing, no pull, no message.
  close();
  // The log is emptied so that the listings and pulls counted below belong to the second half
  // alone.
  backend.clearLog();
  open();
  run(state->installAndRun(QStringLiteral("ollama"), QStringLiteral("llama3.2")));
  // Each poll uses up one try, so the loop ends just as the page should give up.
  for (int i = 0; i < AiProviderScreenState::engineReadyAttempts; ++i) poll();
  const int afterThirty = count("GET", "/AiProvider/hosts");
  for (int i = 0; i < 2; ++i) poll();
  EXPECT_LE(count("GET", "/AiProvider/hosts"), afterThirty + 1);
  EXPECT_EQ(pulls(), 0);
  // Nothing in this test may have shown a message, neither the error job nor the wait that ran
  // out.
  EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(AiSettingsHostsTest, OneRequestPerEngineFromTapToAnswerAndTheRefreshWaitsForBusyPulls) {
  open();
  // The answer is held back for a second, so the first request is still open when the second tap
  // comes.
  backend.on("POST", "/AiProvider/hosts/pc-1/install-and-run", ok().after(Millis(1000)));
  QCoro::Task<> first = state->installAndRun(QStringLiteral("vllm"), QString());
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/hosts/pc-1/install-and-run"));
  EXPECT_TRUE(state->isEngineInFlight("vllm"));
  // This call has to return while the first is unanswered and the clock stands still, so it may
  // neither send a request nor wait for one.
  run(state->installAndRun(QStringLiteral("vllm"), QString()));  // a double tap
  clock.advance(Millis(1000));
  ASSERT_TRUE(runTask(std::move(first)));
  EXPECT_EQ(count("POST", "/AiProvider/hosts/pc-1/install-and-run"), 1);
  // The mark is lifted with the answer, otherwise the engine could not be asked again.
  EXPECT_FALSE(state->isEngineInFlight("vllm"));

  // A pull in flight holds the 12 s refresh back: the tick falls inside it.
  clock.advance(Millis(10000));
  backend.on("POST", "/AiProvider/hosts/pc-1/models/pull", ok().after(Millis(4000)));
  state->selectEngine(QStringLiteral("pc-1"), QStringLiteral("ollama"));
  const int reloads = state->hostReloads();
  QCoro::Task<> pulling = state->pullExact(QStringLiteral("phi3.5"));
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/hosts/pc-1/models/pull"));
  ASSERT_TRUE(state->hostBusy());
  // The clock stands at 11 s when the pull begins, 1 s for the install and 10 s of waiting. This
  // step takes it to 13.5 s, past the tick at 12 s, while the pull lasts until 15 s.
  clock.advance(Millis(2500));
  QTest::qWait(50);
  EXPECT_EQ(state->hostReloads(), reloads);
  // This is the rest of the 4000 ms the pull takes.
  clock.advance(Millis(1500));
  ASSERT_TRUE(runTask(std::move(pulling)));
  EXPECT_EQ(snacks.last(), "Downloading “phi3.5” on your computer…");
  // A full interval holds one tick wherever it starts, so the refresh must resume now that no pull
  // is open.
  clock.advance(AiProviderScreenState::hostsInterval);
  EXPECT_TRUE(settle([&] { return state->hostReloads() > reloads; }));
}

TEST_F(AiSettingsHostsTest, ModelNamesThatMayReachAHost) {
  // Slashes, colons, dots and underscores are allowed inside a name. A leading dash, two dots in a
  // row, a space, a semicolon and an empty name are refused.
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"llama3.1:70b", true}, {"hf.co/org/model:Q4_K_M", true}, {"-rf", false}, {"../etc", false},
               {"a..b", false},        {"two words", false},              {"a;b", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(AiProviderScreenState::isValidModelName(c.name), c.valid) << c.name;
  open();
  state->selectEngine(QStringLiteral("pc-1"), QStringLiteral("ollama"));
  state->setOtherModelText(QStringLiteral("x; rm -rf /"));
  // The same check governs the button and the request: calling the pull directly with a bad name
  // sends nothing.
  EXPECT_FALSE(state->canPullOtherModel());
  run(state->pullModelOnHost());
  EXPECT_EQ(pulls(), 0);
  // Spaces around the name are trimmed before the check, unlike a space inside it, which makes the
  // name invalid.
  state->setOtherModelText(QStringLiteral(" qwen2.5:32b "));
  EXPECT_TRUE(state->canPullOtherModel());
  run(state->pullModelOnHost());
  EXPECT_EQ(pulls(), 1);
  // The field is emptied once the pull has been sent.
  EXPECT_TRUE(state->otherModelText().isEmpty());
  // "llama3.2:latest" is installed: "llama3.2" is not offered.
  EXPECT_FALSE(state->downloadable().contains("llama3.2"));
  // Another tag is another model, so the installed "latest" does not hide this one.
  EXPECT_TRUE(state->downloadable().contains("llama3.2:1b"));
}

TEST_F(AiSettingsHostsTest, JobCardsFromTheHubAndTheReloadOfAFinishedWatchedJob) {
  open();
  ASSERT_TRUE(hubUp());
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // The card is looked up afresh at each call, so the checks see the state after the latest event.
  const auto card = [&](const char* engine) { return state->jobCard(QString::fromLatin1(engine), t); };
  // The detail of a pull is JSON text inside the event, which is why it has to be turned into a
  // string here.
  const auto json = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };

  struct Case {
    // An event may be an object or a string holding JSON, and its keys may be capitalised. The
    // vLLM case covers both.
    QJsonValue event;
    const char* engine;
    AiJobTone tone;
    const char* title;
    // In these cases a card can be closed once its job has ended or needs the user, but not while
    // work is going on.
    bool closable;
  } cases[] = {
      {QJsonObject{{"backend", "ollama"}, {"stage", "pulling"},
                   {"detail", json({{"status", "pulling"}, {"completed", 52428800}, {"total", 104857600}})}},
       "ollama", AiJobTone::accent, "Downloading model on your computer", false},
      {json({{"Backend", "vllm"}, {"Stage", "installing"}, {"Detail", ""}}), "vllm", AiJobTone::accent,
       "Installing vLLM on your computer", false},
      {QJsonObject{{"backend", "lmstudio"}, {"stage", "declined"}}, "lmstudio", AiJobTone::warning,
       "LM Studio — declined on the computer", true},
      {QJsonObject{{"backend", "claude-cli"}, {"stage", "manual"}}, "claude-cli", AiJobTone::warning,
       "Claude Code — needs a manual step", true},
      {QJsonObject{{"backend", "codex-cli"}, {"stage", "cancelled"}}, "codex-cli", AiJobTone::warning,
       "codex-cli — couldn't finish", true},
      {QJsonObject{{"backend", "whisper"}, {"stage", "error"}, {"detail", "no disk"}}, "whisper", AiJobTone::danger,
       "whisper — couldn't finish", true},
      {QJsonObject{{"backend", "edge-tts"}, {"stage", "ready"}}, "edge-tts", AiJobTone::success, "edge-tts is ready", true},
      {QJsonObject{{"backend", "tool"}, {"stage", "needs_install"}}, "tool", AiJobTone::accent,
       "Installing tool on your computer", false},
  };
  // Each case has an engine of its own, so a card for it can only come from the event just sent.
  // The cards stay side by side for the checks after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    send("HostJobProgress", c.event);
    ASSERT_TRUE(settle([&] { return card(c.engine).has_value(); }));
    EXPECT_EQ(card(c.engine)->tone, c.tone);
    EXPECT_EQ(card(c.engine)->title, QString::fromUtf8(c.title));
    EXPECT_EQ(card(c.engine)->closable, c.closable);
  }
  // The detail reports 52428800 of 104857600 bytes, which is half.
  EXPECT_EQ(card("ollama")->fraction, 0.5);
  EXPECT_TRUE(card("ollama")->barLabel.contains("50")) << card("ollama")->barLabel.toStdString();
  // An empty detail gives no fraction, and the card shows a general text instead.
  EXPECT_FALSE(card("vllm")->fraction);
  EXPECT_EQ(card("vllm")->detail, "Working…");
  EXPECT_EQ(card("whisper")->detail, "no disk");
  EXPECT_FALSE(card("tool")->running);  // an unknown step: no bar, but still working
  EXPECT_EQ(card("tool")->detail, "Working…");
  state->closeJob(QStringLiteral("edge-tts"));
  EXPECT_FALSE(card("edge-tts"));
  // No engine named: no card.
  send("HostJobProgress", QJsonObject{{"stage", "done"}});

  // The watched engine finishing reloads once per arrival.
  run(state->pullExact(QStringLiteral("phi3.5")));
  // The count is read after the pull, so a reload the pull itself caused is not mistaken for the
  // one expected next.
  const int reloads = state->hostReloads();
  send("HostJobProgress", QJsonObject{{"backend", "ollama"}, {"stage", "done"}});
  ASSERT_TRUE(settle([&] { return state->hostReloads() == reloads + 1; }));
  const std::optional<QString> key = state->lastJobKey();
  EXPECT_TRUE(key && key->startsWith("ollama/done/"));
  // The jobs change elsewhere while the same finished job stands: its key is handled.
  state->closeJob(QStringLiteral("whisper"));
  // Closing a job changes the job list, and the page must not take the finished one still in it
  // for news. Real time is given for a wrong reload to appear.
  QTest::qWait(100);
  EXPECT_EQ(state->hostReloads(), reloads + 1);
  // Another engine finishing does not reload either.
  send("HostJobProgress", QJsonObject{{"backend", "vllm"}, {"stage", "done"}});
  QTest::qWait(200);
  EXPECT_EQ(state->hostReloads(), reloads + 1);
  // A later arrival of the watched engine does.
  QTest::qWait(5);
  // The stage "ready" counts as finished just as "done" does.
  send("HostJobProgress", QJsonObject{{"backend", "ollama"}, {"stage", "ready"}});
  EXPECT_TRUE(settle([&] { return state->hostReloads() == reloads + 2; }));
}

TEST_F(AiSettingsHostsTest, OneSignInNoticePerAddressNeverShownOrOpened) {
  open();
  ASSERT_TRUE(hubUp());
  send("HostLoginUrl", QJsonObject{{"url", "https://login.example.test/a"}});
  send("HostLoginUrl", QJsonObject{{"url", "https://login.example.test/a"}});
  ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));
  // The first notice may appear before the second event has arrived, so the repeat gets time to
  // show itself if it were not held back.
  QTest::qWait(200);
  // The comparison covers the whole list and text, so it also proves that the address is not part
  // of the message.
  EXPECT_EQ(snacks, QStringList({"A Claude sign-in opened on your computer. Finish there, then tap Refresh."}));
  EXPECT_TRUE(opened.isEmpty());
  // Repeats are told apart by address, so a new one brings its own notice.
  send("HostLoginUrl", QJsonObject{{"url", "https://login.example.test/b"}});
  EXPECT_TRUE(settle([&] { return snacks.size() == 2; }));
}

}  // namespace
