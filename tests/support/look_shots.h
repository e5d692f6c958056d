#pragma once

// Pictures of a page in the tidal design's light and dark looks and in
// Arabic (right to left), as "<name>_light.png", "<name>_dark.png" and
// "<name>_rtl.png" under $HALVIX_SHOT_DIR/<area>/. The looks are started on
// the first picture and put back to the system's by `end`. A picture given
// what it is there to show (`Shows`) is checked in each look before it is
// saved: its parts shown whole, its texts in the look's language, mirrored
// in Arabic.

#include "support/look_check.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/halvix_context.h"
#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

class LookShots {
public:
  explicit LookShots(FakeClock& clock) : m_clock(clock) {}
  ~LookShots() { end(); }
  LookShots(const LookShots&) = delete;
  LookShots& operator=(const LookShots&) = delete;

  // `make` builds the picture for the look in effect, once per look.
  void take(const QString& area, const QString& name, const std::function<QWidget*()>& make, QSize size,
            const Shows& shows = {}) {
    QHash<QString, QRect> leftToRight;
    eachLook(area, name, [&](bool rtl) {
      // The theme blends in over the clock.
      m_clock.advance(Millis(1000));
      QTest::qWait(60);
      std::unique_ptr<QWidget> picture(make());
      picture->setAutoFillBackground(true);
      QPalette pal = picture->palette();
      pal.setColor(QPalette::Window, hv().bg);
      picture->setPalette(pal);
      picture->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
      picture->resize(size);
      picture->show();
      (void)driveUntil(m_clock, [] { return false; }, 80);
      check(name, picture.get(), shows, rtl, leftToRight);
      return picture->grab().toImage();
    });
  }

  // A window that lives on, as it is in each look (its clock left alone),
  // and back to left to right afterwards; `check` looks at it in each look
  // before the picture is taken.
  void takeOf(const QString& area, const QString& name, QWidget* window,
              const std::function<void(bool rtl)>& settle = {}) {
    takeOf(area, name, window, Shows{}, settle);
  }
  void takeOf(const QString& area, const QString& name, QWidget* window, const Shows& shows,
              const std::function<void(bool rtl)>& settle = {}) {
    QHash<QString, QRect> leftToRight;
    eachLook(area, name, [&](bool rtl) {
      window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
      QTest::qWait(300);
      if (settle) settle(rtl);
      check(name, window, shows, rtl, leftToRight);
      return window->grab().toImage();
    });
    runTask(LocaleController::instance().setLocale(std::nullopt));
    window->setLayoutDirection(Qt::LeftToRight);
  }

  // The system's look and language again, when pictures were taken.
  void end() {
    if (!m_root) return;
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    m_root.reset();
  }

private:
  // The light look comes first: the places of its parts are the ones the
  // Arabic look mirrors.
  static void check(const QString& name, QWidget* window, const Shows& shows, bool rtl,
                    QHash<QString, QRect>& leftToRight) {
    if (shows.parts.isEmpty()) return;
    if (!rtl && leftToRight.isEmpty()) leftToRight = LookCheck::places(window, shows.parts);
    const QStringList problems =
        LookCheck::problems(window, shows, rtl ? QStringLiteral("ar") : QStringLiteral("en"),
                            rtl ? leftToRight : QHash<QString, QRect>{});
    for (const QString& problem : problems)
      ADD_FAILURE() << qPrintable(name) << (rtl ? " (Arabic): " : ": ") << qPrintable(problem);
  }

  void eachLook(const QString& area, const QString& name, const std::function<QImage(bool rtl)>& shoot) {
    if (!m_root) start();
    const QByteArray root = qgetenv("HALVIX_SHOT_DIR");
    const QDir dir(QDir(root.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(root)).filePath(area));
    QDir().mkpath(dir.path());
    struct Look {
      const char* suffix;
      HalvixThemeMode mode;
      const char* locale;
    };
    for (const Look& look : {Look{"light", HalvixThemeMode::light, nullptr}, Look{"dark", HalvixThemeMode::dark, nullptr},
                             Look{"rtl", HalvixThemeMode::light, "ar"}}) {
      runTask(AppTheme::setMode(look.mode));
      runTask(LocaleController::instance().setLocale(look.locale ? std::optional(AppLocale(look.locale)) : std::nullopt));
      const QImage image = shoot(look.locale != nullptr);
      EXPECT_FALSE(image.isNull());
      EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, QString::fromLatin1(look.suffix)))));
    }
  }
  void start() {
    m_root = std::make_unique<AppThemeRoot>();
    m_root->start();
    runTask(AppTheme::setDesign(HalvixDesign::tidal));
    runTask(AppTheme::setPalette(HalvixPalette::tidal));
  }

  FakeClock& m_clock;
  std::unique_ptr<AppThemeRoot> m_root;
};
