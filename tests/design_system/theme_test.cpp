#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_scroll_bars.h"
#include "core/design_system/halvix_theme.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace {

using B = HalvixBrightness;

TEST(ThemeBuilder, ShapesAndFontsFollowTheDesign) {
  struct Case {
    HalvixDesign design;
    bool pill;
    const char* heading;
    bool glassBars;
    qreal lineWidth;
  } cases[] = {
      {HalvixDesign::tidal, false, "Inter", true, 1.0},
      {HalvixDesign::daylight, false, "Inter", false, 1.25},
      {HalvixDesign::frost, false, "Inter", true, 1.0},
      {HalvixDesign::velocity, false, "Inter", false, 1.0},
      {HalvixDesign::horizon, true, "Poppins", false, 1.0},
  };
  for (const auto& c : cases) {
    for (auto palette : kHalvixPalettes) {
      for (auto b : {B::light, B::dark}) {
        SCOPED_TRACE(halvixName(c.design).toStdString() + "/" + halvixName(palette).toStdString());
        const HalvixTheme t = HalvixTokens::themeFor(c.design, palette, b);
        ASSERT_TRUE(t.colors.has_value());
        const HalvixColors& k = *t.colors;
        const HalvixStructure& s = HalvixDesignMeta::structure(c.design);
        EXPECT_EQ(k.design, c.design);
        EXPECT_EQ(k.palette, palette);
        EXPECT_EQ(t.brightness, b);
        EXPECT_EQ(t.buttonShape.pill, c.pill);
        if (!c.pill) {
          EXPECT_EQ(t.buttonShape.radius, s.controlRadius);
        }
        EXPECT_EQ(t.headingFamily, c.heading);
        EXPECT_EQ(t.fontFamily, "Inter");
        for (const auto* st : {&t.text.headlineLarge, &t.text.headlineMedium, &t.text.headlineSmall,
                               &t.text.titleLarge, &t.text.titleMedium, &t.appBar.title, &t.dialog.title})
          EXPECT_EQ(st->family, c.heading);
        for (const auto* st : {&t.text.bodyLarge, &t.text.bodyMedium, &t.text.bodySmall, &t.dialog.content})
          EXPECT_EQ(st->family, "Inter");
        EXPECT_EQ(t.text.headlineLarge.weight, 800);
        EXPECT_EQ(t.text.titleMedium.weight, 600);
        EXPECT_EQ(t.appBar.background, c.glassBars ? k.surfaceGlass : k.surface);
        EXPECT_EQ(t.bottomBar.background, c.glassBars ? k.surfaceGlass : k.surface);
        EXPECT_EQ(t.card.borderWidth, c.lineWidth);
        EXPECT_EQ(t.divider.thickness, c.lineWidth);
        EXPECT_EQ(t.card.radius, s.cardRadius);
        EXPECT_EQ(t.dialog.radius, s.cardRadius);
        EXPECT_EQ(t.bottomSheet.topRadius, s.cardRadius);
        EXPECT_EQ(t.bottomSheet.bottomRadius, 0);
        // Focused inputs: a 2 px primary outline; resting: 1 px borderStrong.
        EXPECT_EQ(t.input.focusColor, k.primary);
        EXPECT_EQ(t.input.focusWidth, 2);
        EXPECT_EQ(t.input.borderColor, k.borderStrong);
        EXPECT_EQ(t.input.borderWidth, 1);
        EXPECT_EQ(t.input.radius, s.controlRadius);
        // Snack bars and tooltips are the inverse of the page.
        EXPECT_EQ(t.snackBar.background, k.text);
        EXPECT_EQ(t.snackBar.foreground, k.bg);
        EXPECT_EQ(t.tooltip.background, k.text);
        EXPECT_EQ(t.tooltip.foreground, k.bg);
        EXPECT_EQ(t.snackBar.radius, s.controlRadius);
        EXPECT_EQ(t.scheme.onError, k.textInverse);
        EXPECT_EQ(t.switchTheme.trackOff, k.surfaceAlt);
        EXPECT_EQ(t.palette.color(QPalette::Window), k.bg);
        EXPECT_EQ(t.palette.color(QPalette::Base), k.surface);
        EXPECT_EQ(t.palette.color(QPalette::Highlight), k.primary);
        EXPECT_EQ(t.palette.color(QPalette::ToolTipBase), k.text);
      }
    }
  }
}

