#include "core/design_system/widgets/halvix_button.h"

#include "core/design_system/design_system_process_state.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_shadow_layer.h"
#include "core/design_system/halvix_text_label.h"

#include <QCache>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHashFunctions>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

size_t qHash(const HalvixButtonRestLook& k, size_t seed) noexcept {
  return qHashMulti(seed, k.size.width(), k.size.height(), k.ratio, k.fill, k.border, k.borderWidth, k.radius,
                    k.content, k.label, k.icon, int(k.direction), int(k.buttonSize), k.font);
}

// A page's buttons mostly repeat what was drawn before (its own last visit, the
// same actions on other pages), so a new button copies the picture of one
// that looked the same. Kept by cost in kilobytes, the most recently used.
struct ButtonPictures {
  QCache<HalvixButtonRestLook, QPixmap> pictures{2048};
};

namespace {

ButtonPictures* buttonPictures() {
  AppRoot* root = AppRoot::currentOrNull();
  if (!root) return nullptr;
  return DesignSystemProcessState::instance().buttonPictures.get([] { return std::make_unique<ButtonPictures>(); }).get();
}

// An icon told by what it shows at `side` pixels rather than by which QIcon
// holds it. A page made again makes its icons anew; keyed by the icon
// objects, the pictures of its buttons would never be found again and would
// only fill the kept pictures up to their bound, a little more with every
// visit. What each icon looks like is worked out once.
qint64 iconLook(const QIcon& icon, int side, qreal ratio) {
  if (icon.isNull()) return 0;
  static QHash<std::pair<qint64, int>, qint64> looks;
  const std::pair<qint64, int> seen{icon.cacheKey(), side * 1000 + int(std::lround(ratio * 100))};
  if (const auto known = looks.constFind(seen); known != looks.constEnd()) return *known;
  if (looks.size() >= 4096) looks.clear();
  const QImage shown = icon.pixmap(QSize(side, side), ratio).toImage();
  const size_t bits = qHashBits(shown.constBits(), size_t(shown.sizeInBytes()), size_t(shown.width()) << 16 | size_t(shown.height()));
  const qint64 look = qint64(bits) | 1;  // never 0, which stands for no icon
  looks.insert(seen, look);
  return look;
}

}  // namespace

HalvixButtonMetrics HalvixButtonMetrics::of(HalvixButtonSize size) {
  switch (size) {
    case HalvixButtonSize::sm: return {36, 13, 16, 17, 14};
    case HalvixButtonSize::md: return {44, 15, 18, 19, 20};
    case HalvixButtonSize::lg: return {52, 16, 19, 20, 20};
  }
  return {44, 15, 18, 19, 20};
}

qreal HalvixButtonLook::radiusFor(const HalvixStructure& s) {
  if (s.pillButtons) return 999;
  if (s.design == HalvixDesign::daylight || s.design == HalvixDesign::velocity) return s.controlRadius;
  return s.cardRadius - 4;
}

