#pragma once

// The groups, health, discovery and hub pages offscreen: shots in light, dark
// and Arabic (right to left) under shots/device_groups/, and label lookups.

#include "support/device_screen_world.h"

#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

class DeviceGroupsScreenWorld : public DeviceScreenWorld {
protected:
  // Light and dark, then Arabic right to left in light.
  void threeShots(const QString& name, QWidget* window) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("device_groups"));
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      EXPECT_TRUE(window->grab().save(
          dir.filePath(QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"))));
    }
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    window->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    EXPECT_TRUE(window->grab().save(dir.filePath(name + QStringLiteral("_ar.png"))));
    runTask(LocaleController::instance().setLocale(std::nullopt));
    window->setLayoutDirection(Qt::LeftToRight);
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }
  // The labels named `name` once the app has turned to Arabic, and back.
  QStringList textsInArabic(QWidget* root, const char* name) {
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    settleTheme();
    const QStringList shown = texts(root, name);
    runTask(LocaleController::instance().setLocale(std::nullopt));
    settleTheme();
    return shown;
  }
  static QStringList texts(QWidget* root, const char* name) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
    return out;
  }
};
