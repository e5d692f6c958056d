// Renders the design-system components offscreen, one PNG per design and
// brightness (and one right-to-left page), with Latin, Arabic, Persian,
// Hebrew and Chinese text, so people can look at them.

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_chat_bubble.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_theme_picker.h"
#include "core/design_system/halvix_wallet_card.h"
#include "core/design_system/hv_surface.h"
#include "core/runtime/service_owner.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Holds the picker's choices in memory. Choosing only stores the value: it does not touch the
// theme host, so the page keeps the look it was built with.
class GalleryModel final : public HalvixAppearanceModel {
public:
  GalleryModel(HalvixDesign d, HalvixPalette p, HalvixThemeMode m, QObject* parent)
      : HalvixAppearanceModel(parent), m_d(d), m_p(p), m_m(m) {}
  HalvixDesign design() const override { return m_d; }
  HalvixPalette palette() const override { return m_p; }
  HalvixThemeMode mode() const override { return m_m; }
  void chooseDesign(HalvixDesign d) override { m_d = d; }
  void choosePalette(HalvixPalette p) override { m_p = p; }
  void chooseMode(HalvixThemeMode m) override { m_m = m; }

private:
  HalvixDesign m_d;
  HalvixPalette m_p;
  HalvixThemeMode m_m;
};

// The page background with a few soft colour fields, so glass panels have
// something to blur.
class GalleryPage final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    // The colours are read at each paint. The opaque background goes down first and the four
    // translucent fields are laid over it.
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), c.bg);
    // The colour comes by value, so its alpha can be changed here without altering the palette. A
    // gradient goes on past its radius with its last colour, which is fully transparent, so
    // filling the whole page leaves the rest untouched.
    auto blob = [&](QPointF at, qreal r, QColor color) {
      QRadialGradient g(at, r);
      color.setAlphaF(0.55);
      g.setColorAt(0, color);
      color.setAlphaF(0);
      g.setColorAt(1, color);
      p.fillRect(rect(), g);
    };
    // Centres follow the page's size while radii are fixed pixels: at 1280 x 980 this one sits
    // near (230, 216).
    blob(QPointF(width() * 0.18, height() * 0.22), 260, c.primary);
    blob(QPointF(width() * 0.62, height() * 0.35), 300, c.secondary);
    blob(QPointF(width() * 0.85, height() * 0.8), 280, c.accent);
    blob(QPointF(width() * 0.3, height() * 0.85), 240, c.aurora);
  }
};

// The colours are taken once, when the label is made, so the themes must be set on the host before
// a page is built. The label has no parent until it is placed in one.
QLabel* text(const QString& s, int size = 14, bool muted = false) {
  auto* l = new QLabel(s);
  const HalvixColors c = hv();
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), 400, size), muted ? c.textMuted : c.text);
  l->setWordWrap(true);
  return l;
}

// A black rounded square with a round hole, on a transparent ground. Both shapes are centred in
// the 38 px: 6 + 26 + 6 and 13 + 12 + 13.
QIcon dotIcon() {
  QPixmap px(38, 38);
  // A new pixmap's pixels are undefined until filled.
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::black);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(6, 6, 26, 26), 6, 6);
  p.setBrush(Qt::transparent);
  // Drawing a transparent ellipse normally would change nothing; in this mode the shape erases
  // what lies under it, which makes the hole.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.drawEllipse(QRectF(13, 13, 12, 12));
  return QIcon(px);
}

