/*
 * Paints the stage's pieces by hand from the call palette and repaints them when the theme
 * changes. CallAperture is the only moving one: follow() starts or stops its timer as visibility
 * and the motion setting change, stepBreath() turns clock time into an eased phase, and
 * paintEvent() draws the ring from that phase. It holds the avatar and the corner marks as child
 * widgets laid over the same square. The identity block and the brand line each measure and draw
 * with the same fonts, so their size hints match what they paint.
 */
#include "features/calls/presentation/stage/call_chrome.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "features/calls/presentation/stage/call_picture.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kCallIcon = QStringLiteral("assets/icons/call.svg");

// The standard ease-in-out curve.
double easeInOut(double t) {
  // Built on the first call and shared afterwards, since the ring asks for a value at every step.
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// The corner is 44 unless the square is narrower than 88; a side of 60 gets 30, which makes it a
// circle.
qreal radiusFor(qreal side) { return std::min<qreal>(CallAperture::cornerRadius, side / 2); }

// The four viewfinder marks over the aperture, drawn once per colour.
class ApertureMarks final : public QWidget {
public:
  ApertureMarks(int side, QWidget* parent) : QWidget(parent), m_side(side) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QColor tone = CallPalette::of(this, true).stateTone(CallVisualState::ringingIn);
    tone.setAlphaF(0.85);
    const qreal dpr = devicePixelRatioF();
    // The key has to name everything the drawing depends on. A new theme tone or pixel ratio then
    // yields a new key and a fresh picture instead of a stale cached one.
    const QString key = QStringLiteral("call-marks:%1:%2:%3").arg(m_side).arg(dpr).arg(tone.name(QColor::HexArgb));
    const QPixmap marks = HalvixPaint::cachedPicture(key, size(), dpr, [this, tone](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(tone, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLines(CallAperture::cornerMarks(m_side));
    });
    QPainter(this).drawPixmap(0, 0, marks);
  }

private:
  int m_side;
};

}  // namespace