HalvixButtonLook HalvixButtonLook::resolve(const HalvixColors& c, HalvixButtonVariant variant, bool pressed,
                                           bool focusHighlight, bool enabled) {
  const HalvixStructure& s = c.s();
  HalvixButtonLook l;
  l.radius = radiusFor(s);
  l.pressedScale = s.pressGrow ? 1.04 : 0.96;
  l.family = s.design == HalvixDesign::horizon ? QStringLiteral("Poppins") : QStringLiteral("Inter");
  l.letterSpacing = s.trackedLabels ? 0.4 : 0;
  HalvixShadows shadows;
  switch (variant) {
    case HalvixButtonVariant::primary:
      l.content = c.onPrimary;
      if (s.gradientFills) {
        l.gradientFill = true;
        shadows = c.shadowMd;
      } else {
        l.fill = pressed ? c.primaryPressed : c.primary;
        shadows = s.glow ? c.glow() : c.shadowSm;
      }
      break;
    case HalvixButtonVariant::gradient:
      l.gradientFill = true;
      l.content = c.onPrimary;
      shadows = s.glow ? c.glow() : c.shadowMd;
      break;
    case HalvixButtonVariant::secondary:
      l.fill = c.primarySoft;
      l.content = c.primary;
      if (s.design == HalvixDesign::daylight) {
        l.border = c.borderStrong;
        l.borderWidth = 1;
      }
      break;
    case HalvixButtonVariant::ghost:
      l.fill = Qt::transparent;
      l.border = c.border;
      l.borderWidth = s.borderWidth;
      l.content = c.text;
      break;
    case HalvixButtonVariant::danger:
      l.fill = pressed ? HalvixPaint::withAlpha(c.alert, 0.85) : c.alert;
      l.content = c.textInverse;
      shadows = s.glow ? HalvixShadows{HalvixShadow{HalvixPaint::withAlpha(c.alert, 0.45), {}, 16, 0}} : c.shadowSm;
      break;
  }
  if (enabled) {
    l.shadows = shadows;
  } else {
    // The tokens' disabled control: muted content on the alternate surface,
    // an outline keeping its border, never a brand gradient.
    l.gradientFill = false;
    l.fill = variant == HalvixButtonVariant::ghost ? QColor(Qt::transparent) : c.surfaceAlt;
    l.content = c.textMuted;
    if (variant == HalvixButtonVariant::ghost) l.border = c.border;
  }
  if (focusHighlight) l.shadows.append(HalvixShadow{HalvixPaint::withAlpha(c.primary, 0.55), {}, 3, 2});
  return l;
}

HalvixButton::HalvixButton(const QString& label, std::function<void()> onPressed, HalvixButtonVariant variant,
                           HalvixButtonSize size, QWidget* parent)
    : QWidget(parent), m_label(label), m_onPressed(std::move(onPressed)), m_variant(variant), m_size(size),
      m_scale(this, 1.0, Millis(140), QEasingCurve::OutCubic, [this] { update(); }),
      m_pressFill(this, 0.0, Millis(140), QEasingCurve::OutCubic, [this] { update(); }) {
  HalvixAccessibility::install();
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("halvix-button"));
  m_spinTimer.setInterval(16);
  connect(&m_spinTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  m_spinClock.start();
  HalvixContext::onThemeChanged(this, [this] { refresh(); });
  setAccessibleName(m_label);
  // A screen may give a button room to shrink (its label then elides); a
  // change of state keeps what it set.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  applyEnabled();
}

HalvixButton::~HalvixButton() { delete m_shadowLayer.data(); }

void HalvixButton::setLabel(const QString& label) {
  // A name the screen gave the button itself ("Revoke for Mail") outlives a
  // change of its label; otherwise the reader hears the label.
  if (accessibleName().isEmpty() || accessibleName() == m_label) setAccessibleName(label);
  m_label = label;
  updateGeometry();
  update();
}

void HalvixButton::setOnPressed(std::function<void()> onPressed) {
  m_onPressed = std::move(onPressed);
  applyEnabled();
}

void HalvixButton::setVariant(HalvixButtonVariant variant) {
  m_variant = variant;
  refresh();
}

void HalvixButton::setButtonSize(HalvixButtonSize size) {
  m_size = size;
  updateGeometry();
  refresh();
}

void HalvixButton::setIcon(const QIcon& icon) {
  m_icon = icon;
  updateGeometry();
  update();
}

void HalvixButton::setFullWidth(bool fullWidth) {
  m_fullWidth = fullWidth;
  setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
}

void HalvixButton::setLoading(bool loading) {
  m_loading = loading;
  HalvixAccessibility::notifyStateChanged(this);
  applyEnabled();
}

void HalvixButton::applyEnabled() {
  m_applyingEnabled = true;
  setEnabled(m_onPressed && !m_loading && !m_switchedOff);
  m_applyingEnabled = false;
  const bool enabled = !isDisabled();
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  if (enabled)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  if (!enabled) {
    setPressed(false);
    setFocusHighlight(false);
  }
  if (m_loading && !m_spinTimer.isActive())
    m_spinTimer.start();
  else if (!m_loading)
    m_spinTimer.stop();
  refresh();
}

HalvixButtonLook HalvixButton::look() const {
  return HalvixButtonLook::resolve(hv(this), m_variant, m_pressed, m_focusHighlight, !isDisabled());
}

