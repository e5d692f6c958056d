// Engine installs with fake installers at absolute paths: the question
// naming the pinned version, manual and declined jobs, npm's arguments,
// pip's percentages, one vLLM install at a time and its cancel, the Claude
// Code script run only with its pinned digest (served over TLS), what an
// installer prints redacted before it is stored or relayed, and the
// installed-engine detection.

#include "ai_host_programs.h"

#include "core/config/build_settings.h"
#include "core/i18n/locale_controller.h"
#include "features/ai_host/domain/install_output.h"
#include "support/recording_url_launcher.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <ostream>

namespace {

struct Step {
  QString stage;
  QString text;               // the label of a step object, else the detail
  std::optional<double> pct;  // a step object's percentage
  bool operator==(const Step&) const = default;
  friend void PrintTo(const Step& s, std::ostream* os) {
    *os << "{" << s.stage.toStdString() << ", " << s.text.toStdString() << ", "
        << (s.pct ? QString::number(*s.pct).toStdString() : std::string("-")) << "}";
  }
};

QString installDigest(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

class AiHostInstallsTest : public AiHostProgramsWorld {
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

  void forgetSteps() { m_from = aiHub->hub().invocations().size(); }
  QList<Step> steps(const QString& job) const {
    QList<Step> out;
    for (const HubInvocation& inv : aiHub->hub().invocations().mid(m_from)) {
      if (inv.target != u"HostJobProgress" || inv.arguments.at(0).toString() != job) continue;
      const QString detail = inv.arguments.at(2).toString();
      const QJsonObject step = QJsonDocument::fromJson(detail.toUtf8()).object();
      if (detail.startsWith(u'{'))
        out << Step{inv.arguments.at(1).toString(), step.value("label").toString(),
                    step.contains("pct") ? std::optional(step.value("pct").toDouble()) : std::nullopt};
      else
        out << Step{inv.arguments.at(1).toString(), detail, std::nullopt};
    }
    return out;
  }
  HostJobProgress job(const QString& id) const { return host().jobs().value().value(id); }

  QString venv() const { return home() + "/.halvix/vllm-venv"; }
  // A python3 whose "-m venv DIR" makes DIR with the pip of `pipBody`.
  void addPython(const QString& pipBody) {
    const QString staging = m_programs.filePath("staging");
    const QString pip = addProgram("pip", pipBody, staging);
    addProgram("python3", QStringLiteral("[ \"$1\" = -m ] && [ \"$2\" = venv ] && mkdir -p \"$3/bin\" && cp '%1' \"$3/bin/pip\"")
                              .arg(pip));
  }

  bool install(const QString& id) { return runTask(host().installBackendLocal(id), Millis(20000)).value_or(false); }

  RecordingUrlLauncher* opened = nullptr;
  qsizetype m_from = 0;
};

TEST_F(AiHostInstallsTest, EachInstallAsksFirstAndEndsAsItsEngineAllows) {
  addProgram("npm", "echo 'added 1 package'; echo 'npm notice //registry.npmjs.org/:_authToken=npm_SECRETSECRETSECRET1234'");
  const QString npmInstalled = "Codex CLI installed.";
  const struct {
    const char* id;
    bool allowed;
    bool withNpm;
    QString stage;
    QString detailStart;
    QList<QUrl> opened;
    QString version;  // named in the question
  } cases[] = {
      {"ollama", true, true, "manual", "Opening the Ollama download page.", {QUrl("https://ollama.com/download")}, ""},
      {"an-engine", true, true, "manual", "Opening the an-engine download page.", {}, ""},
      {"vllm", false, true, "declined", "Install was declined on the computer.", {}, "0.10.1.1"},
      {"codex-cli", true, true, "done", npmInstalled, {}, "0.39.0"},
      {"codex-cli", true, false, "manual", "Codex CLI installs with npm (Node.js).", {}, "0.39.0"},
      {"lmstudio", true, true, "manual", "Opening the LM Studio download page.", {QUrl("https://lmstudio.ai/download")}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    allow = c.allowed;
    if (!c.withNpm) QFile::remove(bin() + "/npm");
    host().forgetProgram("npm");
    opened->opened.clear();
    prompts->clear();
    clearRecords();
    const int registrations = aiHub->registrations().size();
    EXPECT_EQ(install(c.id), c.stage == u"done");
    EXPECT_EQ(job(c.id).stage, c.stage);
    EXPECT_TRUE(job(c.id).detail.startsWith(c.detailStart)) << job(c.id).detail.toStdString();
    EXPECT_EQ(opened->opened, c.opened);
    ASSERT_EQ(prompts->size(), 1);
    EXPECT_EQ(prompts->at(0).title, "Install " + AiHostService::engineLabel(c.id) + " on this computer?");
    EXPECT_EQ(prompts->at(0).body.contains("Version to be installed: " + c.version), !c.version.isEmpty());
    // A declined install runs nothing and does not register again.
    EXPECT_EQ(aiHub->registrations().size() > registrations, c.allowed);
    EXPECT_FALSE(wasRun("python3"));
  }
  // npm ran with the pinned package under the user's own prefix.
  addProgram("npm", "echo 'added 1 package'");
  allow = true;
  ASSERT_TRUE(install("codex-cli"));
  EXPECT_EQ(arguments("npm"), (QStringList{"install", "-g", "--prefix", home() + "/.local", "@openai/codex@0.39.0"}));
  EXPECT_FALSE(host().status().value().busy.has_value());

  // The owner's other device reads the step in the owner's language.
  runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QStringLiteral("de"))));
  allow = false;
  EXPECT_FALSE(install("vllm"));
  EXPECT_EQ(job("vllm").stage, "declined");
  EXPECT_EQ(job("vllm").detail, "Die Installation wurde am Computer abgelehnt.");
  runTask(LocaleController::instance().setLocale(std::nullopt));
  allow = true;