CallApertureAvatar::CallApertureAvatar(QString name, std::optional<QString> pictureUrl, int size, QWidget* parent)
    : QWidget(parent), m_monogram(CallPicture::monogram(name)) {
  setObjectName(QStringLiteral("call-aperture-avatar"));
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without a usable https address no load starts and the monogram stays.
  if (pictureUrl && CallPicture::httpsUrl(*pictureUrl)) {
    m_fetches = true;
    CallPicture::load(*pictureUrl, this, [this](const QImage& image) { setPicture(image); });
  }
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void CallApertureAvatar::setPicture(const QImage& picture) {
  m_picture = picture;
  update();
}

void CallApertureAvatar::paintEvent(QPaintEvent*) {
  const CallPalette palette = CallPalette::of(this, true);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath clip;
  clip.addRoundedRect(box, radiusFor(box.width()), radiusFor(box.width()));
  // The clip rounds the picture and the gradient alike, and it ends with the painter, so no
  // restore is needed.
  p.setClipPath(clip);
  if (!m_picture.isNull()) {
    // Cover: the picture's middle fills the square.
    const QSizeF scaled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The offsets are negative on the side that overflows: a 300 by 200 picture in a square of 120
    // is drawn 180 by 120 from x = -30.
    p.drawImage(QRectF(QPointF((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2), scaled),
                m_picture);
    return;
  }
  p.fillRect(box, palette.colors.brandGradientDiag(box));
  // The letters scale with the square: a side of 120 gives a size of 40.8.
  p.setFont(CallText::font(m_monogram, 700, 0.34 * box.width()));
  p.setPen(palette.colors.onPrimary);
  p.drawText(box, Qt::AlignCenter, m_monogram);
}

QList<QLineF> CallAperture::cornerMarks(qreal side) {
  // The square grown by 10 on every side; from 22 inside each of its corners
  // one 18-pixel line inwards across and one down (or up).
  const qreal in = -10 + 22;
  // For a side of 120, in is 12 and far is 108, so the bottom right pair runs from (108, 108) to
  // (90, 108) and to (108, 90). Below a side of 60 the facing marks would overlap.
  const qreal far = side - in;
  const qreal len = 18;
  return {QLineF(in, in, in + len, in),   QLineF(in, in, in, in + len),
          QLineF(far, in, far - len, in), QLineF(far, in, far, in + len),
          QLineF(in, far, in + len, far), QLineF(in, far, in, far - len),
          QLineF(far, far, far - len, far), QLineF(far, far, far, far - len)};
}

CallAperture::CallAperture(int size, CallVisualState state, CallApertureAvatar* avatar, QWidget* parent)
    : QWidget(parent), m_size(size), m_margin(int(std::ceil(size * 0.05)) + 2), m_state(state), m_avatar(avatar) {
  setObjectName(QStringLiteral("call-aperture"));
  // The margin holds the ring at its widest. A size of 150 gives ceil(7.5) + 2 = 10 and a widget
  // of 170, while the ring grows to 165 and reaches 7.5 past each side; the rest takes the pen's
  // width. The 0.05 is half of the 0.1 growth in paintEvent(), so the two change together.
  setFixedSize(size + 2 * m_margin, size + 2 * m_margin);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The avatar may be null. Otherwise the aperture becomes its parent and destroys it. The avatar
  // fixed its own size when it was built, so it must have been made with this same size to fill
  // the square.
  if (m_avatar) {
    m_avatar->setParent(this);
    m_avatar->setGeometry(m_margin, m_margin, size, size);
  }
  m_marks = new ApertureMarks(size, this);
  m_marks->setGeometry(m_margin, m_margin, size, size);
  // The marks share the avatar's rectangle and have to be stacked above it to be seen.
  m_marks->raise();
  connect(&HalvixMotion::instance(), &HalvixMotion::reducedChanged, this, [this] { follow(); });
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void CallAperture::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow();
}

void CallAperture::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_breath.cancel();
}

void CallAperture::follow() {
  if (callMotionOff(this) || !isVisible()) {
    m_breath.cancel();
    // Going still resets the phase and repaints once, so that no half-grown ring is left on the
    // screen.
    if (m_breathValue != 0) {
      m_breathValue = 0;
      update();
    }
    return;
  }
  // A running breath is left alone; starting it again would throw the ring back to its beginning.
  if (m_breath.isActive()) return;
  m_breathStart = Clock::instance().monotonicMs();
  m_breath = Clock::instance().startTimer(Millis(16), true, this, [this] { stepBreath(); });
}

// The phase comes from the clock, not from counting ticks, so a late tick does not slow the
// breath. At 1750 ms the remainder is 350, a quarter of the period, which eases to about 0.13. The
// jump from 1 back to 0 does not show, because the ring is fully transparent at 1.
void CallAperture::stepBreath() {
  const qint64 period = breathPeriod.count();
  const qint64 into = (Clock::instance().monotonicMs() - m_breathStart) % period;
  m_breathValue = easeInOut(double(into) / double(period));
  update();
}

void CallAperture::paintEvent(QPaintEvent*) {
  const CallPalette palette = CallPalette::of(this, true);
  const QColor tone = palette.stateTone(m_state);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF square(m_margin, m_margin, m_size, m_size);
  // Halfway, at 0.5, the ring is 1.05 times the square, its radius is 46.2 and its opacity 0.225.
  // It is drawn before the square so that it stays behind it.
  if (isBreathing()) {
    const double e = m_breathValue;
    const qreal side = m_size * (1 + 0.1 * e);
    const qreal radius = cornerRadius * (1 + 0.1 * e);
    QColor ring = tone;
    ring.setAlphaF(0.45 * (1 - e));
    p.setPen(QPen(ring, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), radius, radius);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(HalvixPaint::withAlpha(palette.colors.surface, 0.35));
  p.drawRoundedRect(square, radiusFor(m_size), radiusFor(m_size));
  // The avatar is drawn inside; the frame goes over its edge.
  p.setPen(QPen(tone, 1.5));
  p.setBrush(Qt::NoBrush);
  // Moving in by 0.75, half the pen's width, keeps the whole stroke inside the square.
  p.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), radiusFor(m_size), radiusFor(m_size));
}