void HalvixButton::refresh() {
  const HalvixButtonLook l = look();
  // The shadow is a sibling drawn outside the button, made the first time
  // the look casts one: a ghost, text or disabled button at rest casts none,
  // and a page has dozens of them.
  if (!m_shadowLayer && !l.shadows.isEmpty()) m_shadowLayer = new HalvixShadowLayer(this);
  if (m_shadowLayer) m_shadowLayer->setShadows(l.shadows, std::min(l.radius, height() / 2.0));
  update();
}

void HalvixButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The shadow's corners follow the shape's, which a short button rounds to
  // half its height: a button made where it stands is first given a small
  // default size.
  if (m_shadowLayer) {
    const HalvixButtonLook l = look();
    m_shadowLayer->setShadows(l.shadows, std::min(l.radius, height() / 2.0));
  }
}

void HalvixButton::activate() {
  if (!isDisabled()) m_onPressed();
}

QSize HalvixButton::sizeHint() const {
  const HalvixButtonMetrics m = HalvixButtonMetrics::of(m_size);
  const HalvixButtonLook l = look();
  // The label's advance is kept by the process: a layout asks a button its
  // size many times, and a page repeats its labels.
  qreal content = HalvixLabelSize::advance(m_label, HalvixPaint::font(l.family, 600, m.fontSize, l.letterSpacing));
  if (!m_icon.isNull()) content += m.iconSize + 8;
  if (m_loading) content = std::max(content, m.spinnerBox);
  return QSize(int(std::ceil(content)) + 2 * m.horizontalPadding, m.height);
}

QSize HalvixButton::minimumSizeHint() const {
  const HalvixButtonMetrics m = HalvixButtonMetrics::of(m_size);
  return QSize(2 * m.horizontalPadding + int(m.spinnerBox), m.height);
}