  // Without arguments nothing happens.
  prompts->clear();
  const auto jobsBefore = host().jobs().value();
  EXPECT_FALSE(runTask(host().onInstall(QJsonArray{})).value_or(true));
  EXPECT_TRUE(prompts->isEmpty());
  EXPECT_EQ(host().jobs().value(), jobsBefore);
}

TEST_F(AiHostInstallsTest, InstallerOutputIsRedactedBeforeItIsStoredOrRelayed) {
  addProgram("npm",
             "echo 'npm http fetch GET 200 https://bob:hunter2pass@registry.example.com/codex 20ms'\n"
             "echo '//registry.npmjs.org/:_authToken=npm_abcdefghijklmnopqrstuvwxyz0123' >&2\n"
             "echo 'added 1 package in 3s'");
  forgetSteps();
  JobSteps stored(host(), "codex-cli");
  ASSERT_TRUE(install("codex-cli"));
  const QStringList texts = stored.texts();
  EXPECT_TRUE(texts.contains("npm http fetch GET 200 https://«redacted»@registry.example.com/codex 20ms")) << texts.join('\n').toStdString();
  EXPECT_TRUE(texts.contains("//registry.npmjs.org/:_authToken=«redacted»"));
  EXPECT_TRUE(texts.contains("added 1 package in 3s"));
  QStringList relayed;
  for (const Step& s : steps("codex-cli")) relayed << s.text;
  EXPECT_EQ(relayed.last(), "Codex CLI installed.");
  for (const QString& everything : {texts.join('\n'), relayed.join('\n')}) {
    EXPECT_FALSE(everything.contains("hunter2")) << everything.toStdString();
    EXPECT_FALSE(everything.contains("npm_abcdef"));
  }
}

