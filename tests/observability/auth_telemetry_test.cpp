/*
 * Checks how sign-in events turn into breadcrumbs: secrets masked, and ids added that tie related
 * events together. An event passes through AuthTelemetry to the crash reporter, where last() reads
 * it back. The refresh cycle is shared state: events carry its id between beginRefreshCycle and
 * endRefreshCycle without being handed it.
 */
#include "core/observability/crash_reporter.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "platform/platform_name.h"
#include "support/memory_crash_transport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

class AuthTelemetryTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_crash = MemoryCrashTransport::install();
  }
  void TearDown() override {
    BuildSettings::instance().setOverrides({});
  }
  // At least one breadcrumb must have been recorded before this is called, since the last element
  // of an empty list does not exist.
  CrashBreadcrumb last() const { return CrashReporter::instance().breadcrumbs().last(); }
  std::shared_ptr<MemoryCrashTransport> m_crash;
};

TEST(AuthTelemetrySanitize, SecretFieldsAreRedactedWhateverTheirSpelling) {
  // The keys differ in case and in underscore, hyphen or space, yet are masked alike.
  // "newTokenLength" contains the word token too, but its number must survive.
  const QVariantMap data{{"access_token", "a"},     {"Access-Token", "b"}, {"ACCESS TOKEN", "c"},
                         {"jwt", "d"},              {"Cookie", "e"},       {"provider_token", "f"},
                         {"newTokenLength", 812},   {"rotated", true},     {"empty", QVariant()},
                         {"note", "Bearer abc.def"}};
  const QVariantMap out = AuthTelemetry::sanitize(data);
  for (const char* k : {"access_token", "Access-Token", "ACCESS TOKEN", "jwt", "Cookie", "provider_token"})
    EXPECT_EQ(out.value(k).toString(), "«redacted»") << k;
  EXPECT_EQ(out.value("newTokenLength"), QVariant(812));
  EXPECT_EQ(out.value("rotated"), QVariant(true));
  // A null value is left out altogether instead of being masked or sent as null.
  EXPECT_FALSE(out.contains("empty"));
  // Under a harmless key the text itself is searched, and just the part after "Bearer" is
  // replaced.
  EXPECT_EQ(out.value("note").toString(), "Bearer «redacted»");
}

TEST_F(AuthTelemetryTest, EventsCarryTheRunIdAndTheOpenRefreshCycle) {
  static const QRegularExpression runForm("^run-\\d{13}-[0-9a-f]{10}$");
  const QString run = AuthTelemetry::runId();
  EXPECT_TRUE(runForm.match(run).hasMatch()) << run.toStdString();

  AuthTelemetry::loginSuccess("password", "u1", "dev-1");
  EXPECT_EQ(last().message, "login.success");
  EXPECT_EQ(last().category, "auth");
  EXPECT_EQ(last().type, "auth");
  EXPECT_EQ(last().data.value("correlationId").toString(), run);
  EXPECT_EQ(last().data.value("platform").toString(), PlatformName::word);
  EXPECT_FALSE(last().data.contains("refreshCycleId"));

  const QString cycle = AuthTelemetry::beginRefreshCycle();
  EXPECT_TRUE(cycle.startsWith("rf-"));
  AuthTelemetry::refreshStarted();
  EXPECT_EQ(last().data.value("refreshCycleId").toString(), cycle);
  AuthTelemetry::refreshFailed(true, "refresh_rejected_by_server", 400);
  EXPECT_EQ(last().level, "error");
  EXPECT_EQ(last().data.value("correlationId").toString(), run);
  // Closing the cycle has to come before the next event, which would otherwise still carry its id.
  AuthTelemetry::endRefreshCycle();
  AuthTelemetry::mqttDisconnected();
  EXPECT_EQ(last().level, "warning");
  EXPECT_FALSE(last().data.contains("refreshCycleId"));
  EXPECT_EQ(last().data.value("reason").toString(), "broker_disconnect");
}