TEST(ThemeBuilder, LightAndDarkDifferOnlyInColours) {
  for (auto d : kHalvixDesigns) {
    const HalvixTheme light = HalvixTokens::themeFor(d, HalvixPalette::frost, B::light);
    const HalvixTheme dark = HalvixTokens::themeFor(d, HalvixPalette::frost, B::dark);
    EXPECT_EQ(light.buttonShape, dark.buttonShape);
    EXPECT_EQ(light.card.radius, dark.card.radius);
    EXPECT_EQ(light.input.radius, dark.input.radius);
    EXPECT_EQ(light.divider.thickness, dark.divider.thickness);
    EXPECT_EQ(light.headingFamily, dark.headingFamily);
    EXPECT_EQ(light.text.titleLarge.pixelSize, dark.text.titleLarge.pixelSize);
    EXPECT_EQ(light.colors->s(), dark.colors->s());
    EXPECT_NE(light.colors->bg, dark.colors->bg);
  }
}

TEST(ThemeBuilder, StyleSheetCarriesTheTokens) {
  const HalvixTheme t = HalvixTokens::themeFor(HalvixDesign::horizon, HalvixPalette::tidal, B::light);
  const QString sheet = t.styleSheet();
  EXPECT_TRUE(sheet.contains("QPushButton")) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains("rgba(10,124,114,1.000)"));  // tidal light primary
  EXPECT_TRUE(sheet.contains("border-radius: 18.00px"));  // pill
  EXPECT_TRUE(sheet.contains(":focus { border: 2.00px solid rgba(10,124,114,1.000)"));
}

// Scroll bars under the theme: thin, without arrow buttons, the thumb in
// the muted text colour of the brightness, in either layout direction.
TEST(ThemeBuilder, ScrollBarsAreThinThumbsWithoutArrows) {
  std::map<int, QColor> thumbs;
  for (const B brightness : {B::light, B::dark}) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      SCOPED_TRACE(std::string(brightness == B::dark ? "dark" : "light") + (direction == Qt::RightToLeft ? " rtl" : ""));
      const HalvixTheme theme = HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, brightness);
      QWidget page;
      page.setLayoutDirection(direction);
      page.setStyleSheet(theme.styleSheet() + QStringLiteral("\nQWidget#page { background: white; }"));
      page.setObjectName("page");
      page.setAttribute(Qt::WA_DontShowOnScreen);
      page.resize(200, 300);
      auto* column = new QVBoxLayout(&page);
      column->setContentsMargins(0, 0, 0, 0);
      auto* area = new QScrollArea(&page);
      area->setFrameShape(QFrame::NoFrame);
      auto* tall = new QWidget;
      tall->setMinimumHeight(3000);
      area->setWidget(tall);
      area->setWidgetResizable(true);
      column->addWidget(area);
      page.show();
      QApplication::processEvents();
      QScrollBar* bar = area->verticalScrollBar();
      ASSERT_TRUE(bar->isVisible());
      EXPECT_LE(bar->width(), 10);
      const bool atLeft = bar->mapTo(&page, QPoint(0, 0)).x() < page.width() / 2;
      EXPECT_EQ(atLeft, direction == Qt::RightToLeft);
      QStyleOptionSlider option;
      option.initFrom(bar);
      option.orientation = Qt::Vertical;
      option.minimum = bar->minimum();
      option.maximum = bar->maximum();
      option.pageStep = bar->pageStep();
      option.sliderPosition = option.sliderValue = bar->value();
      EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty())
          << "no arrow buttons";
      // The thumb sits at the top; the bottom of the bar is bare track.
      const QImage shot = page.grab().toImage();
      const QPoint inThumb = bar->mapTo(&page, QPoint(bar->width() / 2, 12));
      const QPoint inTrack = bar->mapTo(&page, QPoint(bar->width() / 2, bar->height() - 4));
      EXPECT_NE(shot.pixelColor(inThumb), shot.pixelColor(inTrack));
      EXPECT_EQ(shot.pixelColor(inTrack), QColor(Qt::white)) << "no arrow, no groove";
      thumbs[int(brightness)] = shot.pixelColor(inThumb);
    }
  }
  EXPECT_NE(thumbs[int(B::light)], thumbs[int(B::dark)]) << "the thumb follows the brightness";
}

