// The glyphs the components paint: each one draws, no two look alike, the
// directional ones turn round for right to left, and a sheet of them in
// shots/design_system/ for a look.

#include "core/design_system/widgets/halvix_glyphs.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

namespace {

const std::vector<HalvixGlyph>& allGlyphs() {
  static const std::vector<HalvixGlyph> all = [] {
    std::vector<HalvixGlyph> out;
    for (int g = 0; g <= static_cast<int>(HalvixGlyph::micOffOutlined); ++g) out.push_back(static_cast<HalvixGlyph>(g));
    return out;
  }();
  return all;
}

QImage drawn(HalvixGlyph glyph, Qt::LayoutDirection direction = Qt::LeftToRight) {
  return HalvixGlyphs::pixmap(glyph, 24, Qt::black, 1.0, direction).toImage().convertToFormat(QImage::Format_ARGB32);
}

int inked(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 40;
  return n;
}

}  // namespace

TEST(HalvixGlyphsTest, EveryGlyphDrawsItsOwnPicture) {
  const auto& all = allGlyphs();
  for (size_t i = 0; i < all.size(); ++i) {
    const QImage a = drawn(all[i]);
    EXPECT_GT(inked(a), 12) << "glyph " << i << " draws next to nothing";
    for (size_t j = 0; j < i; ++j) EXPECT_NE(a, drawn(all[j])) << "glyphs " << j << " and " << i << " look the same";
  }
}

TEST(HalvixGlyphsTest, OnlyGlyphsThatPointAlongTheLineAreMirrored) {
  for (HalvixGlyph glyph : allGlyphs()) {
    const bool directional = glyph == HalvixGlyph::arrowBack || glyph == HalvixGlyph::chevronRight;
    const QImage ltr = drawn(glyph);
    const QImage rtl = drawn(glyph, Qt::RightToLeft);
    SCOPED_TRACE(static_cast<int>(glyph));
    if (directional) {
      EXPECT_EQ(rtl, ltr.mirrored(true, false));
      EXPECT_NE(rtl, ltr);
    } else {
      EXPECT_EQ(rtl, ltr);
    }
  }
}

TEST(HalvixGlyphsTest, Sheet) {
  const auto& all = allGlyphs();
  const int cell = 40;
  QImage sheet(cell * 8, cell * int((all.size() + 7) / 8), QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  for (size_t i = 0; i < all.size(); ++i) {
    const QPoint at(int(i % 8) * cell + 4, int(i / 8) * cell + 4);
    p.drawPixmap(at, HalvixGlyphs::pixmap(all[i], 32, QColor(20, 60, 70), 1.0));
  }
  p.end();
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("design_system"));
  QDir().mkpath(dir.path());
  EXPECT_TRUE(sheet.save(dir.filePath("glyphs.png")));
}
