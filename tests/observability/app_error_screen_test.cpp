/*
 * Exercises the page shown in place of one whose building throws: its texts, buttons, icons,
 * colours and layout. The fixture installs an in-memory crash transport and the error boundary
 * before a test, and empties the navigation callbacks and setting overrides after it. Layout
 * direction and platform brightness are process-wide too, but the fixture leaves them alone, so
 * the tests that change them put them back in their last lines. Widgets are looked up by object
 * name, which makes those names part of the contract. Pixel checks compare summed channel
 * differences with a threshold, because antialiasing rules out exact colours.
 */
#include "core/observability/crash_reporter.h"
#include "core/shared/widgets/app_error_screen.h"
#include "core/shared/widgets/error_boundary.h"
#include "core/theme/system_appearance.h"
#include "support/memory_crash_transport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

class AppErrorScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    MemoryCrashTransport::install();
    installGlobalErrorBoundary();
  }
  void TearDown() override {
    // The callbacks outlive a test unless emptied, and those set by the button test refer to its
    // local variables.
    AppErrorNavigation::global() = {};
    BuildSettings::instance().setOverrides({});
  }
};

TEST_F(AppErrorScreenTest, AScreenThatThrowsWhileBuildingIsReplaced) {
  // The parent is null, so the unique_ptr is the sole owner of whatever widget comes back.
  std::unique_ptr<QWidget> page(ErrorBoundary::build([](QWidget*) -> QWidget* { throw std::runtime_error("bad layout"); },
                                                     nullptr, "devices"));
  // The cast gives null for a widget of another class, and the assertion then ends the test before
  // the pointer is used.
  auto* screen = qobject_cast<AppErrorScreen*>(page.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->findChild<QLabel*>("app-error-title")->text(), "Something went wrong");
  EXPECT_EQ(screen->findChild<QLabel*>("app-error-body")->text(),
            "This screen hit a problem and could not be shown. You can go back and try again.");
  // The boundary leaves its trace as the newest breadcrumb; the name passed as the third argument
  // comes back under "library".
  const auto crumb = CrashReporter::instance().breadcrumbs().last();
  EXPECT_EQ(crumb.category, "ui.error_boundary");
  EXPECT_TRUE(crumb.message.contains("bad layout"));
  EXPECT_EQ(crumb.data.value("library").toString(), "devices");

  // A builder that succeeds gets its own pointer back, not a wrapper. The widget lives on the
  // stack, so nothing may take ownership of it here.
  QWidget ok;
  EXPECT_EQ(ErrorBoundary::build([&](QWidget*) { return &ok; }), &ok);
}

TEST_F(AppErrorScreenTest, ButtonsLeaveThroughTheNavigator) {
  struct Case {
    const char* button;
    bool canPop;
    QStringList expected;
  };
  const Case cases[] = {
      {"app-error-back", true, {"pop"}},
      {"app-error-back", false, {"dashboard"}},  // the first route
      {"app-error-home", true, {"dashboard"}},
  };
  for (const auto& c : cases) {
    QStringList calls;
    // The callbacks answer whether a page can be popped, pop it, and go to the dashboard, in that
    // order. They hold references to this round's list and case, so they are set anew in each
    // round. Comparing whole lists also catches a button that calls both ways out: Back with
    // canPop false must give exactly {"dashboard"}.
    AppErrorNavigation::global() = {[&] { return c.canPop; }, [&] { calls << "pop"; }, [&] { calls << "dashboard"; }};
    AppErrorScreen screen;
    screen.findChild<QPushButton*>(c.button)->click();
    EXPECT_EQ(calls, c.expected) << c.button;
  }
  // The callbacks of the last round refer to a list that has gone out of scope, so they must be
  // dropped before the next click.
  AppErrorNavigation::global() = {};  // no navigator yet: nothing happens
  AppErrorScreen screen;
  EXPECT_NO_THROW(screen.findChild<QPushButton*>("app-error-back")->click());
}

// The icons are the design's glyphs in each button's own colour, not the
// platform's folder and arrow pictures.
TEST_F(AppErrorScreenTest, IconsAreTheDesignsGlyphsInTheButtonsColours) {
  struct Case {
    const char* button;
    QColor color;
  };
  const Case cases[] = {{"app-error-home", QColor(QLatin1String(AppErrorScreen::accentColor))},
                        {"app-error-back", QColor(QStringLiteral("#0A0A0A"))}};
  AppErrorScreen screen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto* button = screen.findChild<QPushButton*>(c.button);
    ASSERT_TRUE(button);
    // A ratio of 1.0 keeps the picture within 18 by 18 pixels, and ARGB32 is not premultiplied, so
    // a partly transparent pixel still shows its true colour.
    const QImage icon = button->icon().pixmap(QSize(18, 18), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < icon.height(); ++y) {
      for (int x = 0; x < icon.width(); ++x) {
        const QColor at = icon.pixelColor(x, y);
        // Faint pixels at the antialiased edges are left out, as their colour is too imprecise to
        // compare.
        if (at.alpha() < 200) continue;
        ++inked;
        // The three channel differences are added up. Against #0A0A0A, which is 10 in each
        // channel, a pixel of 17,17,17 differs by 21 and passes, while 18,18,18 differs by 24 and
        // fails.
        EXPECT_LT(std::abs(at.red() - c.color.red()) + std::abs(at.green() - c.color.green()) +
                      std::abs(at.blue() - c.color.blue()),
                  24)
            << "pixel " << x << "," << y << " is " << at.name().toStdString();
      }
    }
    // An icon that draws nothing would pass the loop without a single comparison, so a minimum of
    // ink is required as well.
    EXPECT_GT(inked, 12) << "the icon draws";
  }
  auto* mark = screen.findChild<QLabel*>("app-error-icon");
  ASSERT_TRUE(mark);
  EXPECT_TRUE(mark->text().isEmpty());
  EXPECT_FALSE(mark->pixmap().isNull()) << "a drawn error mark";
}