// The program paints the sheet's tall scroll bars a band of rows at a time,
// so that no fill of theirs goes to Qt's painting threads: the bar looks as
// Qt's own painting draws it, wherever the thumb stands, in either layout
// direction.
TEST(ThemeBuilder, ScrollBarsPaintedInBandsLookAsQtPaintsThem) {
  HalvixScrollBars::remove();  // a theme applied by an earlier test put it in
  const HalvixTheme theme = HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, B::light);
  struct Case {
    const char* name;
    Qt::LayoutDirection direction;
    double at;  // of the range
  } cases[] = {{"top", Qt::LeftToRight, 0},
               {"middle", Qt::LeftToRight, 0.5},
               {"bottom, right to left", Qt::RightToLeft, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget page;
    page.setLayoutDirection(c.direction);
    page.setStyleSheet(theme.styleSheet() + QStringLiteral("\nQWidget#page { background: white; }"));
    page.setObjectName("page");
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(200, 600);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(&page);
    area->setFrameShape(QFrame::NoFrame);
    auto* tall = new QWidget;
    tall->setMinimumHeight(1500);
    area->setWidget(tall);
    area->setWidgetResizable(true);
    column->addWidget(area);
    page.show();
    QApplication::processEvents();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    bar->setValue(int(bar->maximum() * c.at));
    const QImage qt = bar->grab().toImage();
    HalvixScrollBars::install();
    EXPECT_EQ(bar->grab().toImage(), qt);
    HalvixScrollBars::remove();
  }
}

class Host : public ::testing::Test {
protected:
  void SetUp() override {
    host().reset();
    host().setApplyToApplication(true);
  }
  void TearDown() override {
    host().reset();
    qApp->setStyleSheet(QString());
  }
  static HalvixThemeHost& host() { return HalvixThemeHost::instance(); }
  static void use(HalvixDesign d, HalvixPalette p, HalvixThemeMode m) {
    host().setThemes(HalvixTokens::themeFor(d, p, B::light), HalvixTokens::themeFor(d, p, B::dark), m);
  }
};

TEST_F(Host, PicksByModeAndSystemBrightness) {
  struct Case {
    HalvixThemeMode mode;
    B system;
    B picked;
  } cases[] = {{HalvixThemeMode::light, B::dark, B::light},
               {HalvixThemeMode::dark, B::light, B::dark},
               {HalvixThemeMode::system, B::light, B::light},
               {HalvixThemeMode::system, B::dark, B::dark}};
  host().setAnimationsEnabled(false);
  for (const auto& c : cases) {
    host().setSystemBrightness(c.system);
    use(HalvixDesign::tidal, HalvixPalette::tidal, c.mode);
    EXPECT_EQ(host().effectiveBrightness(), c.picked);
    EXPECT_EQ(host().colors()->brightness, c.picked);
  }
  // In system mode a change of the desktop's preference follows at once.
  host().setSystemBrightness(B::light);
  EXPECT_EQ(host().colors()->brightness, B::light);
}

// The program's window and the view it holds are made before any theme is
// read, in the desktop's font; the first theme's font reaches every widget
// in them, also the stock ones that never set a font of their own.
TEST_F(Host, WidgetsMadeBeforeTheFirstThemeTakeItsFont) {
  const QFont desktop = QApplication::font();
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  QWidget window;
  auto* view = new QWidget(&window);
  auto* scroll = new QScrollArea(view);
  auto* page = new QWidget;
  scroll->setWidget(page);
  window.resize(320, 200);
  window.show();
  QCoreApplication::processEvents();

  host().setAnimationsEnabled(false);
  use(HalvixDesign::tidal, HalvixPalette::tidal, HalvixThemeMode::light);
  const QString family = host().theme().font().family();
  ASSERT_NE(family, QStringLiteral("DejaVu Sans"));
  for (int turn = 0; turn < 2; ++turn) {
    for (const QWidget* w : {&window, view, static_cast<QWidget*>(scroll), scroll->viewport(), page})
      EXPECT_EQ(w->font().family(), family) << w->metaObject()->className() << " after " << turn << " turns";
    QCoreApplication::processEvents();
  }
  QApplication::setFont(desktop);
}

