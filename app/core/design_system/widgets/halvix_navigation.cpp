/*
 * Paints the app bar, avatar, icons, icon buttons, small labels and the remote's keypad, taking
 * colours and shapes from the theme in force when they paint. Theme changes reach the widgets
 * through callbacks that repaint them and, where needed, restyle labels, shadows or sizes. App
 * bars share one navigation slot: a bar asks it on show whether it can go back, and adds or
 * removes its back button to match. Pointer, keyboard and accessibility presses on a remote key
 * all end in the one callback it was given.
 */
#include "core/design_system/widgets/halvix_navigation.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_shadow_layer.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "l10n/keys/common.h"
#include "l10n/keys/design.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// How app bars go back, for the process: what the shell set, and what a
// test installed over it. Until the shell says how, a bar has nowhere to go.
class HalvixAppBarNavigationSlot {
public:
  HalvixAppBar::Navigation fallback;
  HalvixAppBar::Navigation installed;
};

namespace {

HalvixAppBar::Navigation& appBarDefaultNavigation() { return AppRoot::current().get<HalvixAppBarNavigationSlot>().fallback; }

HalvixAppBar::Navigation& appBarOverride() { return AppRoot::current().get<HalvixAppBarNavigationSlot>().installed; }

// The installed navigation counts only when it has a canPop; one with maybePop alone is passed
// over for the shell's. The two functions are taken from the same source, never mixed.
const HalvixAppBar::Navigation& appBarNavigation() {
  return appBarOverride().canPop ? appBarOverride() : appBarDefaultNavigation();
}

QString navHeadingFamily(const HalvixColors& c) {
  return c.design == HalvixDesign::horizon ? QStringLiteral("Poppins") : QStringLiteral("Inter");
}

// A key of the remote, or its power button.
class RemoteKeyButton final : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  // The power key is made with an empty label, so its spoken name comes from the texts. It alone
  // has a fixed size here; the other keys are sized by the remote that holds them.
  RemoteKeyButton(HalvixRemoteKey key, bool power) : m_key(std::move(key)), m_power(power) {
    HalvixAccessibility::install();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(power ? HalvixTexts::current().text(tx::designRemotePower) : m_key.label);
    setObjectName(power ? QStringLiteral("ir-remote-power") : QStringLiteral("ir-remote-key"));
    if (power) setFixedSize(46, 46);
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }
  // The power key is round under every theme; the others follow the theme's icon and button
  // shapes.
  bool isRound() const {
    const HalvixStructure& s = hv(this).s();
    return m_power || s.circularIcons || s.pillButtons;
  }
  HalvixAccessibleState accessibleState() const override {
    return {QAccessible::Button, m_power ? HalvixTexts::current().text(tx::designRemotePower) : m_key.label};
  }
  void accessibleActivate() override {
    if (m_key.onPressed) m_key.onPressed();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    const HalvixStructure& s = c.s();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // The key is painted in the largest centred square: at 80 by 72 the square is 72 wide and
    // starts at x = 4.
    QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    if (m_power) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.alert);
      p.drawEllipse(box);
      p.drawPixmap(box.center() - QPointF(12, 12), HalvixGlyphs::pixmap(HalvixGlyph::power, 24, c.textInverse, devicePixelRatioF()));
      if (hasFocus()) HalvixAccessibility::paintFocusRing(p, ringPath(box, box.width() / 2), c.primary);
      // The power key ends here, as it has no border, glow or label.
      return;
    }
    const qreal bw = s.borderWidth;
    // Half the border keeps the stroke inside, and 4 more leave room for the glow and the focus
    // ring. With a border of 1, a 72 wide key gets a face 63 wide; the ring below grows that to 69
    // and ringPath brings it in to 67, still within the widget.
    box.adjust(bw / 2 + 4, bw / 2 + 4, -bw / 2 - 4, -bw / 2 - 4);
    const qreal radius = isRound() ? box.width() / 2 : s.controlRadius;
    if (s.glow) HalvixPaint::drawShadows(p, box, radius, {HalvixShadow{HalvixPaint::withAlpha(c.primary, 0.12), {}, 8, 0}});
    const QPainterPath shape = HalvixPaint::roundedRect(box, radius);
    p.fillPath(shape, c.surfaceAlt);
    p.strokePath(shape, QPen(c.border, bw));
    // The icon wins over the label, which is painted only when the key has no icon and is cut with
    // an ellipsis to fit the face.
    if (!m_key.icon.isNull()) {
      p.drawPixmap(box.center() - QPointF(11, 11), HalvixGlyphs::tinted(m_key.icon, 22, c.text, devicePixelRatioF()));
    } else {
      p.setPen(c.text);
      p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 13));
      p.drawText(box, Qt::AlignCenter | HalvixPaint::ownTextDirection(m_key.label),
                 QFontMetricsF(p.font()).elidedText(m_key.label, Qt::ElideRight, box.width() - 6));
    }
    if (hasFocus()) HalvixAccessibility::paintFocusRing(p, ringPath(box.adjusted(-3, -3, 3, 3), radius + 3), c.primary);
  }
  // The radius shrinks by the same 1 as the box, so the ring stays concentric with the shape; it
  // stops at 0 for square corners.
  static QPainterPath ringPath(const QRectF& box, qreal radius) {
    return HalvixPaint::roundedRect(box.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1));
  }
  // Letting go outside the key cancels the press.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (rect().contains(event->position().toPoint()) && m_key.onPressed) m_key.onPressed();
  }
  // Other keys go on to QWidget, which leaves them for the parent. So do Space and Enter when the
  // key has no action.
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_key.onPressed)
      m_key.onPressed();
    else
      QWidget::keyPressEvent(event);
  }
  // A layout that asks gets a square key. In the remote the fixed height set in its resizeEvent
  // decides instead.
  int heightForWidth(int w) const override { return m_power ? 46 : w; }
  bool hasHeightForWidth() const override { return !m_power; }
  QSize sizeHint() const override { return m_power ? QSize(46, 46) : QSize(72, 72); }

