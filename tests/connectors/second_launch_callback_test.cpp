// The real program started a second time with a sign-in return link hands
// it over the single-instance socket to the running instance, played here
// by this process with the same lock, socket and link service, whose
// sign-in waits for it; the socket admits this user only.

#include "connectors_world.h"

#include "support/recording_url_launcher.h"

#include "features/settings/data/connectors_api.h"
#include "platform/url_launcher.h"
#include "shell/links/app_link_service.h"
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class SecondLaunchCallbackTest : public ConnectorsWorld {
protected:
  void SetUp() override {
    ConnectorsWorld::SetUp();
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkdir("run"));
    ASSERT_EQ(::chmod(QFile::encodeName(home.filePath("run")).constData(), 0700), 0);
    savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath("run")));
    launcher = new RecordingUrlLauncher;
    UrlLauncher::setInstance(std::unique_ptr<UrlLauncher>(launcher));
    // The running instance: the profile the program computes for this HOME.
    instance = std::make_unique<SingleInstance>(home.filePath(".local/share/halvix/halvix"));
    ASSERT_EQ(instance->claimOrHandOver(QString(), 500, nullptr), SingleInstance::Outcome::claimed);
    instance->server()->setOnLine([this](const QString& text) {
      const QString line = text.trimmed();
      received.append(line);
      fireAndForget(AppLinkService::instance().handleUri(QUrl(line)), "test.handed_over");
    });
  }
  void TearDown() override {
    instance.reset();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    ConnectorsWorld::TearDown();
  }
  // Runs the program once with `link`; true when it handed over and left.
  bool launch(const QString& link) {
    QProcess second;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(QDir(qEnvironmentVariable("HALVIX_BIN_DIR")).filePath("halvix"), {link});
    if (!second.waitForStarted(5000)) return false;
    // The hand-over needs this event loop to answer.
    const bool ended = drive([&] { return second.state() == QProcess::NotRunning; }, 20000);
    return ended && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
  }

  QTemporaryDir home;
  QByteArray savedRuntime;
  RecordingUrlLauncher* launcher = nullptr;
  std::unique_ptr<SingleInstance> instance;
  QStringList received;
};

TEST_F(SecondLaunchCallbackTest, ASecondLaunchEndsTheWaitingSignInAndNothingElse) {
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(instance->socketPath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the socket admits its owner only";
  EXPECT_EQ(st.st_uid, ::geteuid());

  // Nothing waits yet: the handed-over link does nothing.
  ASSERT_TRUE(launch("halvix://connectors-callback?status=linked"));
  ASSERT_TRUE(drive([&] { return received.size() == 1; }));
  settle();
  EXPECT_FALSE(OAuthBrowserSession::instance().isPending());

  std::optional<ConnectorAuthResult> result;
  fireAndForget(
      [](std::optional<ConnectorAuthResult>* out) -> QCoro::Task<> {
        *out = co_await ConnectorOAuthLauncher::authorize(QStringLiteral("https://id.example/auth"));
      }(&result),
      "test.authorize");
  settle();
  ASSERT_EQ(launcher->opened.size(), 1);
  ASSERT_TRUE(launch("halvix://connectors-callback/elsewhere?status=linked"));
  ASSERT_TRUE(drive([&] { return received.size() == 2; }));
  settle();
  EXPECT_FALSE(result) << "another path is not the return";

  ASSERT_TRUE(launch("halvix://connectors-callback?status=linked"));
  ASSERT_TRUE(drive([&] { return result.has_value(); }));
  EXPECT_EQ(result->status, ConnectorAuthStatus::linked);
  EXPECT_EQ(received.last(), "halvix://connectors-callback?status=linked");
  EXPECT_FALSE(OAuthBrowserSession::instance().isPending());
}

}  // namespace