// A screen of the design's own components keeps its widgets out from under
// the application's style sheet: a text field's editor carries its whole
// look, and a scroll bar that shows takes the sheet's bar rules alone. The
// first stock control the sheet styles lays it on before it takes its size.
TEST_F(Host, TheSheetWaitsForTheFirstStockControlItStyles) {
  host().setAnimationsEnabled(false);
  use(HalvixDesign::tidal, HalvixPalette::tidal, HalvixThemeMode::light);
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  auto* title = new QLabel(QStringLiteral("Welcome back"));
  column->addWidget(title);
  HalvixTextFieldOptions options;
  options.label = QStringLiteral("Password");
  auto* field = new HalvixTextField(options);
  column->addWidget(field);
  auto* area = new QScrollArea;
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* tall = new QWidget;
  tall->setMinimumHeight(1500);
  area->setWidget(tall);
  area->setWidgetResizable(true);
  column->addWidget(area);
  page.resize(320, 400);
  struct Widths : QObject {
    QList<int> seen;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize) seen.append(static_cast<QResizeEvent*>(event)->size().width());
      return false;
    }
  } widths;
  area->viewport()->installEventFilter(&widths);
  page.show();
  QCoreApplication::processEvents();
  area->viewport()->removeEventFilter(&widths);
  EXPECT_EQ(widths.seen.size(), 1) << "the bar had its width before the area laid out its page";

  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_FALSE(title->testAttribute(Qt::WA_StyleSheet));
  EXPECT_FALSE(area->horizontalScrollBar()->testAttribute(Qt::WA_StyleSheet)) << "a bar that never shows stays out";
  EXPECT_EQ(bar->styleSheet(), host().theme().scrollBarSheet());
  EXPECT_EQ(bar->width(), 10);
  EXPECT_GE(field->editor()->minimumSizeHint().height(), 34) << "the height the application's sheet gives a field";

  use(HalvixDesign::tidal, HalvixPalette::tidal, HalvixThemeMode::dark);
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_EQ(bar->styleSheet(), host().theme().scrollBarSheet()) << "the bar follows the theme";

  auto* button = new QPushButton(QStringLiteral("Send"));
  column->addWidget(button);
  button->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(host().sheetLaid());
  EXPECT_EQ(qApp->styleSheet(), host().theme().styleSheet());
  EXPECT_EQ(button->sizeHint().height(), 36) << "the button was sized under the sheet";
  EXPECT_TRUE(bar->styleSheet().isEmpty()) << "the application's sheet holds the bar's rules now";
  EXPECT_EQ(bar->width(), 10);
  EXPECT_TRUE(title->testAttribute(Qt::WA_StyleSheet));
}

TEST_F(Host, ChangesRestyleWidgetsInPlaceOver300ms) {
  ScopedFakeClock clock;
  use(HalvixDesign::daylight, HalvixPalette::daylight, HalvixThemeMode::light);
  const HalvixColors before = *host().colors();

  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* card = new HalvixCard(new QLineEdit);
  card->setTitle(QStringLiteral("Kitchen"));
  layout->addWidget(card);
  page.resize(320, 200);
  page.show();
  QCoreApplication::processEvents();
  auto* title = card->findChild<QLabel*>(QStringLiteral("halvix-card-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), before.text);
  const QRgb fillBefore = card->grab().toImage().pixel(card->width() / 2, card->height() - 4);

  QSignalSpy steps(&host(), &HalvixThemeHost::colorsChanged);
  use(HalvixDesign::velocity, HalvixPalette::velocity, HalvixThemeMode::dark);
  const HalvixColors after = HalvixTokens::colors(HalvixPalette::velocity, B::dark);
  EXPECT_TRUE(host().isAnimating());
  EXPECT_EQ(*host().colors(), before);  // nothing moved yet

  clock.advance(Millis(160));  // the frame at 160 ms is past half way
  const HalvixColors mid = *host().colors();
  EXPECT_NE(mid.bg, before.bg);
  EXPECT_NE(mid.bg, after.bg);
  EXPECT_EQ(mid.design, HalvixDesign::velocity);  // identity switches at the halfway point
  EXPECT_EQ(title->palette().color(QPalette::WindowText), mid.text);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), mid.bg);
  EXPECT_GT(steps.count(), 5);

  clock.advance(Millis(150));
  EXPECT_FALSE(host().isAnimating());
  EXPECT_EQ(*host().colors(), after);
  EXPECT_EQ(clock.pendingCount(), 0);
  // The same widgets, now in the new colours.
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("halvix-card-title")), title);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), after.text);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), after.bg);
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("rgba(192,132,252,1.000)")));
  QCoreApplication::processEvents();
  const QRgb fillAfter = card->grab().toImage().pixel(card->width() / 2, card->height() - 4);
  EXPECT_NE(fillBefore, fillAfter);
  EXPECT_EQ(QColor(fillAfter), after.surface);
}