private:
  HalvixRemoteKey m_key;
  bool m_power;
};

}  // namespace

// ---- App bar ----

HalvixAppBar::HalvixAppBar(const QString& title, QWidget* leading, const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent), m_leading(leading) {
  setObjectName(QStringLiteral("halvix-app-bar"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_row = new QHBoxLayout(this);
  m_row->setContentsMargins(12, 0, 12, 0);
  m_row->setSpacing(0);
  m_title = new QLabel;
  // The title may hold any characters; as plain text, one such as "<b>TV</b>" shows as written
  // instead of being read as markup.
  m_title->setTextFormat(Qt::PlainText);
  m_title->setText(title);
  m_title->setObjectName(QStringLiteral("halvix-app-bar-title"));
  // A leading widget given by the caller takes the place of the back button for the life of the
  // bar: refreshLeading does nothing once there is one.
  if (leading) {
    m_row->addWidget(leading);
    m_row->addSpacing(6);
  }
  m_row->addWidget(m_title);
  m_row->addStretch(1);
  for (QWidget* action : actions) m_row->addWidget(action);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

HalvixAppBar::~HalvixAppBar() = default;

// Replaces the whole installed pair. Passing an empty Navigation brings the shell's back, since
// appBarNavigation looks for a canPop.
void HalvixAppBar::setNavigation(Navigation navigation) { appBarOverride() = std::move(navigation); }

void HalvixAppBar::setDefaultNavigation(Navigation navigation) { appBarDefaultNavigation() = std::move(navigation); }

// Whether there is somewhere to go back to can change while the bar is hidden, so it is asked
// again on show.
void HalvixAppBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshLeading();
}

// Brings the back button in line with canPop. It can be called repeatedly: a button already there
// is kept, and without a canPop the bar has none.
void HalvixAppBar::refreshLeading() {
  if (m_leading) return;
  const auto& nav = appBarNavigation();
  const bool canPop = nav.canPop && nav.canPop(this);
  if (canPop && !m_back) {
    HalvixIconButtonOptions back;
    back.icon = HalvixGlyphs::icon(HalvixGlyph::arrowBack);
    back.followsReading = true;
    back.size = 40;
    back.tooltip = HalvixTexts::current().text(tx::commonBack);
    back.onPressed = [this] {
      // The navigation is looked up at the press, not when the button is made, so one set later is
      // the one used.
      if (appBarNavigation().maybePop) appBarNavigation().maybePop(this);
    };
    auto* button = new HalvixIconButton(back);
    button->setObjectName(QStringLiteral("halvix-app-bar-back"));
    m_back = button;
    // The button goes in at 0 and its gap at 1, ahead of the title. The removal below counts on
    // the gap being at 1.
    m_row->insertWidget(0, button);
    m_row->insertSpacing(1, 6);
  } else if (!canPop && m_back) {
    m_row->removeItem(m_row->itemAt(1));
    delete m_back.data();
  }
}

void HalvixAppBar::setTint(const QColor& background, const QColor& foreground) {
  // The back button keeps its own light face, so its arrow stays as it is.
  m_tint = background;
  m_tintForeground = foreground;
  restyle();
}

// Runs on a theme change and on a new tint. The tint's foreground outlives theme changes, while an
// untinted title takes the new theme's text colour.
void HalvixAppBar::restyle() {
  const HalvixColors c = hv(this);
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(navHeadingFamily(c), 700, 18), m_tint ? m_tintForeground : c.text);
  m_backdrop = QImage();
  update();
}

void HalvixAppBar::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  QPainter p(this);
  // A tint covers the whole bar, without glass or a bottom line.
  if (m_tint) {
    p.fillRect(rect(), *m_tint);
    return;
  }
  if (s.glass && parentWidget()) {
    // The bar shows what lies behind it, blurred.
    QImage behind(size() / 2, QImage::Format_ARGB32_Premultiplied);
    // The copy is made at half size and stretched back when drawn, so the blur has a quarter of
    // the pixels to work on. One of its pixels covers two of the bar's, which is why the blur's
    // sigma is halved too: 20 on the bar is 10 in the copy.
    behind.fill(Qt::transparent);
    {
      QPainter bp(&behind);
      bp.scale(0.5, 0.5);
      // Only the parent's area under the bar is rendered, and it lands at the copy's origin. The
      // flags leave out DrawChildren; with it the parent would paint this bar again from inside
      // its own paintEvent.
      parentWidget()->render(&bp, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
    HalvixPaint::blur(behind, s.blurSigma / 2);
    p.drawImage(QRectF(rect()), behind);
  }
  // On glass this colour lies over the blurred copy, so it has to come after it.
  p.fillRect(rect(), s.glass ? c.surfaceGlass : c.surface);
  if (s.glow)
    p.fillRect(QRectF(0, height() - 1.5, width(), 1.5), HalvixPaint::withAlpha(c.primary, 0.55));
  else
    p.fillRect(QRectF(0, height() - s.borderWidth, width(), s.borderWidth), c.border);
}

// ---- Avatar ----

HalvixAvatar::HalvixAvatar(const std::optional<QString>& initials, const QImage& image, int size, QWidget* parent)
    : QWidget(parent), m_initials(initials), m_image(image), m_size(size) {
  setFixedSize(size, size);
  setObjectName(QStringLiteral("halvix-avatar"));
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

// A null image brings back the initials or the person glyph.
void HalvixAvatar::setImage(const QImage& image) {
  m_image = image;
  update();
}

void HalvixAvatar::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(0, 0, m_size, m_size);
  QPainterPath circle;
  circle.addEllipse(box);
  if (!m_image.isNull()) {
    p.setClipPath(circle);
    // The image fills the circle and keeps its proportions; the clip cuts the rest. On an avatar
    // of 40, a 200 by 100 image becomes 80 by 40 and is drawn from x = -20 to 60.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_image);
    return;
  }
  p.fillPath(circle, c.brandGradient(box));
  // Empty initials count as none and give the person glyph.
  if (m_initials && !m_initials->isEmpty()) {
    p.setPen(c.onPrimary);
    p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 0.36 * m_size));
    p.drawText(box, Qt::AlignCenter, *m_initials);
  } else {
    const int glyph = int(0.55 * m_size);
    p.drawPixmap(box.center() - QPointF(glyph / 2.0, glyph / 2.0),
                 HalvixGlyphs::pixmap(HalvixGlyph::person, glyph, c.onPrimary, devicePixelRatioF()));
  }
}