// Three columns fill the grid's first row and the theme picker spans the second. The columns are
// filled before they have a parent widget; adding each one to the grid makes its widgets children
// of the page. The caller owns the page, and deleting it deletes them.
QWidget* buildPage(HalvixDesign design, HalvixThemeMode mode, Qt::LayoutDirection dir) {
  auto* page = new GalleryPage;
  // Children take over the direction, and the grid follows it: from right to left, the first
  // column stands on the right.
  page->setLayoutDirection(dir);
  page->resize(1280, 980);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(28, 28, 28, 28);
  grid->setHorizontalSpacing(28);
  grid->setVerticalSpacing(22);

  // Column 1: surfaces and cards.
  auto* col1 = new QVBoxLayout;
  col1->setSpacing(18);
  col1->addWidget(new HvSurface(text(QStringLiteral("HvSurface — plain panel with the design's fill and shadow."))));
  auto* hi = new HvSurface(text(QStringLiteral("Highlighted: primary border, +0.5 px, glow in Velocity.")));
  hi->setHighlighted(true);
  col1->addWidget(hi);
  auto* tap = new HvSurface(text(QStringLiteral("Tappable (ripple inside the corners)")));
  tap->setOnTap([] {});
  col1->addWidget(tap);
  auto* card = new HalvixCard(text(QStringLiteral("Cards hold a header and any content below it."), 14, true));
  card->setTitle(QStringLiteral("HalvixCard title"));
  card->setSubtitle(QStringLiteral("A subtitle, 2 px under the title"));
  col1->addWidget(card);
  auto* cardZh = new HalvixCard(text(QStringLiteral("这是卡片的内容。设计系统会自动使用正确的字体。")));
  cardZh->setTitle(QStringLiteral("中文标题"));
  col1->addWidget(cardZh);
  // The two controls are wrapped in one widget, as the card is given a single content widget. The
  // zero margins add no inset of their own.
  auto* stock = new QWidget;
  auto* stockRow = new QVBoxLayout(stock);
  stockRow->setContentsMargins(0, 0, 0, 0);
  auto* field = new QLineEdit;
  field->setPlaceholderText(QStringLiteral("Stock QLineEdit follows the tokens"));
  stockRow->addWidget(field);
  stockRow->addWidget(new QPushButton(QStringLiteral("Stock QPushButton")));
  auto* stockCard = new HalvixCard(stock);
  stockCard->setTitle(QStringLiteral("Stock controls"));
  col1->addWidget(stockCard);
  // Takes up the spare height, so the items above keep their own and stay at the top when another
  // column is taller.
  col1->addStretch(1);
  grid->addLayout(col1, 0, 0);

  // Column 2: settings.
  auto* col2 = new QVBoxLayout;
  col2->setSpacing(18);
  auto* general = new HalvixSettingsSection(QStringLiteral("General"));
  auto* r1 = new HalvixSettingsRow(QStringLiteral("Notifications"), dotIcon());
  r1->setSubtitle(QStringLiteral("Sounds, badges and previews"));
  r1->setOnTap([] {});
  general->addRow(r1);
  auto* r2 = new HalvixSettingsRow(QStringLiteral("Auto-download media"), dotIcon());
  r2->setTrailing(new QCheckBox);
  general->addRow(r2);
  auto* r3 = new HalvixSettingsRow(QStringLiteral("Language"), dotIcon());
  r3->setSubtitle(QStringLiteral("English"));
  r3->setTrailing(text(QStringLiteral("EN"), 13, true));
  r3->setShowChevron(true);
  general->addRow(r3);
  col2->addWidget(general);
  auto* persian = new HalvixSettingsSection(QStringLiteral("تنظیمات"));
  auto* p1 = new HalvixSettingsRow(QStringLiteral("حساب کاربری"), dotIcon());
  p1->setSubtitle(QStringLiteral("نام، عکس و شماره تلفن"));
  persian->addRow(p1);
  // This row is Arabic under a Persian heading, so one section shows the letters of both
  // languages.
  auto* p2 = new HalvixSettingsRow(QStringLiteral("الخصوصية والأمان"), dotIcon());
  p2->setSubtitle(QStringLiteral("كلمة المرور والأجهزة"));
  persian->addRow(p2);
  col2->addWidget(persian);
  auto* one = new HalvixSettingsSection(QStringLiteral("One row, no divider"));
  one->addRow(new HalvixSettingsRow(QStringLiteral("关于"), dotIcon()));
  col2->addWidget(one);
  col2->addStretch(1);
  grid->addLayout(col2, 0, 1);

  // Column 3: wallet and chat.
  auto* col3 = new QVBoxLayout;
  col3->setSpacing(10);
  col3->addWidget(new HalvixWalletCard(QStringLiteral("1,284.50"), QStringLiteral("EUR"), QStringLiteral("4821"),
                                       QStringLiteral("€")));
  col3->addSpacing(14);
  col3->addWidget(new HalvixChatBubble(QStringLiteral("Hi! Are the garden lights on the schedule?"), true));
  col3->addWidget(new HalvixChatBubble(QStringLiteral("سلام! بله، چراغ‌ها ساعت ۷ روشن می‌شوند."), false));
  col3->addWidget(new HalvixChatBubble(QStringLiteral("مرحبا، هل الباب مغلق؟"), true));
  col3->addWidget(new HalvixChatBubble(QStringLiteral("门已经锁好了，温度是二十二度。"), false));
  col3->addWidget(new HalvixChatBubble(QStringLiteral("שלום, הכול בסדר"), false));
  // Latin text with a Persian digit and a Persian word in it, to show how runs of both directions
  // are ordered within one bubble.
  col3->addWidget(new HalvixChatBubble(QStringLiteral("See you at ۸ — the meeting is in the کافه downtown."), true));
  col3->addStretch(1);
  grid->addLayout(col3, 0, 2);

  // Bottom: the picker on a panel.
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(design);
  // The picker only watches its model: the page owns it.
  auto* picker = new HalvixThemePicker(new GalleryModel(design, palette, mode, page));
  auto* pickerCard = new HvSurface(picker);
  pickerCard->setPadding(QMargins(12, 12, 12, 12));
  // Second row, from the first column, one row high and three columns wide.
  grid->addWidget(pickerCard, 1, 0, 1, 3);
  // Equal stretch shares the width evenly: 1280 less two margins and two gaps of 28 leaves 1168,
  // about 389 px a column unless the contents need more.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin when constructed. A platform
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Declared after the application, so it is destroyed before it.
  AppRoot root;
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
  // Creates missing parent folders too, and accepts a folder that already exists.
  QDir().mkpath(out);

  auto& host = HalvixThemeHost::instance();
  // Without this, a picture could catch a control halfway through a change.
  host.setAnimationsEnabled(false);
  // One picture to make; the name is its file name without the ending.
  struct Page {
    HalvixDesign design;
    HalvixThemeMode mode;
    Qt::LayoutDirection dir;
    QString name;
  };
  QList<Page> pages;
  // Two pages for each design, light and dark, named by design and brightness.
  for (auto d : kHalvixDesigns)
    for (auto m : {HalvixThemeMode::light, HalvixThemeMode::dark})
      pages.append({d, m, Qt::LeftToRight, halvixName(d) + QLatin1Char('-') + halvixName(m)});
  // The suffix gives this page a file of its own beside the left-to-right one.
  pages.append({HalvixDesign::tidal, HalvixThemeMode::dark, Qt::RightToLeft, QStringLiteral("tidal-dark-rtl")});

  for (const Page& pg : pages) {
    const HalvixPalette palette = HalvixDesignMeta::defaultPalette(pg.design);
    // The host gets both brightnesses and the mode chooses between them. This must come before
    // buildPage, whose labels keep the colours they find.
    host.setThemes(HalvixTokens::themeFor(pg.design, palette, HalvixBrightness::light),
                   HalvixTokens::themeFor(pg.design, palette, HalvixBrightness::dark), pg.mode);
    // Each page is deleted at the end of its pass, before the next theme is set.
    std::unique_ptr<QWidget> page(buildPage(pg.design, pg.mode, pg.dir));
    // Set before show(), so the page is laid out as a visible one without a window appearing.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    page->adjustSize();
    // adjustSize fits the page to its contents and may change the width, so 1280 is set again. The
    // height is at least 980: a page of 900 grows to that, one of 1100 stays.
    page->resize(1280, std::max(page->height(), 980));
    // Lets pending layout and style events run, so the picture shows the final sizes.
    QCoreApplication::processEvents();
    const QString path = QDir(out).filePath(pg.name + QStringLiteral(".png"));
    // The format follows from the .png ending. The first picture that cannot be written ends the
    // run with exit code 1; those already saved remain.
    if (!page->grab().save(path)) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(path));
      return 1;
    }
    std::printf("%s\n", qPrintable(path));
  }
  return 0;
}
