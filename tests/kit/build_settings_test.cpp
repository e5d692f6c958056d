/*
 * Tests how BuildSettings answers from its overrides, and how it adds an extra CA certificate to
 * the TLS defaults. Both the settings and the default QSslConfiguration belong to the whole
 * process, so the fixture saves them before a test and puts them back after it.
 */
#include "support/qt_printers.h"

#include "core/config/build_settings.h"

#include "support/test_ca.h"

#include <gtest/gtest.h>

#include <QSslConfiguration>

namespace {

class BuildSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_overrides = BuildSettings::instance().overrides();
    m_tls = QSslConfiguration::defaultConfiguration();
  }
  void TearDown() override {
    BuildSettings::instance().setOverrides(m_overrides);
    QSslConfiguration::setDefaultConfiguration(m_tls);
  }
  QJsonObject m_overrides;
  QSslConfiguration m_tls;
};

TEST_F(BuildSettingsTest, OverridesReadAsTextAndSwitches) {
  BuildSettings::instance().setOverrides(QJsonObject{
      {"apiBaseUrl", "https://127.0.0.1:1"}, {"port", 8443},       {"big", 1234567},     {"ratio", 0.25},
      {"flag", true},                        {"coverageHeartbeat", "Off"}, {"nested", QJsonObject{}},
  });
  const auto& s = BuildSettings::instance();
  struct Case {
    const char* key;
    QString expected;
  };
  // Numbers must come back as plain text, so 1234567 may not turn into an exponent form. An object
  // has no text form and gives the fallback, as an unknown key does. webBaseUrl is not overridden,
  // yet it answers with a value of its own instead of the fallback.
  for (const Case& c : {Case{"apiBaseUrl", "https://127.0.0.1:1"}, Case{"port", "8443"}, Case{"big", "1234567"},
                        Case{"ratio", "0.25"}, Case{"flag", "true"}, Case{"nested", "fallback"},
                        Case{"webBaseUrl", "https://halvix.com"}, Case{"absent", "fallback"}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(s.string(c.key, "fallback"), c.expected);
  }
  EXPECT_TRUE(s.isOn("flag"));
  // The override is the text "Off" with a capital letter, and it has to count as switched off.
  EXPECT_FALSE(s.isOn("coverageHeartbeat"));
  EXPECT_EQ(s.all().value("port").toInt(), 8443);
}

TEST_F(BuildSettingsTest, AnExtraCaIsTrustedBesideTheSystemRoots) {
  const auto system = QSslConfiguration::systemCaCertificates();
  BuildSettings::instance().setOverrides(QJsonObject{{"extraCaCertificates", TestCa::instance().caCertPath()}});
  BuildSettings::instance().applyTrustedCertificates();
  BuildSettings::instance().applyTrustedCertificates();  // twice adds nothing more
  const auto trusted = QSslConfiguration::defaultConfiguration().caCertificates();
  // The path was applied twice, yet the certificate may appear once; the size check below confirms
  // that nothing else was added.
  EXPECT_EQ(trusted.count(TestCa::instance().caCertificate()), 1);
  for (const auto& root : system) ASSERT_TRUE(trusted.contains(root)) << root.subjectDisplayName().toStdString();
  EXPECT_EQ(trusted.size(), system.size() + 1);
}

}  // namespace