// ---- Icon ----

HalvixIcon::HalvixIcon(const QString& asset, int size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), m_asset(asset), m_size(size), m_color(color) {
  setFixedSize(size, size);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

// The colour is settled at each paint, so an icon without its own follows the theme's text colour.
void HalvixIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, HalvixGlyphs::cachedSvg(m_asset, m_size, m_color.value_or(hv(this).text), devicePixelRatioF()));
}

// ---- Icon button ----

HalvixIconButton::HalvixIconButton(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  HalvixAccessibility::install();
  setFixedSize(m_options.size, m_options.size);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without an action the button takes no focus and shows no hand; accessibleState then reports it
  // as a graphic.
  if (m_options.onPressed) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  if (m_options.tooltip) {
    setToolTip(*m_options.tooltip);
    setAccessibleName(*m_options.tooltip);
  }
  m_shadowLayer = new HalvixShadowLayer(this);
  HalvixContext::onThemeChanged(this, [this] {
    const HalvixColors c = hv(this);
    // Only a filled button under a glowing theme has shadows. In other cases an empty list is set,
    // so the glow of an earlier theme does not stay.
    if (m_shadowLayer)
      m_shadowLayer->setShadows(m_options.filled && c.s().glow ? c.glow() : HalvixShadows{}, m_options.size / 2.0);
    update();
  });
}