namespace {

// A button at rest is its two rounded ends, its label about its middle and,
// between them, a straight edge the same in every column. What is kept of
// a wide one is its ends with one column of that edge each and its label:
// the edge is stretched as it is drawn, the same pixels at a fraction of the
// picture. `end` is how far in from either side the ends reach; a button
// without room for the edge on both sides of its label, or at a fractional
// pixel ratio (where the columns do not fall on whole pixels), is kept whole.
int restEnd(qreal radius, qreal borderWidth) { return int(std::ceil(radius + borderWidth)) + 1; }

QImage restParts(const QImage& whole, int end, int labelHalf) {
  const qreal ratio = whole.devicePixelRatio();
  const int k = int(ratio);
  const int w = whole.width() / std::max(1, k);
  const int side = end + 1;
  const int from = w / 2 - labelHalf;
  // A copy: an image once painted keeps its paint engine for as long as it lives.
  if (k != ratio || from - side < 2 || w - side - (from + 2 * labelHalf) < 2) return whole.copy();
  QImage parts(2 * (side + labelHalf) * k, whole.height(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < whole.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(parts.scanLine(y));
    out = std::copy(row, row + side * k, out);
    out = std::copy(row + from * k, row + (from + 2 * labelHalf) * k, out);
    std::copy(row + (w - side) * k, row + w * k, out);
  }
  parts.setDevicePixelRatio(ratio);
  return parts;
}

void drawRest(QPainter& p, const QPixmap& rest, int end, QSize size) {
  const qreal ratio = rest.devicePixelRatio();
  const int w = size.width(), h = size.height();
  if (rest.width() == qRound(w * ratio)) {
    p.drawPixmap(0, 0, rest);
    return;
  }
  const int k = int(ratio);
  const int side = end + 1;
  const int labelHalf = (rest.width() / k - 2 * side) / 2;
  const int from = w / 2 - labelHalf;
  const qreal edge = side * k - 1;  // the straight column beside the left end
  const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawPixmap(QRectF(0, 0, side, h), rest, QRectF(0, 0, side * k, h * k));
  p.drawPixmap(QRectF(side, 0, from - side, h), rest, QRectF(edge, 0, 1, h * k));
  p.drawPixmap(QRectF(from, 0, 2 * labelHalf, h), rest, QRectF(side * k, 0, 2 * labelHalf * k, h * k));
  p.drawPixmap(QRectF(from + 2 * labelHalf, 0, w - side - from - 2 * labelHalf, h), rest, QRectF(edge, 0, 1, h * k));
  p.drawPixmap(QRectF(w - side, 0, side, h), rest, QRectF((side + 2 * labelHalf) * k, 0, side * k, h * k));
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace

void HalvixButton::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const HalvixButtonLook l = look();
  const HalvixButtonMetrics m = HalvixButtonMetrics::of(m_size);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = QRectF(rect());
  const qreal s = m_scale.value();
  if (s != 1.0) {
    p.translate(box.center());
    p.scale(s, s);
    p.translate(-box.center());
  }
  const qreal radius = std::min(l.radius, box.height() / 2);
  const QRectF shapeRect = l.borderWidth > 0 ? box.adjusted(l.borderWidth / 2, l.borderWidth / 2, -l.borderWidth / 2,
                                                              -l.borderWidth / 2)
                                             : box;
  const auto paintShape = [&](QPainter& on, const QColor& fill) {
    const QPainterPath shape = HalvixPaint::roundedRect(shapeRect, radius);
    if (l.gradientFill) {
      on.fillPath(shape, c.brandGradientDiag(box));
    } else if (fill.alpha() > 0) {
      // A ghost at rest fills nothing; filling its outline costs as much as a tinted one.
      on.fillPath(shape, fill);
    }
    if (l.borderWidth > 0) on.strokePath(shape, QPen(l.border, l.borderWidth));
  };
  QColor fill;
  if (!l.gradientFill) {
    const qreal t = m_pressFill.value();
    const QColor rest =
        HalvixButtonLook::resolve(c, m_variant, false, m_focusHighlight, !isDisabled()).fill;
    const QColor down = HalvixButtonLook::resolve(c, m_variant, true, m_focusHighlight, !isDisabled()).fill;
    fill = QColor::fromRgbF(rest.redF() + (down.redF() - rest.redF()) * t,
                            rest.greenF() + (down.greenF() - rest.greenF()) * t,
                            rest.blueF() + (down.blueF() - rest.blueF()) * t,
                            rest.alphaF() + (down.alphaF() - rest.alphaF()) * t);
  }
  const QRectF inner = box.adjusted(m.horizontalPadding, 0, -m.horizontalPadding, 0);
  const QFont font = HalvixPaint::font(l.family, 600, m.fontSize, l.letterSpacing);
  const qreal iconW = m_icon.isNull() ? 0 : m.iconSize + 8;
  // The label as it fits, and the width of the icon and label together.
  const auto content = [&] {
    const QFontMetricsF fm(font);
    const QString shown = fm.elidedText(m_label, Qt::ElideRight, std::max<qreal>(0, inner.width() - iconW));
    return std::pair<QString, qreal>(shown, iconW + fm.horizontalAdvance(shown));
  };
  const auto paintContent = [&](QPainter& on) {
    const auto [shown, contentW] = content();
    // The icon leads: at the left, or at the right in a right-to-left layout.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal start = inner.center().x() - contentW / 2;
    const qreal textX = rtl ? start : start + iconW;
    if (!m_icon.isNull()) {
      const qreal iconX = rtl ? start + contentW - m.iconSize : start;
      const QRectF iconRect(iconX, box.center().y() - m.iconSize / 2, m.iconSize, m.iconSize);
      QPixmap px = m_icon.pixmap(QSize(int(m.iconSize), int(m.iconSize)), devicePixelRatioF());
      QPainter tint(&px);
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(px.rect(), l.content);
      tint.end();
      on.drawPixmap(iconRect, px, QRectF(px.rect()));
    }
    on.setFont(font);
    on.setPen(l.content);
    on.drawText(QRectF(textX, box.top(), contentW - iconW + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  };
  if (s != 1.0 || l.gradientFill || m_loading) {
    paintShape(p, fill);
    if (m_loading) {
      const QRectF spin(box.center() - QPointF(m.spinnerBox / 2, m.spinnerBox / 2), QSizeF(m.spinnerBox, m.spinnerBox));
      HalvixSpinnerPaint::paint(p, spin, l.content, 2, m_spinClock.elapsed());
      return;
    }
    paintContent(p);
    return;
  }
  // At rest the button is drawn once per size and look and then copied:
  // stroking an antialiased outline and shaping the label cost far more than
  // the copy, and a page of rows repaints many buttons together.
  const qreal ratio = devicePixelRatioF();
  const HalvixButtonRestLook key{size(),          ratio,           fill.rgba(),       l.border.rgba(),
                                 l.borderWidth,   radius,          l.content.rgba(),  m_label,
                                 iconLook(m_icon, int(m.iconSize), ratio), layoutDirection(), m_size,
                                 font};
  if (!(key == m_restKey) || m_rest.isNull()) {
    const HalvixButtonRestLook was = std::exchange(m_restKey, key);
    m_rest = QPixmap();
    ButtonPictures* kept = buttonPictures();
    // A size this button has left, in a picture no other button shows, is
    // not kept: a button stretching with its window would otherwise leave
    // one behind at every width it passed through, never to be seen again.
    if (kept && was.size != key.size && was.size.isValid())
      if (const QPixmap* left = kept->pictures.object(was); left && left->isDetached()) kept->pictures.remove(was);
    if (const QPixmap* found = kept ? kept->pictures.object(key) : nullptr) {
      m_rest = *found;
    } else {
      QImage whole(size() * ratio, QImage::Format_ARGB32_Premultiplied);
      whole.setDevicePixelRatio(ratio);
      whole.fill(Qt::transparent);
      {
        QPainter on(&whole);
        on.setRenderHint(QPainter::Antialiasing);
        on.setRenderHint(QPainter::TextAntialiasing);
        paintShape(on, fill);
        paintContent(on);
      }
      // Half the label's width, with room for what its letters reach past their advance.
      const int labelHalf = int(std::ceil((content().second + 1) / 2)) + 4;
      m_rest = QPixmap::fromImage(restParts(whole, restEnd(radius, l.borderWidth), labelHalf));
      const qsizetype kilobytes = std::max<qsizetype>(1, qsizetype(m_rest.width()) * m_rest.height() * 4 / 1024);
      if (kept) kept->pictures.insert(key, new QPixmap(m_rest), kilobytes);
    }
  }
  drawRest(p, m_rest, restEnd(radius, l.borderWidth), size());
}

int HalvixButton::keptPictures() {
  const ButtonPictures* kept = buttonPictures();
  return kept ? int(kept->pictures.count()) : 0;
}

void HalvixButton::setPressed(bool pressed) {
  if (m_pressed != pressed) HalvixAccessibility::notifyStateChanged(this);
  if (m_pressed == pressed) return;
  m_pressed = pressed;
  m_scale.animateTo(pressed ? look().pressedScale : 1.0);
  m_pressFill.animateTo(pressed ? 1.0 : 0.0);
  refresh();
}

void HalvixButton::setFocusHighlight(bool on) {
  if (m_focusHighlight == on) return;
  m_focusHighlight = on;
  refresh();
}

void HalvixButton::mousePressEvent(QMouseEvent* event) {
  if (isDisabled() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setPressed(true);
}

void HalvixButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressed) return QWidget::mouseReleaseEvent(event);
  setPressed(false);
  if (rect().contains(event->position().toPoint()) && !isDisabled() && m_onPressed) m_onPressed();
}

void HalvixButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
      activate();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void HalvixButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  const Qt::FocusReason r = event->reason();
  // The ring shows keyboard focus only, as the platform's focus highlight does.
  setFocusHighlight(r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason ||
                    r == Qt::OtherFocusReason);
}

void HalvixButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  setFocusHighlight(false);
}

void HalvixButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::EnabledChange || m_applyingEnabled) return;
  // From outside: remember a switch-off of this button itself (an ancestor's
  // needs no memory), and never let a switch-on run past a missing action.
  m_switchedOff = testAttribute(Qt::WA_ForceDisabled);
  applyEnabled();
}
