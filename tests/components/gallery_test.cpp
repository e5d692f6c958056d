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

#include <gtest/gtest.h>

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using ComponentGallery::arabic;
using ComponentGallery::buildPage;
using ComponentGallery::english;


TEST(ComponentGallery, RendersEveryDesignLightDarkAndRightToLeft) {
  const QString out = QDir(qEnvironmentVariable("HALVIX_BIN_DIR", QDir::currentPath())).filePath("components-gallery");
  QDir().mkpath(out);
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  HalvixMotion::setReduced(true);
  struct Page {
    HalvixDesign design;
    HalvixThemeMode mode;
    bool rtl;
  };
  QList<Page> pages;
  for (auto d : kHalvixDesigns)
    for (auto m : {HalvixThemeMode::light, HalvixThemeMode::dark}) pages.append({d, m, false});
  pages.append({HalvixDesign::horizon, HalvixThemeMode::dark, true});
  pages.append({HalvixDesign::tidal, HalvixThemeMode::light, true});
  for (const Page& pg : pages) {
    const HalvixPalette palette = HalvixDesignMeta::defaultPalette(pg.design);
    host.setThemes(HalvixTokens::themeFor(pg.design, palette, HalvixBrightness::light),
                   HalvixTokens::themeFor(pg.design, palette, HalvixBrightness::dark), pg.mode);
    HalvixTextValue phone(QStringLiteral("+447400123456"));
    std::unique_ptr<QWidget> page(buildPage(pg.rtl ? arabic() : english(), pg.rtl ? Qt::RightToLeft : Qt::LeftToRight, &phone));
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(1360, 1200);
    page->show();
    QCoreApplication::processEvents();
    const QImage img = page->grab().toImage();
    const QString name = halvixName(pg.design) + QLatin1Char('-') + halvixName(pg.mode) + (pg.rtl ? "-rtl" : "");
    ASSERT_TRUE(img.save(QDir(out).filePath(name + ".png"))) << name.toStdString();
    // The page is more than its background.
    const QRgb bg = img.pixel(2, 2);
    int other = 0;
    for (int y = 0; y < img.height(); y += 7)
      for (int x = 0; x < img.width(); x += 7) other += img.pixel(x, y) != bg;
    EXPECT_GT(other, 2000) << name.toStdString();
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
      }
    }
  }
  HalvixMotion::setReduced(false);
}
