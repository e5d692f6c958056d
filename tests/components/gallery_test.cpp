// Renders the components in every design, light and dark, and once right to
// left with Arabic text, to PNG files in the build folder for people to look
// at; checks that each page paints and that texts stay plain.

#include "component_gallery_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_otp_field.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_phone_field.h"
#include "core/i18n/locale_controller.h"
#include "support/glyph_check.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest/QTest>

using ComponentGallery::arabic;
using ComponentGallery::buildPage;
using ComponentGallery::english;


TEST(ComponentGallery, RendersEveryDesignLightDarkAndRightToLeft) {
  // HALVIX_SHOT_DIR picks where the pictures go, and without it they land under the system's temp
  // folder. The folder is made first because QImage::save does not create missing directories.
  const QString out = QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("components-gallery");
  QDir().mkpath(out);
  auto& host = HalvixThemeHost::instance();
  // Each page is grabbed after a single round of events, so a transition still running would be
  // caught halfway.
  host.setAnimationsEnabled(false);
  HalvixMotion::setReduced(true);
  struct Page {
    HalvixDesign design;
    HalvixThemeMode mode;
    bool rtl;
  };
  QList<Page> pages;
  // Two pages for each design, then two right-to-left extras, so N designs give 2N + 2 pictures.
  for (auto d : kHalvixDesigns)
    for (auto m : {HalvixThemeMode::light, HalvixThemeMode::dark}) pages.append({d, m, false});
  pages.append({HalvixDesign::horizon, HalvixThemeMode::dark, true});
  pages.append({HalvixDesign::tidal, HalvixThemeMode::light, true});
  for (const Page& pg : pages) {
    const HalvixPalette palette = HalvixDesignMeta::defaultPalette(pg.design);
    // Both brightnesses are handed over every time and the mode chooses between them. This comes
    // before buildPage, so the widgets are built under the theme they are grabbed in.
    host.setThemes(HalvixTokens::themeFor(pg.design, palette, HalvixBrightness::light),
                   HalvixTokens::themeFor(pg.design, palette, HalvixBrightness::dark), pg.mode);
    // Declared before the page on purpose: locals are destroyed in reverse order, so the page,
    // which was given this value's address, goes first.
    HalvixTextValue phone(QStringLiteral("+447400123456"));
    std::unique_ptr<QWidget> page(buildPage(pg.rtl ? arabic() : english(), pg.rtl ? Qt::RightToLeft : Qt::LeftToRight, &phone));
    // Has to be set before show(). The page is then laid out and counts as visible without a
    // window appearing on the desktop.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(1360, 1200);
    page->show();
    QCoreApplication::processEvents();
    const QImage img = page->grab().toImage();
    // The suffix keeps pictures apart: horizon in dark is rendered in both directions, and without
    // "-rtl" the second would overwrite the first.
    const QString name = halvixName(pg.design) + QLatin1Char('-') + halvixName(pg.mode) + (pg.rtl ? "-rtl" : "");
    ASSERT_TRUE(img.save(QDir(out).filePath(name + ".png"))) << name.toStdString();
    // The page is more than its background.
    const QRgb bg = img.pixel(2, 2);
    int other = 0;
    // Every seventh pixel each way is enough. An image of 1360 by 1200 gives 195 x 172 = 33540
    // samples, so more than 2000 means roughly 6 percent of the page differs from its corner
    // pixel.
    for (int y = 0; y < img.height(); y += 7)
      for (int x = 0; x < img.width(); x += 7) other += img.pixel(x, y) != bg;
    EXPECT_GT(other, 2000) << name.toStdString();
    // A QLabel starts as Qt::AutoText, which renders text that looks like markup as rich text, so
    // a label passes only if its format was set to plain. Hidden labels are checked too.
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
      }
    }
  }
  HalvixMotion::setReduced(false);
}

// The page in Persian, Arabic and Chinese, for a look: every label draws its
// letters, none as the empty "missing glyph" box.
TEST(ComponentGallery, PersianArabicAndChineseDrawTheirLetters) {
  const QDir out(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("components"));
  QDir().mkpath(out.path());
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  HalvixMotion::setReduced(true);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark),
                 HalvixThemeMode::light);
  struct Language {
    // Used three ways: as the locale to switch to, as the trace shown with a failure, and in the
    // picture's file name.
    const char* code;
    ComponentGallery::Texts texts;
    Qt::LayoutDirection direction;
  };
  const std::vector<Language> languages = {{"fa", ComponentGallery::persian(), Qt::RightToLeft},
                                           {"ar", ComponentGallery::arabic(), Qt::RightToLeft},
                                           {"zh", ComponentGallery::chinese(), Qt::LeftToRight}};
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    // Switched before the page is built, so anything the widgets look up while they are
    // constructed is already in this language.
    ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(language.code)))));
    HalvixTextValue phone(QStringLiteral("+447400123456"));
    std::unique_ptr<QWidget> page(buildPage(language.texts, language.direction, &phone));
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(1360, 1200);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->grab().save(out.filePath(QStringLiteral("gallery_%1.png").arg(QLatin1String(language.code)))));
    int labels = 0;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      // isVisible() is true only when all the parents are shown as well, so this relies on the
      // show() above.
      if (label->text().isEmpty() || !label->isVisible()) continue;
      ++labels;
      EXPECT_EQ(GlyphCheck::missingGlyphs(label->text(), label->font()), 0) << label->text().toStdString();
    }
    // Without a minimum, a page with no visible labels would pass the glyph check by having
    // nothing to check.
    EXPECT_GT(labels, 10);
  }
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(std::nullopt)));
  HalvixMotion::setReduced(false);
}