// The pointer is null if the layer has already gone, and deleting null does nothing.
HalvixIconButton::~HalvixIconButton() { delete m_shadowLayer.data(); }

bool HalvixIconButton::isCircle() const {
  const HalvixStructure& s = hv(this).s();
  return s.circularIcons || s.pillButtons;
}

void HalvixIconButton::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = m_options.filled ? c.primarySoft : c.surfaceAlt;
  if (isCircle()) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
  } else {
    const qreal bw = s.borderWidth;
    // A stroke is centred on its path, so the path is brought in by half the border; otherwise the
    // widget's edge would cut off the outer half.
    const QPainterPath shape =
        HalvixPaint::roundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), s.controlRadius);
    p.fillPath(shape, fill);
    p.strokePath(shape, QPen(c.border, bw));
  }
  const QColor content = m_options.color.value_or(c.text);
  // The glyph takes 0.46 of the button: 40 gives 18.4, rounded to 18.
  const int glyph = int(std::round(0.46 * m_options.size));
  const QPointF at(QPointF(rect().center()) + QPointF(0.5, 0.5) - QPointF(glyph / 2.0, glyph / 2.0));
  // An asset wins over an icon, and is drawn the same way round in both reading directions.
  if (!m_options.asset.isEmpty())
    p.drawPixmap(at, HalvixGlyphs::cachedSvg(m_options.asset, glyph, content, devicePixelRatioF()));
  else if (!m_options.icon.isNull()) {
    QPixmap icon = HalvixGlyphs::tinted(m_options.icon, glyph, content, devicePixelRatioF());
    // Only an icon that follows the reading, such as the back arrow, is flipped right to left.
    if (m_options.followsReading && layoutDirection() == Qt::RightToLeft) {
      const qreal dpr = icon.devicePixelRatio();
      icon = QPixmap::fromImage(icon.toImage().mirrored(true, false));
      // The ratio is read before the trip through QImage and set again after it. At a ratio of 2
      // an 18 glyph has 36 pixels, and without the ratio it would be drawn 36 wide.
      icon.setDevicePixelRatio(dpr);
    }
    p.drawPixmap(at, icon);
  }
  if (hasFocus()) {
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    HalvixAccessibility::paintFocusRing(p, HalvixPaint::roundedRect(ring, isCircle() ? ring.width() / 2 : s.controlRadius),
                                        c.primary);
  }
}

HalvixAccessibleState HalvixIconButton::accessibleState() const {
  HalvixAccessibleState st;
  st.role = m_options.onPressed ? QAccessible::Button : QAccessible::Graphic;
  // Without a tooltip the name is the asset's file name less its folder and last suffix:
  // "icons/tv.remote.svg" gives "tv.remote". With neither it is empty.
  st.name = m_options.tooltip.value_or(QFileInfo(m_options.asset).completeBaseName());
  return st;
}

void HalvixIconButton::mouseReleaseEvent(QMouseEvent* event) {
  if (m_options.onPressed && rect().contains(event->position().toPoint())) m_options.onPressed();
}

void HalvixIconButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      m_options.onPressed)
    m_options.onPressed();
  else
    QWidget::keyPressEvent(event);
}

// ---- Label ----

HvLabel::HvLabel(const QString& label, QWidget* parent) : QWidget(parent), m_label(label) {
  // A theme can change the label's family, spacing and capitals, and so its width; updateGeometry
  // makes the layout ask sizeHint again.
  HalvixContext::onThemeChanged(this, [this] {
    updateGeometry();
    update();
  });
}