TEST_F(Host, AnimationsOffApplyAtOnce) {
  ScopedFakeClock clock;
  host().setAnimationsEnabled(false);
  use(HalvixDesign::tidal, HalvixPalette::tidal, HalvixThemeMode::dark);
  QSignalSpy steps(&host(), &HalvixThemeHost::colorsChanged);
  use(HalvixDesign::frost, HalvixPalette::horizon, HalvixThemeMode::light);
  EXPECT_FALSE(host().isAnimating());
  EXPECT_EQ(steps.count(), 1);
  EXPECT_EQ(*host().colors(), HalvixTokens::colors(HalvixPalette::horizon, B::light, HalvixDesign::frost));

  // Turning animations off mid-way lands on the end at once.
  host().setAnimationsEnabled(true);
  use(HalvixDesign::tidal, HalvixPalette::tidal, HalvixThemeMode::dark);
  clock.advance(Millis(50));
  EXPECT_TRUE(host().isAnimating());
  host().setAnimationsEnabled(false);
  EXPECT_FALSE(host().isAnimating());
  EXPECT_EQ(*host().colors(), HalvixTokens::colors(HalvixPalette::tidal, B::dark));
}

TEST_F(Host, ThemeWithoutTokensFallsBack) {
  HalvixTheme plain;  // not built from the tokens
  plain.palette.setColor(QPalette::Window, Qt::black);
  host().setThemes(plain, plain, HalvixThemeMode::dark);
  EXPECT_TRUE(host().hasTheme());
  EXPECT_FALSE(HalvixContext::hasExtension());
  QWidget w;
  QPalette p = w.palette();
  p.setColor(QPalette::Window, Qt::black);
  w.setPalette(p);
  EXPECT_EQ(hv(&w).bg.name().toUpper(), "#04201E");
}

}  // namespace

// A bundled family is registered when first used and only when the system
// lacks it; the Persian family the design names is served by Vazirmatn.
TEST(HalvixFontsTest, RegistersABundledFamilyOnlyWhenUsedAndMissing) {
  const bool systemInter = QFontDatabase::hasFamily(QStringLiteral("Inter")) &&
                           !HalvixFonts::registeredFamilies().contains(QStringLiteral("Inter"));
  HalvixFonts::ensureFamily(HalvixFonts::inter());
  EXPECT_EQ(HalvixFonts::registeredFamilies().contains(QStringLiteral("Inter")), !systemInter);

  HalvixFonts::ensureFamily(HalvixFonts::poppins());
  EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Poppins")));
  HalvixFonts::ensureFamily(HalvixFonts::persian());
  EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Vazirmatn")));
  EXPECT_EQ(QFont::substitute(HalvixFonts::persian()).compare(QStringLiteral("Vazirmatn"), Qt::CaseInsensitive), 0);
  const QStringList before = HalvixFonts::registeredFamilies();
  HalvixFonts::ensureFamily(HalvixFonts::poppins());  // once only
  HalvixFonts::ensureFamily(QStringLiteral("Not A Bundled Family"));
  EXPECT_EQ(HalvixFonts::registeredFamilies(), before);
  EXPECT_EQ(before.count(QStringLiteral("Poppins")), before.contains(QStringLiteral("Poppins")) ? 1 : 0);
}