namespace {

// Pixels of a flag's own colours (not grey, not the button's tint) inside `box`.
int colourfulPixels(const QImage& img, const QRect& box) {
  int n = 0;
  // QRect::bottom() and right() are the last pixel inside the box, hence <=. An empty box runs no
  // loop and gives 0. The box is in image pixels and must lie within the image.
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = QColor::fromRgb(img.pixel(x, y));
      // Both scales run to 255. Red (200, 16, 46) has saturation 234 and value 200, so it counts;
      // a pale tint (200, 220, 255) has saturation 55 and does not. Near black (30, 0, 0) is fully
      // saturated, and only the value test keeps it out.
      n += c.hsvSaturation() > 120 && c.value() > 60;
    }
  return n;
}

}  // namespace

// Flags in the phone field and the country picker, light and dark, and the
// picker once right to left in Arabic: shots for people, and a check that
// the flag is drawn in colour rather than as an empty box.
TEST(ComponentGallery, FlagsInThePhoneFieldAndPicker) {
  const QString out = QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath(QStringLiteral("components"));
  QDir().mkpath(out);
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  struct Shot {
    HalvixThemeMode mode;
    bool rtl;
    const char* name;
  } shots[] = {{HalvixThemeMode::light, false, "flags-light"},
               {HalvixThemeMode::dark, false, "flags-dark"},
               {HalvixThemeMode::light, true, "flags-rtl"}};
  for (const Shot& shot : shots) {
    if (shot.rtl) {
      ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("ar")))));
    }
    host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light),
                   HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark), shot.mode);
    QWidget window;
    window.setLayoutDirection(shot.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    window.setAutoFillBackground(true);
    // A plain QWidget fills itself from its palette, so the theme's background is copied there,
    // after setThemes so that it belongs to this shot's mode.
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, hv(&window).bg);
    window.setPalette(pal);
    window.resize(480, 760);
    HalvixTextValue phone(QStringLiteral("+447400123456"));
    auto* field = new HalvixPhoneField(&phone, {}, &window);
    field->setGeometry(16, 16, 448, 90);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    // Taken before the click, so an open picker cannot cover the field.
    const QImage fieldShot = window.grab().toImage();
    QWidget* button = field->countryButton();
    // A 32 by 30 patch near the button's top left corner, 960 pixels of which more than 60 must be
    // colourful. It is mapped to the window because the picture is of the window.
    const QRect flagBox(button->mapTo(&window, QPoint(8, 10)), QSize(32, 30));
    EXPECT_GT(colourfulPixels(fieldShot, flagBox), 60) << shot.name << ": the field's flag";

    QTest::mouseClick(button, Qt::LeftButton);
    auto* picker = window.findChild<QWidget*>(QStringLiteral("halvix-country-picker"));
    ASSERT_NE(picker, nullptr);
    QCoreApplication::processEvents();
    const QImage img = window.grab().toImage();
    ASSERT_TRUE(img.save(QDir(out).filePath(QString::fromLatin1(shot.name) + ".png")));
    auto* list = picker->findChild<QListView*>(QStringLiteral("halvix-country-list"));
    ASSERT_NE(list, nullptr);
    // Takes whichever row lies at the top of the viewport. If none does, the index is invalid, the
    // rectangle is empty and the count of 0 fails the check below.
    const QRect firstRow = list->visualRect(list->model()->index(list->indexAt(QPoint(4, 4)).row(), 0));
    // visualRect answers in viewport coordinates, so the mapping starts from the viewport rather
    // than the list.
    const QRect rowInWindow(list->viewport()->mapTo(&window, firstRow.topLeft()), firstRow.size());
    EXPECT_GT(colourfulPixels(img, rowInWindow), 60) << shot.name << ": the picker's flags";
    if (shot.rtl) {
      EXPECT_EQ(picker->layoutDirection(), Qt::RightToLeft);
      ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("en")))));
    }
  }
}