// The platform's brightness, not the app's theme; left to right even when
// the app is laid out right to left.
TEST_F(AppErrorScreenTest, FollowsThePlatformBrightnessAndStaysLeftToRight) {
  struct Case {
    const char* name;
    HalvixBrightness platform;
    bool darkBackground;
  };
  const Case cases[] = {{"light", HalvixBrightness::light, false}, {"dark", HalvixBrightness::dark, true}};
  const auto previousBrightness = SystemAppearance::instance().brightness();
  // Set before a screen is built, so that one which merely inherits the application's direction
  // would come out right to left and fail below.
  QApplication::setLayoutDirection(Qt::RightToLeft);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemAppearance::instance().setBrightness(c.platform);
    AppErrorScreen screen;
    screen.resize(480, 640);
    screen.show();
    // Showing and laying out happen through events; without this the grab and the positions could
    // predate the final layout.
    QApplication::processEvents();
    const QImage shot = screen.grab().toImage();
    // Lightness runs from 0 to 255, so 128 parts dark from light without tying the test to exact
    // background colours. The pixel lies near the top left corner, away from the content.
    EXPECT_EQ(shot.pixelColor(4, 4).lightness() < 128, c.darkBackground);
    EXPECT_EQ(screen.layoutDirection(), Qt::LeftToRight);
    auto* home = screen.findChild<QPushButton*>("app-error-home");
    auto* back = screen.findChild<QPushButton*>("app-error-back");
    // Both positions are mapped to the screen, since x() alone is relative to a button's own
    // parent.
    EXPECT_LT(home->mapTo(&screen, QPoint(0, 0)).x(), back->mapTo(&screen, QPoint(0, 0)).x()) << "Home, then Go back";
    // The pictures go to HALVIX_SHOT_DIR, or to the temporary folder when it is unset, for example
    // as app_error_screen_dark.png. The results of mkpath and save are not checked, so an
    // unwritable folder does not fail the test.
    const QString dir = QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("observability");
    QDir().mkpath(dir);
    shot.save(QDir(dir).filePath(QStringLiteral("app_error_screen_%1.png").arg(QLatin1String(c.name))));
  }
  QApplication::setLayoutDirection(Qt::LeftToRight);
  SystemAppearance::instance().setBrightness(previousBrightness);
}

// A button's icon sits next to its label, whichever way the app reads: the
// widest run of blank columns between the first and the last ink is no wider
// than the spacing between the two.
TEST_F(AppErrorScreenTest, AButtonsIconSitsNextToItsLabel) {
  // Walks the columns from left to right, counting blank ones since the last ink. The count is
  // compared at the next inked column, so the left margin is skipped because nothing was inked
  // yet, and the right margin because no ink follows. Blank 5, ink 2, blank 8, ink 10, blank 5
  // gives 8; a picture without ink gives 0.
  const auto widestGap = [](const QImage& image, const QColor& background) {
    int widest = 0;
    int run = 0;
    bool inked = false;
    for (int x = 0; x < image.width(); ++x) {
      bool ink = false;
      // Inside the border, away from the rounded corners.
      for (int y = 6; y < image.height() - 6 && !ink; ++y) {
        const QColor at = image.pixelColor(x, y);
        // The difference can reach 765. On white, a pixel of 220,220,220 differs by 105 and is
        // ink, while 230,230,230 differs by 75 and counts as background.
        ink = std::abs(at.red() - background.red()) + std::abs(at.green() - background.green()) +
                  std::abs(at.blue() - background.blue()) >
              96;
      }
      if (ink) {
        if (inked) widest = std::max(widest, run);
        inked = true;
        run = 0;
      } else {
        ++run;
      }
    }
    return widest;
  };
  const auto previousBrightness = SystemAppearance::instance().brightness();
  // The background colours in the cases below belong to the light look, so the brightness is
  // pinned first.
  SystemAppearance::instance().setBrightness(HalvixBrightness::light);
  for (const Qt::LayoutDirection app : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(app == Qt::LeftToRight ? "app left to right" : "app right to left");
    QApplication::setLayoutDirection(app);
    AppErrorScreen screen;
    screen.resize(480, 640);
    screen.show();
    QApplication::processEvents();
    struct Case {
      const char* button;
      QColor background;
    };
    const Case cases[] = {{"app-error-home", Qt::white}, {"app-error-back", QColor(QLatin1String(AppErrorScreen::accentColor))}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.button);
      auto* button = screen.findChild<QPushButton*>(c.button);
      ASSERT_TRUE(button);
      // Only the inside of the border, over the screen's own background.
      const QRect at(button->mapTo(&screen, QPoint(0, 0)), button->size());
      // Three pixels go from the left and right, so a button 120 wide is examined over 114. The
      // top and bottom stay, because widestGap skips six rows there itself.
      const QImage inside = screen.grab(at.adjusted(3, 0, -3, 0)).toImage();
      EXPECT_LE(widestGap(inside, c.background), 10) << "icon and label " << button->width() << " px wide";
    }
  }
  QApplication::setLayoutDirection(Qt::LeftToRight);
  SystemAppearance::instance().setBrightness(previousBrightness);
}