CallIdentityBlock::CallIdentityBlock(QString name, QString status, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_status(std::move(status)) {
  setObjectName(QStringLiteral("call-identity"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The texts are painted as a picture and not held in labels, so assistive tools get them from
  // here.
  setAccessibleName(m_name);
  setAccessibleDescription(m_status);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

// Height and painting both use this list, which keeps the measured height equal to what is drawn.
// The width does not affect it.
QList<CallText::Run> CallIdentityBlock::runs(int) const {
  const CallPalette palette = CallPalette::of(this, true);
  return {CallText::Run{m_name, CallText::font(m_name, 700, 28, -0.4), palette.text(), 2, 1.15, 0},
          CallText::Run{m_status, CallText::font(m_status, 500, 15), palette.textMuted(), 1, 0, 6}};
}

// Repeats the name's font and two-line limit from runs(); a change to one needs the same change in
// the other.
QStringList CallIdentityBlock::nameLines() const {
  return CallText::lines(m_name, CallText::font(m_name, 700, 28, -0.4), std::max(1, width()), 2);
}

int CallIdentityBlock::heightForWidth(int w) const { return CallText::centredRunsHeight(runs(w), std::max(1, w)); }

QSize CallIdentityBlock::sizeHint() const { return {320, heightForWidth(320)}; }

void CallIdentityBlock::paintEvent(QPaintEvent*) {
  const int w = width();
  // The pixmap is larger than the text block because of the shadow around it. At a pixel ratio of
  // 2, a pixmap 704 pixels wide is 352 in widget units; over a width of 320 the pad is 16, and
  // drawing from (-16, -16) puts the text back in place.
  const QPixmap text = CallText::centredRuns(runs(w), w, devicePixelRatioF(), 0.55, 6);
  const qreal pad = (text.width() / text.devicePixelRatio() - w) / 2;
  QPainter(this).drawPixmap(QPointF(-pad, -pad), text);
}

CallBrandLine::CallBrandLine(QString label, QWidget* parent) : QWidget(parent), m_label(std::move(label)) {
  setObjectName(QStringLiteral("call-brand-line"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(text());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

QString CallBrandLine::text() const { return QStringLiteral("HALVIX · ") + m_label.toUpper(); }

QSize CallBrandLine::sizeHint() const {
  const QFontMetricsF metrics(CallText::font(text(), 700, 11, 0.9));
  // The tile of 22 and the gap of 8 make the 30 that paintEvent() sets aside. Rounding up keeps
  // the text from being elided for a fraction of a pixel.
  return {int(std::ceil(22 + 8 + metrics.horizontalAdvance(text()))), 22};
}

void CallBrandLine::paintEvent(QPaintEvent*) {
  const CallPalette palette = CallPalette::of(this, true);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = CallText::font(text(), 700, 11, 0.9);
  const QFontMetricsF metrics(font);
  // Narrower than 30 there is no room for text, and the clamp keeps the width from going negative.
  const qreal room = std::max<qreal>(0, width() - 30);
  const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
  const qreal total = 30 + metrics.horizontalAdvance(shown);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const qreal start = (width() - total) / 2;
  // Tile and text are centred as one group and swap sides in right-to-left layouts. With a width
  // of 300 and a text of 120, the group is 150 wide and starts at 75: the tile sits at 75 and the
  // text at 105, or mirrored, the text at 75 and the tile at 203.
  const QRectF tile(rtl ? start + total - 22 : start, (height() - 22) / 2.0, 22, 22);
  QPainterPath square;
  square.addRoundedRect(tile, 6, 6);
  p.fillPath(square, palette.colors.brandGradientDiag(tile));
  // An offset of 4.5 centres the 13-pixel icon in the tile of 22.
  p.drawPixmap(tile.topLeft() + QPointF(4.5, 4.5),
               HalvixGlyphs::cachedSvg(kCallIcon, 13, palette.colors.onPrimary, devicePixelRatioF()));
  p.setFont(font);
  p.setPen(palette.textMuted());
  // The sides are already swapped by hand here, so the absolute alignment flag stops Qt from
  // mirroring them again.
  const QRectF label(rtl ? start : start + 30, 0, total - 30, height());
  // "HALVIX" comes first in the page's reading order.
  p.drawText(label, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                        (rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight),
             shown);
}