TEST_F(AiHostInstallsTest, TheRedactorTakesCredentialsOutAndLeavesInstallerLinesAlone) {
  const struct {
    const char* line;
    const char* redacted;
  } cases[] = {
      {"Collecting vllm==0.10.1.1", "Collecting vllm==0.10.1.1"},
      {"Downloading vllm-0.10.1.1-cp38-abi3-manylinux1_x86_64.whl (386.6 MB)",
       "Downloading vllm-0.10.1.1-cp38-abi3-manylinux1_x86_64.whl (386.6 MB)"},
      {"Successfully installed vllm-0.10.1.1", "Successfully installed vllm-0.10.1.1"},
      {"Looking in indexes: https://alice:s3cr3t@pypi.example.com/simple", "Looking in indexes: https://«redacted»@pypi.example.com/simple"},
      {"Authorization: Bearer abc.def.ghi", "Authorization: Bearer «redacted»"},
      {"your token: eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl", "your token: «redacted»"},
      {"Your OAuth token: sk-ant-oat01-AbCdEfGhIjKlMnOpQrStUvWx", "Your OAuth token: «redacted»"},
      {"export OPENAI_API_KEY=sk-proj-abcdefghijklmnopqrstu", "export OPENAI_API_KEY=«redacted»"},
      {"callback?code=4/0AbCdEf&state=ok", "callback?code=«redacted»&state=ok"},
      {"https://example.com/cb?token=abc123&x=1", "https://example.com/cb?token=«redacted»&x=1"},
      {"key=hello world", "key=«redacted» world"},
      {"session 0123456789abcdef0123456789abcdef ready", "session «redacted» ready"},
      {"blob QWxhZGRpbjpvcGVuIHNlc2FtZQ1234567890abcdefghij==", "blob «redacted»"},
      {"ghp_abcdefghijklmnopqrstuvwxyz0123456789", "«redacted»"},
      {"pip install --password=hunter2 x", "pip install --password=«redacted» x"},
      {"Collecting tokenizers==0.21.1", "Collecting tokenizers==0.21.1"},
      {"navigate to this URL to authenticate: https://auth.example.com/a?client_id=app",
       "navigate to this URL to authenticate: https://auth.example.com/a?client_id=app"},
      {"{\"refresh_token\": \"abc\", \"ok\": true}", "{\"refresh_token\": \"«redacted»\", \"ok\": true}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InstallOutput::redact(QString::fromUtf8(c.line)), QString::fromUtf8(c.redacted)) << c.line;
}

TEST_F(AiHostInstallsTest, PipStepsCarryPercentagesThatStopAtNinety) {
  QString pipBody;
  for (int i = 0; i < 26; ++i) pipBody += i % 2 ? "echo '  Downloading dep" + QString::number(i) + ".whl'\n" : "echo 'COLLECTING dep" + QString::number(i) + "'\n";
  pipBody += "echo 'Installing collected packages: vllm'\necho '' \necho 'Successfully installed vllm-0.10.1.1'\n";
  addPython(pipBody);
  JobSteps stored(host(), "vllm");
  ASSERT_TRUE(install("vllm"));
  const QList<JobStep> all = stored.steps;
  ASSERT_GE(all.size(), 30);
  EXPECT_EQ(all.at(0), (JobStep{"installing", "Creating a Python environment for vLLM…", 2}));
  EXPECT_EQ(all.at(1), (JobStep{"installing", "Installing vLLM with pip (this can take a few minutes)…", 15}));
  EXPECT_EQ(all.at(2).pct, 18);
  EXPECT_EQ(all.at(25), (JobStep{"installing", "Downloading dep23.whl", 87}));
  EXPECT_EQ(all.at(26), (JobStep{"installing", "COLLECTING dep24", 90}));
  EXPECT_EQ(all.at(27), (JobStep{"installing", "Downloading dep25.whl", 90}));
  EXPECT_EQ(all.at(28), (JobStep{"installing", "Installing collected packages: vllm", 95}));
  EXPECT_EQ(all.at(29), (JobStep{"installing", "Successfully installed vllm-0.10.1.1", std::nullopt}));
  EXPECT_EQ(all.last(), (JobStep{"done", "vLLM installed.", 100}));
  // The devices end with the same step.
  EXPECT_TRUE(until([&] { return !steps("vllm").isEmpty() && steps("vllm").last() == (Step{"done", "vLLM installed.", 100}); }));
  EXPECT_EQ(arguments("python3"), (QStringList{"-m", "venv", venv()}));
  EXPECT_EQ(arguments("pip"), (QStringList{"install", "vllm==0.10.1.1"}));
  const QSet<QString> none;
  EXPECT_EQ(runTask(host().detectInstalled(none)).value_or(QSet<QString>{}), (QSet<QString>{"vllm"}));

  // A requirement with hashes goes through a requirements file, every file pinned.
  setSetting("aiHostVllmRequirement", "vllm==0.10.1.1 --hash=sha256:" + QString(64, 'a'));
  ASSERT_TRUE(install("vllm"));
  const QStringList args = arguments("pip");
  ASSERT_EQ(args.size(), 4);
  EXPECT_EQ(args.mid(0, 3), (QStringList{"install", "--require-hashes", "-r"}));
}

TEST_F(AiHostInstallsTest, OneVllmInstallAtATimeAndItsCancelRemovesOnlyWhatItMade) {
  addPython("echo 'Collecting vllm==0.10.1.1'\nexec sleep 60");
  // A folder outside that a link inside the environment points at.
  const QString outside = m_programs.filePath("outside");
  QDir().mkpath(outside);
  QFile(outside + "/keep").open(QIODevice::WriteOnly);
  for (const bool existedBefore : {false, true}) {
    SCOPED_TRACE(existedBefore);
    QDir(venv()).removeRecursively();
    if (existedBefore) QDir().mkpath(venv());
    clearRecords();
    std::optional<bool> first;
    fireAndForget([](std::optional<bool>* out) -> QCoro::Task<> { *out = co_await AiHostService::instance().installBackendLocal("vllm"); }(&first),
                  "test");
    ASSERT_TRUE(until([&] { return !record("pip", "pid").isEmpty() && job("vllm").percent == 18; }));
    EXPECT_TRUE(host().vllmInstallRunning());
    QFile::link(outside, venv() + "/linked");

    // A second install while the first runs is refused without a question and touches nothing:
    // the running install's card stays where it is, here and on the devices.
    prompts->clear();
    const HostJobProgress live = job("vllm");
    const QList<Step> relayed = steps("vllm");
    EXPECT_FALSE(install("vllm"));
    EXPECT_TRUE(prompts->isEmpty());
    EXPECT_EQ(job("vllm").stage, "installing");
    EXPECT_EQ(job("vllm").detail, live.detail);
    EXPECT_EQ(job("vllm").percent, 18);
    EXPECT_EQ(steps("vllm"), relayed);
    EXPECT_TRUE(host().vllmInstallRunning());

    const qint64 pip = record("pip", "pid").trimmed().toLongLong();
    ASSERT_TRUE(runTask(host().cancelVllmInstall(), Millis(15000)));
    EXPECT_TRUE(processGone(pip));
    ASSERT_TRUE(until([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    EXPECT_FALSE(host().vllmInstallRunning());
    EXPECT_EQ(job("vllm").stage, "cancelled");
    EXPECT_EQ(job("vllm").detail, "Install cancelled and rolled back.");
    EXPECT_EQ(QFileInfo::exists(venv()), existedBefore);
    EXPECT_TRUE(QFile::exists(outside + "/keep"));
  }
}

TEST_F(AiHostInstallsTest, TheClaudeScriptRunsOnlyWhenItsDigestIsThePinnedOne) {
  const QByteArray script = "echo \"$0 $#\" > \"$HOME/claude-ran\"\necho 'Installing Claude Code'\n";
  const QByteArray other = "echo other > \"$HOME/claude-ran\"\n";
  setSetting("aiHostClaudeInstallUrl", backend.url("/claude/install.sh").toString());
  const struct {
    const char* name;
    QString pin;
    QByteArray served;
    bool runs;
    QString stage;
    QString detailStart;
  } cases[] = {
      {"the pinned script", installDigest(script), script, true, "done", "Claude Code installed."},
      {"another script", installDigest(script), other, false, "error", "The Claude Code install script was not run:"},
      // No pin: nothing is fetched or run, the setup page opens as a guided install.
      {"no pin", "", script, false, "manual", "Opening the Claude Code download page. Install it, then tap Refresh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(home() + "/claude-ran");
    setSetting("aiHostClaudeInstallSha256", c.pin);
    backend.on("GET", "/claude/install.sh", FakeReply::raw(200, c.served, "text/plain"));
    backend.clearLog();
    prompts->clear();
    opened->opened.clear();
    EXPECT_EQ(install("claude-cli"), c.runs);
    EXPECT_EQ(job("claude-cli").stage, c.stage);
    EXPECT_TRUE(job("claude-cli").detail.startsWith(c.detailStart)) << job("claude-cli").detail.toStdString();
    EXPECT_EQ(QFile::exists(home() + "/claude-ran"), c.runs);
    EXPECT_EQ(backend.requestsTo("/claude/install.sh").isEmpty(), c.pin.isEmpty());
    EXPECT_EQ(opened->opened, c.pin.isEmpty() ? QList<QUrl>{QUrl("https://docs.anthropic.com/en/docs/claude-code/setup")}
                                              : QList<QUrl>{});
    ASSERT_EQ(prompts->size(), 1);
    EXPECT_EQ(prompts->at(0).body.contains("sha256:" + c.pin.left(12)), !c.pin.isEmpty());
  }
  // The script ran as /bin/sh's one argument, from a private folder that is gone now.
  setSetting("aiHostClaudeInstallSha256", installDigest(script));
  backend.on("GET", "/claude/install.sh", FakeReply::raw(200, script, "text/plain"));
  ASSERT_TRUE(install("claude-cli"));
  QFile ran(home() + "/claude-ran");
  ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
  const QStringList said = QString::fromUtf8(ran.readAll()).trimmed().split(' ');
  ASSERT_EQ(said.size(), 2);
  EXPECT_TRUE(said[0].endsWith("/install.sh"));
  EXPECT_EQ(said[1], "0");
  EXPECT_FALSE(QFile::exists(said[0]));
}

TEST_F(AiHostInstallsTest, InstalledEnginesAreFoundOnDiskUnlessTheyRun) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    QSet<QString> skip;
    QSet<QString> found;
  } cases[] = {
      {"nothing", [] {}, {}, {}},
      {"LM Studio's folder", [this] { QDir().mkpath(home() + "/.lmstudio"); }, {}, {"lmstudio"}},
      {"LM Studio's cache", [this] { QDir().mkpath(home() + "/.cache/lm-studio"); }, {}, {"lmstudio"}},
      {"lms", [this] { addProgram("lms", "exit 0"); }, {}, {"lmstudio"}},
      {"LM Studio running", [this] { QDir().mkpath(home() + "/.lmstudio"); }, {"lmstudio"}, {}},
      {"vLLM's pip", [this] { addProgram("pip", "exit 0", venv() + "/bin"); }, {}, {"vllm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(home()).removeRecursively();
    QDir().mkpath(home());
    QFile::remove(bin() + "/lms");
    host().forgetProgram("lms");
    c.arrange();
    EXPECT_EQ(runTask(host().detectInstalled(c.skip)).value_or(QSet<QString>{"?"}), c.found);
  }
  // Installed LM Studio is opened through its own address.
  QDir().mkpath(home() + "/.lmstudio");
  opened->opened.clear();
  EXPECT_FALSE(install("lmstudio"));
  EXPECT_EQ(job("lmstudio").stage, "manual");
  EXPECT_TRUE(job("lmstudio").detail.startsWith("LM Studio is already installed."));
  EXPECT_EQ(opened->opened, (QList<QUrl>{QUrl("lmstudio://")}));
}
