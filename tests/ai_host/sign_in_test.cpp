// Signing the command-line agents in with fake sign-in scripts, and the
// whisper model: finding one over the folders, and its download from the
// TLS fake backend, kept only when whole and proven.

#include "ai_host_programs.h"

#include "core/config/build_settings.h"
#include "core/local_ai/verified_download.h"
#include "features/ai_host/domain/install_output.h"
#include "support/recording_url_launcher.h"

#include <QCryptographicHash>
#include <QJsonArray>

class AiHostSignInTest : public AiHostProgramsWorld {
protected:
  void SetUp() override {
    AiHostProgramsWorld::SetUp();
    auto launcher = std::make_unique<RecordingUrlLauncher>();
    opened = launcher.get();
    UrlLauncher::setInstance(std::move(launcher));
    host().setProgramFallbacks([](const QString&) { return QStringList{}; });
    allow = true;
    ASSERT_TRUE(startHosting());
  }
  void setSetting(const QString& key, const QString& value) {
    QJsonObject o = BuildSettings::instance().overrides();
    o.insert(key, value);
    BuildSettings::instance().setOverrides(o);
  }
  QList<HubInvocation> sent(const QString& target) const {
    QList<HubInvocation> out;
    for (const HubInvocation& inv : aiHub->hub().invocations())
      if (inv.target == target) out << inv;
    return out;
  }
  HostJobProgress job(const QString& id) const { return host().jobs().value().value(id); }
  bool login(const QString& id) { return runTask(host().loginCliLocal(id), Millis(20000)); }

  // What an agent's sign-in prints: the address mid-line on both streams,
  // a line with a token, then (or not) the credentials it keeps.
  static QString signInScript(const QString& address, const QString& credentials) {
    QString body = QStringLiteral(
                       "echo 'Starting local login server'\n"
                       "echo 'If your browser did not open, go to: %1. Then come back.'\n"
                       "echo 'Or open %1' >&2\n"
                       "echo 'Your token: sk-ant-oat01-QwErTyUiOpAsDfGhJkLzXcVbNm0123456789'\n")
                       .arg(address);
    if (!credentials.isEmpty()) body += QStringLiteral("mkdir -p \"$(dirname \"%1\")\"; echo '{}' > \"%1\"\n").arg(credentials);
    return body;
  }

  RecordingUrlLauncher* opened = nullptr;
};

TEST_F(AiHostSignInTest, ASignInRelaysAndOpensItsAddressOnceAndKeepsEverythingElseHere) {
  const QString address = "https://auth.example.com/oauth/authorize?client_id=app&state=xyz";
  const struct {
    const char* id;
    const char* program;
    const char* argument;
    QString credentials;
    const char* subscription;
  } agents[] = {
      {"claude-cli", "claude", "setup-token", home() + "/.claude/.credentials.json", "Claude"},
      {"codex-cli", "codex", "login", home() + "/.codex/auth.json", "ChatGPT"},
  };
  for (const auto& a : agents) {
    SCOPED_TRACE(a.id);
    addProgram(a.program, signInScript(address, a.credentials));
    const qsizetype urlsBefore = sent("HostLoginUrl").size();
    const qsizetype stepsBefore = sent("HostJobProgress").size();
    opened->opened.clear();
    prompts->clear();
    JobSteps stored(host(), a.id);
    ASSERT_TRUE(login(a.id));
    EXPECT_EQ(job(a.id).stage, "done");
    EXPECT_EQ(job(a.id).detail, "Logged in.");
    EXPECT_EQ(arguments(a.program), QStringList{a.argument});
    ASSERT_EQ(prompts->size(), 1);
    EXPECT_EQ(prompts->at(0).title, "Log in to " + AiHostService::engineLabel(a.id) + " on this computer?");
    EXPECT_TRUE(prompts->at(0).body.contains(QString(" ") + a.subscription + " subscription"));

    const QList<HubInvocation> urls = sent("HostLoginUrl").mid(urlsBefore);
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0].arguments, (QJsonArray{a.id, address}));
    EXPECT_EQ(opened->opened, (QList<QUrl>{QUrl(address)}));
    const QStringList shown = stored.texts();
    EXPECT_TRUE(shown.contains("Starting local login server"));
    EXPECT_TRUE(shown.contains("Waiting for sign-in…"));
    EXPECT_FALSE(shown.join('\n').contains("sk-ant")) << shown.join('\n').toStdString();
    QStringList relayed;
    for (const HubInvocation& inv : sent("HostJobProgress").mid(stepsBefore)) relayed << inv.arguments.at(2).toString();
    EXPECT_FALSE(relayed.join('\n').contains("sk-ant")) << relayed.join('\n').toStdString();
    EXPECT_FALSE(host().status().value().busy.has_value());
  }
  for (const auto& [id, j] : host().jobs().value().asKeyValueRange()) EXPECT_FALSE(j.detail.contains("sk-ant")) << id.toStdString();
}

