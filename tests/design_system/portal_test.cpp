#include "fake_portal.h"

#include "core/theme/system_appearance.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// Runs only on the private bus its CTest entry starts: on a desktop's own bus
// the real portal owns the name.
bool onPrivateBus() {
  return qEnvironmentVariableIsSet("HALVIX_PRIVATE_BUS") && QDBusConnection::sessionBus().isConnected();
}

TEST(Portal, ReadsAndFollowsTheDesktopAppearance) {
  if (!onPrivateBus()) GTEST_SKIP() << "needs the private session bus";
  FakeSettingsPortal portal;
  ASSERT_TRUE(portal.publish());
  SystemAppearance appearance;
  appearance.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return appearance.brightness() == HalvixBrightness::dark; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !appearance.animationsEnabled(); }, 5000));

  Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant::fromValue(uint(2))));
  EXPECT_TRUE(QTest::qWaitFor([&] { return appearance.brightness() == HalvixBrightness::light; }, 5000));
  Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant::fromValue(uint(1))));
  EXPECT_TRUE(QTest::qWaitFor([&] { return appearance.brightness() == HalvixBrightness::dark; }, 5000));
  // Other keys leave it alone.
  Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                               QDBusVariant(QVariant::fromValue(uint(0))));
  QTest::qWait(50);
  EXPECT_EQ(appearance.brightness(), HalvixBrightness::dark);
  portal.unpublish();
}

TEST(Portal, AbsentPortalMeansLight) {
  if (!onPrivateBus()) GTEST_SKIP() << "needs the private session bus";
  SystemAppearance appearance;
  appearance.start();
  QTest::qWait(100);
  EXPECT_EQ(appearance.brightness(), HalvixBrightness::light);
  EXPECT_TRUE(appearance.animationsEnabled());
}

}  // namespace