QString HvLabel::shownText() const { return hv(this).s().trackedLabels ? m_label.toUpper() : m_label; }

QSize HvLabel::sizeHint() const {
  const HalvixColors c = hv(this);
  // The font must match the one in paintEvent, or the text is measured for a different width than
  // it is drawn with.
  const QFontMetricsF fm(HalvixPaint::font(navHeadingFamily(c), 700, 11, c.s().trackedLabels ? 0.8 : 0.2));
  // Rounded up, since a width of 41.2 cut to 41 could clip the last letter.
  return QSize(int(std::ceil(fm.horizontalAdvance(shownText()))), int(std::ceil(fm.height())));
}

void HvLabel::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setFont(HalvixPaint::font(navHeadingFamily(c), 700, 11, c.s().trackedLabels ? 0.8 : 0.2));
  p.setPen(c.textMuted);
  p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading, shownText());
}

// ---- IR keypad ----

HalvixIrRemote::HalvixIrRemote(QList<HalvixRemoteKey> keys, std::function<void()> onPower, const QString& title,
                               QWidget* parent)
    : QWidget(parent), m_titleText(title) {
  setObjectName(QStringLiteral("ir-remote"));
  setAttribute(Qt::WA_NoSystemBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  m_title = new QLabel;
  m_title->setTextFormat(Qt::PlainText);
  m_title->setObjectName(QStringLiteral("ir-remote-title"));
  header->addWidget(m_title);
  header->addStretch(1);
  // The power button is a key with neither label nor icon, only the action.
  m_power = new RemoteKeyButton(HalvixRemoteKey{QString(), QIcon(), std::move(onPower)}, true);
  header->addWidget(m_power);
  column->addLayout(header);
  column->addSpacing(16);
  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  for (int i = 0; i < keys.size(); ++i) {
    // The keys are made without a parent; they become this widget's children through the layout,
    // which then owns their placing but not them.
    auto* key = new RemoteKeyButton(keys[i], false);
    key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Holds until the first resizeEvent sets the square side.
    key->setFixedHeight(72);
    const auto [row, col] = cellOf(i);
    grid->addWidget(key, row, col);
    m_keys.append(key);
  }
  // Equal stretch shares the width evenly among the three columns, even when there are fewer keys
  // than columns.
  for (int col = 0; col < 3; ++col) grid->setColumnStretch(col, 1);
  column->addLayout(grid);
  // With Maximum the panel grows no taller than its content asks, so spare height goes elsewhere.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  m_shadowLayer = new HalvixShadowLayer(this);
  HalvixContext::onThemeChanged(this, [this] {
    const HalvixColors c = hv(this);
    const bool tracked = c.s().trackedLabels;
    HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 600, 14, tracked ? 0.6 : 0),
                            c.textMuted);
    // The title is set from the stored text each time, so the original letters return when a theme
    // without capitals follows one with them.
    m_title->setText(tracked ? m_titleText.toUpper() : m_titleText);
    // The radius must equal the one in paintEvent, or the shadow's corners part from the panel's.
    if (m_shadowLayer) m_shadowLayer->setShadows(c.shadowMd, c.s().cardRadius + 6);
    update();
  });
}

HalvixIrRemote::~HalvixIrRemote() { delete m_shadowLayer.data(); }

// The side comes from the width less the margins (18 + 18) and two gaps of 10: a panel 300 wide
// gives (300 - 36 - 20) / 3 = 81. It never falls below 24.
void HalvixIrRemote::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Square cells: three to a row across the panel's inner width.
  const int side = std::max(24, (width() - 36 - 20) / 3);
  // New key heights can make the layout resize the panel again. The second pass finds the same
  // side for the same width and changes nothing, so it ends there.
  for (QWidget* key : m_keys)
    if (key->height() != side) key->setFixedHeight(side);
}

void HalvixIrRemote::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal bw = s.borderWidth;
  const QPainterPath shape =
      HalvixPaint::roundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), s.cardRadius + 6);
  // Only the rounded shape is filled; the corners outside it are left unpainted.
  p.fillPath(shape, c.surface);
  p.strokePath(shape, QPen(c.border, bw));
}

#include "halvix_navigation.moc"