TEST_F(AiHostSignInTest, SignInsThatCannotRunOrDoNotComplete) {
  const struct {
    const char* name;
    const char* id;
    QString script;  // codex's; empty: none
    bool allowed;
    QString stage;
    QString detail;
    bool asks;
  } cases[] = {
      {"ollama", "ollama", "", true, "error", "Login not supported for this backend.", false},
      {"no agent", "codex-cli", "", true, "error", "Install Codex CLI first.", false},
      {"declined", "codex-cli", "exit 0", false, "declined", "Login was declined on the computer.", true},
      {"no credentials", "codex-cli", "echo ok; exit 0", true, "error", "Login did not complete.", true},
      {"failed", "codex-cli", "mkdir -p \"$HOME/.codex\"; echo '{}' > \"$HOME/.codex/auth.json\"; exit 1", true, "error",
       "Login did not complete.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(bin() + "/codex");
    QDir(home() + "/.codex").removeRecursively();
    if (!c.script.isEmpty()) addProgram("codex", c.script);
    host().forgetProgram("codex");
    allow = c.allowed;
    prompts->clear();
    ASSERT_TRUE(login(c.id));
    EXPECT_EQ(job(c.id).stage, c.stage);
    EXPECT_EQ(job(c.id).detail, c.detail);
    EXPECT_EQ(!prompts->isEmpty(), c.asks);
  }
}

TEST_F(AiHostSignInTest, OnlyAnHttpsAddressWithoutUserInfoIsRelayedOrOpened) {
  const struct {
    const char* line;
    std::optional<QString> address;
  } cases[] = {
      {"go to https://auth.example.com/device?x=1). now", "https://auth.example.com/device?x=1"},
      {"see https://auth.example.com/a, or", "https://auth.example.com/a"},
      {"http://auth.example.com/device", std::nullopt},
      {"https://user:pw@auth.example.com/device", std::nullopt},
      {"https://@auth.example.com/", std::nullopt},
      {"https:///nohost", std::nullopt},
      {"no address here", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallOutput::signInAddress(QString::fromUtf8(c.line)), c.address) << c.line;

  for (const QString bad : {"http://auth.example.com/device", "https://user:pw@auth.example.com/device"}) {
    SCOPED_TRACE(bad.toStdString());
    addProgram("codex", "echo 'Open " + bad + "'");
    const qsizetype before = sent("HostLoginUrl").size();
    opened->opened.clear();
    ASSERT_TRUE(login("codex-cli"));
    EXPECT_EQ(sent("HostLoginUrl").size(), before);
    EXPECT_TRUE(opened->opened.isEmpty());
    EXPECT_FALSE(job("codex-cli").detail.contains("pw@"));
  }
}

TEST_F(AiHostSignInTest, ASignInStillRunningAfterFiveMinutesIsEnded) {
  addProgram("codex", "echo 'Open https://auth.example.com/x'\nexec sleep 600");
  bool ended = false;
  fireAndForget([](bool* done) -> QCoro::Task<> {
    co_await AiHostService::instance().loginCliLocal("codex-cli");
    *done = true;
  }(&ended), "test");
  ASSERT_TRUE(until([&] { return !record("codex", "pid").isEmpty() && job("codex-cli").stage == u"login"; }));
  const qint64 pid = record("codex", "pid").trimmed().toLongLong();
  advance(Millis(299000), Millis(10000));
  EXPECT_FALSE(ended);
  advance(Millis(2000));
  ASSERT_TRUE(until([&] { return ended; }));
  EXPECT_EQ(job("codex-cli").stage, "error");
  EXPECT_EQ(job("codex-cli").detail, "Login did not complete.");
  EXPECT_TRUE(processGone(pid));
}

TEST_F(AiHostSignInTest, RemoteSignInsAndInstallsComeOnlyFromTheOwner) {
  addProgram("codex", "exit 0");
  const QString model = m_programs.filePath("models");
  QDir().mkpath(model);
  QFile(model + "/ggml-base.bin").open(QIODevice::WriteOnly);
  host().setWhisperFolders({model});
  aiHub->call("LoginStart", QJsonArray{"codex-cli", "someone-else"});
  aiHub->call("InstallSttLanguage", QJsonArray{"job", "de", "someone-else"});
  aiHub->call("LoginStart", QJsonArray{"codex-cli"});
  aiHub->call("InstallBackend", QJsonArray{"ollama", "someone-else"});
  // The hub's calls arrive in order: once the owner's has ended, the others were refused.
  aiHub->call("LoginStart", QJsonArray{"codex-cli", "u1"});
  ASSERT_TRUE(until([&] { return job("codex-cli").isTerminal(); }));
  advance(Millis(1000));
  EXPECT_EQ(prompts->size(), 1);
  EXPECT_FALSE(host().jobs().value().contains("whisper"));
  aiHub->call("InstallSttLanguage", QJsonArray{"job", QJsonValue(), "u1"});
  ASSERT_TRUE(until([&] { return job("whisper").isTerminal(); }));
  EXPECT_EQ(job("whisper").stage, "done");
  EXPECT_EQ(job("whisper").detail, "A multilingual model is already present — \"auto\" works via auto-detect.");
}

// ---- the whisper model ----------------------------------------------------------------

class AiHostWhisperModelTest : public AiHostSignInTest {
protected:
  void SetUp() override {
    AiHostSignInTest::SetUp();
    first = m_programs.filePath("whisper.cpp/models");
    second = m_programs.filePath("support/whisper_models");
    host().setWhisperFolders({first, second});
    setSetting("aiHostWhisperModelUrl", backend.url("/whisper/ggml-small.bin").toString());
  }
  static void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile(path).open(QIODevice::WriteOnly);
  }
  std::optional<QString> found() { return runTask(host().findWhisperModel()).value_or(std::nullopt); }
  QString target() const { return second + "/ggml-small.bin"; }

  struct Download {
    bool ok = false;
    QList<int> percents;
  };
  Download download() {
    Download out;
    auto percents = std::make_shared<QList<int>>();
    const std::function<void(int)> report = [percents](int p) { percents->append(p); };
    out.ok = runTask(host().downloadWhisperSmall(report), Millis(60000)).value_or(false);
    out.percents = *percents;
    return out;
  }

  QString first, second;
};

TEST_F(AiHostWhisperModelTest, TheModelIsChosenByNameFirstThenAnyMultilingualOne) {
  const struct {
    const char* name;
    QStringList files;
    std::optional<QString> chosen;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"small in the second beats base in the first",
       {"%1/ggml-base.bin", "%2/ggml-small.bin"},
       "%2/ggml-small.bin"},
      {"base in the first", {"%1/ggml-base.bin", "%2/ggml-tiny.bin"}, "%1/ggml-base.bin"},
      {"English-only models give none", {"%1/ggml-base.en.bin", "%2/ggml-small.en.bin"}, std::nullopt},
      {"an unknown multilingual one", {"%1/ggml-small.en.bin", "%2/ggml-custom-q5.bin"}, "%2/ggml-custom-q5.bin"},
      {"a part file is no model", {"%2/ggml-small.bin.part"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(first).removeRecursively();
    QDir(second).removeRecursively();
    const auto place = [this](QString f) { return f.replace("%1", first).replace("%2", second); };
    for (const QString& f : c.files) touch(place(f));
    const std::optional<QString> expected = c.chosen ? std::optional(place(*c.chosen)) : std::nullopt;
    EXPECT_EQ(found(), expected);
  }
}

TEST_F(AiHostWhisperModelTest, ADownloadIsKeptOnlyWholeAndProven) {
  constexpr qint64 least = 104857600;
  const QString path = "/whisper/ggml-small.bin";
  const QByteArray head = FakeBackend::generatedBytes(0, least + 1);
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex());
  const struct {
    const char* name;
    FakeGenerated body;
    QString pin;
    bool kept;
    bool percents;
  } cases[] = {
      {"one byte above the least size", {least + 1, true, std::nullopt}, "", true, true},
      {"the least size", {least, true, std::nullopt}, "", true, true},
      {"one byte short", {least - 1, true, std::nullopt}, "", false, true},
      {"cut off", {least + 1, true, least / 2}, "", false, true},
      {"no length", {least + 1, false, std::nullopt}, "", true, false},
      {"the pinned digest", {least + 1, true, std::nullopt}, digest, true, true},
      {"another digest", {least, true, std::nullopt}, digest, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(target());
    setSetting("aiHostWhisperModelSha256", c.pin);
    backend.on("GET", path, FakeReply::generatedBody(c.body));
    const Download d = download();
    EXPECT_EQ(d.ok, c.kept);
    EXPECT_EQ(QFile::exists(target()), c.kept);
    EXPECT_FALSE(QFile::exists(target() + ".part"));
    if (c.kept) {
      EXPECT_EQ(QFileInfo(target()).size(), c.body.size);
    }
    if (c.percents) {
      ASSERT_FALSE(d.percents.isEmpty());
      EXPECT_EQ(d.percents.first() % 5, 0);
      for (int i = 1; i < d.percents.size(); ++i) {
        EXPECT_GT(d.percents[i], d.percents[i - 1]);
        EXPECT_EQ(d.percents[i] % 5, 0);
      }
      if (c.kept) {
        EXPECT_EQ(d.percents.last(), 100);
      }
    } else {
      EXPECT_TRUE(d.percents.isEmpty());
    }
  }
}

TEST_F(AiHostWhisperModelTest, TwoDownloadsAtOnceShareOneAndSpeechNeverSeesAPartialFile) {
  setSetting("aiHostWhisperModelSha256", "");
  backend.on("GET", "/whisper/ggml-small.bin", FakeReply::generatedBody({104857601, true, std::nullopt}));
  backend.clearLog();
  std::optional<bool> a, b;
  bool sawPartAsModel = false;
  const std::function<void(int)> looking = [&](int) {
    if (runTask(host().findWhisperModel()).value_or(std::nullopt)) sawPartAsModel = true;
  };
  auto run = [](std::optional<bool>* out, std::function<void(int)> p) -> QCoro::Task<> {
    *out = co_await AiHostService::instance().downloadWhisperSmall(std::move(p));
  };
  fireAndForget(run(&a, looking), "test");
  fireAndForget(run(&b, {}), "test");
  ASSERT_TRUE(QTest::qWaitFor([&] { return a && b; }, 60000));
  EXPECT_TRUE(*a);
  EXPECT_TRUE(*b);
  EXPECT_EQ(backend.requestsTo("/whisper/ggml-small.bin").size(), 1);
  EXPECT_FALSE(sawPartAsModel);
  EXPECT_EQ(found(), std::optional<QString>(target()));
}

TEST_F(AiHostWhisperModelTest, ASpeechLanguageInstallDownloadsTheModelWhenNoneIsHere) {
  backend.on("GET", "/whisper/ggml-small.bin", FakeReply::generatedBody({104857601, true, std::nullopt}));
  JobSteps stored(host(), "whisper");
  ASSERT_TRUE(runTask(host().onInstallSttLanguage(QJsonArray{"job"}), Millis(60000)));
  const QStringList details = stored.texts();
  ASSERT_GE(details.size(), 3);
  EXPECT_EQ(details.first(), "Downloading a multilingual whisper model (ggml-small) for \"auto\"…");
  EXPECT_TRUE(details.contains("50%"));
  EXPECT_EQ(job("whisper").stage, "done");
  EXPECT_EQ(job("whisper").detail, "Multilingual model installed — \"auto\" now auto-detected.");

  QFile::remove(target());
  backend.on("GET", "/whisper/ggml-small.bin", FakeReply::raw(404));
  ASSERT_TRUE(runTask(host().onInstallSttLanguage(QJsonArray{"job", "de"}), Millis(20000)));
  EXPECT_EQ(job("whisper").stage, "error");
  EXPECT_EQ(job("whisper").detail, "Download failed (check internet).");
}
