/*
 * Checks how the build settings and a project id together choose the API, web and MQTT addresses,
 * which links count as sign-in callbacks, and when the offline page has a path. An environment
 * case puts overrides into BuildSettings, resets AppEnv and then applies a project id, in that
 * order, so that the addresses come from the overridden settings. These settings, the chosen
 * environment and the root folder are process-wide, so the tests that change them put them back.
 */
#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

struct EnvCase {
  const char* buildEnvironment;
  const char* projectId;
  bool staging;
};

class EnvTest : public ::testing::TestWithParam<EnvCase> {
protected:
  // Overrides and the chosen environment outlive a case; left in place, a staging case would
  // colour the tests that run after it.
  void TearDown() override {
    BuildSettings::instance().setOverrides({});
    AppEnv::reset();
  }
};

TEST_P(EnvTest, SelectsEndpointsTogether) {
  const auto c = GetParam();
  // The two sets of addresses differ just in "prod" against "stg", so one tag can build the
  // expected values below, and a mix of both sets would show.
  BuildSettings::instance().setOverrides({{"buildEnvironment", c.buildEnvironment},
                                          {"apiBaseUrl", "https://api.prod.test"},
                                          {"webBaseUrl", "https://web.prod.test"},
                                          {"mqttUrl", "wss://mqtt.prod.test/mqtt"},
                                          {"stagingApiBaseUrl", "https://api.stg.test"},
                                          {"stagingWebBaseUrl", "https://web.stg.test"},
                                          {"stagingMqttUrl", "wss://mqtt.stg.test/mqtt"}});
  AppEnv::reset();
  EXPECT_EQ(AppEnv::apiBaseUrl(), "https://api.prod.test");  // initial values before any project is known

  applyEnvFromProject(c.projectId);
  EXPECT_EQ(AppEnv::isStaging(), c.staging);
  const QString tag = c.staging ? "stg" : "prod";
  EXPECT_EQ(AppEnv::apiBaseUrl(), "https://api." + tag + ".test");
  EXPECT_EQ(AppEnv::webBaseUrl(), "https://web." + tag + ".test");
  EXPECT_EQ(AppEnv::mqttUrl(), "wss://mqtt." + tag + ".test/mqtt");

  // Applying again sets everything again.
  applyEnvFromProject("halvix-prod");
  // "halvix-prod" does not ask for staging, so here the build setting alone decides: the
  // "halvix-STAGING-eu" case goes back to production, while "StAgInG" stays on staging.
  EXPECT_EQ(AppEnv::isStaging(), QString(c.buildEnvironment).toLower() == "staging");
}

// The word staging selects staging anywhere in the project id and in any letter case; "stagingfoo"
// shows that no separator is needed. The build environment can select it too, even over a
// production id.
INSTANTIATE_TEST_SUITE_P(Projects, EnvTest,
                         ::testing::Values(EnvCase{"", "halvix-prod", false}, EnvCase{"", "halvix-STAGING-eu", true},
                                           EnvCase{"", "stagingfoo", true}, EnvCase{"StAgInG", "halvix-prod", true},
                                           EnvCase{"production", "halvix-prod", false}, EnvCase{"", "", false}));

TEST(AppConfigTest, RedirectCallbackAndReturnAddresses) {
  struct Case {
    const char* url;
    bool callback;
  } cases[] = {
      {"halvix://auth/complete?code=1&state=2", true},
      {"halvix://auth", true},
      {"HALVIX://auth", true},  // schemes are case-insensitive and come out lower-case
      {"https://auth/x", false},
      {"halvix://wallet/topup/return", false},
      {"orvane://auth", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAuthRedirectCallback(QUrl(c.url)), c.callback) << c.url;

  EXPECT_EQ(activeAuthRedirectUri(), "halvix://auth");
  EXPECT_EQ(paymentReturnUrl(), "halvix://wallet/topup/return");
  EXPECT_EQ(subscriptionReturnUrl().value_or(""), "halvix://plan/checkout/return");
  EXPECT_EQ(AppConfig::current().displayName, "Halvix");
  EXPECT_EQ(AppConfig::current().appGroup, "group.com.halvix.shortcuts");
  const QString github = activeGithubMobileClientId();
  EXPECT_EQ(github.size(), 20);
  for (QChar ch : github) EXPECT_TRUE(ch.isLetterOrNumber());
}

TEST(AppConfigTest, OfflineHtmlPathOnlyWhenTheFileExists) {
  QTemporaryDir root;
  AppPaths::setRoot(root.path());
  EXPECT_FALSE(runTask(getOfflineHtmlPath()).value_or(std::nullopt).has_value());

  // The temporary root has no documents folder yet, and opening a file for writing does not create
  // its folder.
  QDir().mkpath(AppPaths::documentsDir());
  const QString path = QDir(AppPaths::documentsDir()).filePath("offline_login.html");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<html></html>");
  f.close();
  // The task's own result is an optional inside the one runTask returns; the first value_or
  // flattens the two, the second turns a missing path into a string that cannot equal the expected
  // one.
  EXPECT_EQ(runTask(getOfflineHtmlPath()).value_or(std::nullopt).value_or(""), path);
  // The root folder is deleted when the test returns, so the paths must stop pointing into it.
  AppPaths::setRoot({});
}

}  // namespace
