#include "fake_portal.h"
#include "support/private_bus.h"

#include "core/design_system/widgets/halvix_motion.h"
#include "core/theme/app_theme_root.h"
#include "core/theme/system_appearance.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The Portal tests run only on the private bus their CTest entry starts: on a
// desktop's own bus the real portal owns the name.

TEST(Portal, ReadsAndFollowsTheDesktopAppearance) {
  if (!PrivateBus::isSession()) GTEST_SKIP() << "needs the private session bus";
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

TEST(Portal, ReducedMotionFollowsTheDesktopLive) {
  if (!PrivateBus::isSession()) GTEST_SKIP() << "needs the private session bus";
  FakeSettingsPortal portal;
  portal.animations = false;
  ASSERT_TRUE(portal.publish());
  SystemAppearance appearance;
  AppThemeRoot root(nullptr, &appearance);
  root.start();
  // Read at start, then followed.
  EXPECT_TRUE(QTest::qWaitFor([] { return HalvixMotion::reduced(); }, 5000));
  auto toggle = [&](bool on) {
    Q_EMIT portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                                 QDBusVariant(QVariant(on)));
  };
  toggle(true);
  EXPECT_TRUE(QTest::qWaitFor([] { return !HalvixMotion::reduced(); }, 5000));
  toggle(false);
  EXPECT_TRUE(QTest::qWaitFor([] { return HalvixMotion::reduced(); }, 5000));
  HalvixMotion::setReduced(false);
  portal.unpublish();
}

// A bus of the test's own on which the portal is activatable: its service
// file starts a script that leaves a mark. Reading the appearance there must
// not start it.
TEST(SystemAppearance, StartsNoPortalWhenNoneRuns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString services = dir.filePath(QStringLiteral("services"));
  ASSERT_TRUE(QDir().mkpath(services));
  const QString mark = dir.filePath(QStringLiteral("started"));
  const QString script = dir.filePath(QStringLiteral("portal.sh"));
  {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  {
    QFile f(services + QStringLiteral("/org.freedesktop.portal.Desktop.service"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=%1\n").arg(script).toUtf8());
  }
  PrivateBus daemon({services});
  ASSERT_TRUE(daemon.start()) << daemon.error().toStdString();
  const QString address = daemon.address();
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("appearance-test"));
    ASSERT_TRUE(bus.isConnected());
    {
      SystemAppearance appearance(bus);
      appearance.start();
      QTest::qWait(300);
      EXPECT_EQ(appearance.brightness(), HalvixBrightness::light);
      EXPECT_TRUE(appearance.animationsEnabled());
    }
    EXPECT_FALSE(QFile::exists(mark)) << "the portal was started";

    // The same bus does start it for a call that allows it, so the mark would show.
    QDBusMessage read = QDBusMessage::createMethodCall(SystemAppearance::kPortalService, SystemAppearance::kPortalPath,
                                                       SystemAppearance::kSettingsInterface, QStringLiteral("Read"));
    read << SystemAppearance::kAppearanceNamespace << SystemAppearance::kColorSchemeKey;
    bus.call(read, QDBus::Block, 2000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 5000));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("appearance-test"));
}

TEST(Portal, AbsentPortalMeansLight) {
  if (!PrivateBus::isSession()) GTEST_SKIP() << "needs the private session bus";
  SystemAppearance appearance;
  appearance.start();
  QTest::qWait(100);
  EXPECT_EQ(appearance.brightness(), HalvixBrightness::light);
  EXPECT_TRUE(appearance.animationsEnabled());
}

}  // namespace
