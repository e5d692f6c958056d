/*
 * Paints the record circle, its level halo and the lock capsule from values read out of the
 * controller at paint time. The overlay itself keeps just a centre and an entrance value, both set
 * from outside, and a change in either of them, in the controller or in its level schedules a
 * repaint. The capsule stays at the centre while the circle is offset by the drag, so the two move
 * apart as the finger slides.
 */
#include "features/messages/presentation/widgets/hold_to_record_overlay.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/messages/presentation/controller/hold_to_record_controller.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

const QColor padlockGrey(0xA4, 0xA4, 0xA4);
const QColor padlockRed(0xDA, 0x56, 0x4D);

}  // namespace

// In a 16 by 22 box the body takes the lowest 9 px, from y 13 down. At q 0 the arc's top is at y 1
// and the right leg stops at y 7, 6 px short of the body; at q 1 the arc's top is at y 7 and both
// legs reach y 13.
void paintRecordPadlock(QPainter& p, const QRectF& box, double q, const QColor& color) {
  q = std::clamp(q, 0.0, 1.0);
  p.save();
  p.translate(box.topLeft());
  const double w = box.width();
  const double h = box.height();
  const double b = (w - 8) / 2;
  const double c = 1 + 6 * q;
  p.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.arcMoveTo(QRectF(b, c, 8, 8), 180);
  shackle.arcTo(QRectF(b, c, 8, 8), 180, -180);
  p.drawPath(shackle);
  p.drawLine(QPointF(b, c + 4), QPointF(b, h - 9));
  p.drawLine(QPointF(b + 8, c + 4), QPointF(b + 8, h - 9 - 6 * (1 - q)));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRoundedRect(QRectF((w - 12) / 2, h - 9, 12, 9), 2, 2);
  p.restore();
}

HoldToRecordOverlay::HoldToRecordOverlay(HoldToRecordController& controller, QWidget* layer)
    : QWidget(layer), m_controller(&controller) {
  setObjectName(QStringLiteral("record-circle-overlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  if (layer) setGeometry(layer->rect());
  connect(&controller, &ChangeNotifier::changed, this, [this] { update(); });
  connect(&controller.level(), &ChangeNotifier::changed, this, [this] { update(); });
}

void HoldToRecordOverlay::setCentre(std::optional<QPointF> centre) {
  m_centre = centre;
  // Apart from the constructor, this is where the overlay is fitted to its parent, so after the
  // parent is resized this has to be called again even if the centre is unchanged.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  update();
}

void HoldToRecordOverlay::setIntensity(double t) {
  m_t = std::clamp(t, 0.0, 1.0);
  update();
}

double HoldToRecordOverlay::capsuleOpacity() const {
  if (!m_controller || m_controller->isLocked()) return 0;
  return m_t;
}

// At full intensity a slideProgress of 1 gives the whole 82 px and 0 gives 57.4 px; the intensity
// then scales that down during the entrance and exit.
double HoldToRecordOverlay::circleDiameter() const {
  if (!m_controller) return 0;
  const double s = 0.7 + 0.3 * m_controller->slideProgress();
  return 82 * s * m_t;
}

QColor HoldToRecordOverlay::circleColor() const {
  const HalvixColors c = hv(this);
  return m_controller && m_controller->cancelArmed() ? c.alert : c.accent;
}

QString HoldToRecordOverlay::iconAsset() const {
  if (m_controller && m_controller->cancelArmed()) return QStringLiteral("assets/icons/trash.svg");
  if (m_controller && m_controller->mode() == HoldToRecordMode::video) return QStringLiteral("assets/icons/camera.svg");
  return QStringLiteral("assets/icons/mic.svg");
}

void HoldToRecordOverlay::paintEvent(QPaintEvent*) {
  // paintCircle() uses the controller without a check of its own and relies on this return. The
  // capsule is painted first so that a circle dragged up to it lies on top.
  if (!m_controller || !m_centre || m_t <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintCapsule(p, *m_centre);
  paintCircle(p, *m_centre);
}

void HoldToRecordOverlay::paintCapsule(QPainter& p, const QPointF& c) const {
  const double opacity = capsuleOpacity();
  if (opacity <= 0) return;
  const bool locked = m_controller->isLocked();
  const double a = m_controller->lockProgress();
  const double progress = std::clamp(m_controller->lockProgress(), 0.0, 1.0);
  p.save();
  p.setOpacity(opacity);
  const double left = c.x() - 18;
  // At full intensity this is 160 px above the centre, and 8 px more once lockProgress is 1. The
  // capsule begins 12 px lower and grows from 36 to 50 px, so its bottom edge comes down from 112
  // to 106 px above the centre.
  const double top = c.y() - 110 - 50 * m_t - 8 * a;
  // The chevron fades out before the lock is reached.
  const double chevronOpacity = locked ? 0 : std::max(0.0, 1 - 1.6 * progress);
  if (chevronOpacity > 0) {
    p.save();
    p.setOpacity(opacity * chevronOpacity);
    const QRectF box(left + 12, top + 3 * (1 - progress), 12, 8);
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath chevron;
    chevron.moveTo(box.left() + box.width() / 2 - 5, box.bottom());
    chevron.lineTo(box.left() + box.width() / 2, box.bottom() - 4);
    chevron.lineTo(box.left() + box.width() / 2 + 5, box.bottom());
    p.drawPath(chevron);
    p.restore();
  }
  const QRectF capsule(left, top + 8 + 4, 36, 36 + 14 * progress);
  // Turns the capsule and its padlock about the capsule's centre, from 9 degrees to upright at
  // full progress.
  p.translate(capsule.center());
  p.rotate((1 - progress) * 9.0);
  p.translate(-capsule.center());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 46));
  p.drawRoundedRect(capsule.translated(0, 3).adjusted(-1, -1, 1, 1), 18, 18);
  p.setBrush(Qt::white);
  p.drawRoundedRect(capsule, 18, 18);
  const QRectF lock(capsule.center().x() - 8, capsule.center().y() - 11, 16, 22);
  paintRecordPadlock(p, lock, locked ? 1.0 : progress, locked ? padlockRed : padlockGrey);
  p.restore();
}

void HoldToRecordOverlay::paintCircle(QPainter& p, const QPointF& c) const {
  const HalvixColors colors = hv(this);
  const double s = 0.7 + 0.3 * m_controller->slideProgress();
  // The machine's x runs mirrored in a right-to-left layout (see the button).
  const double dragX = layoutDirection() == Qt::RightToLeft ? -m_controller->dragX() : m_controller->dragX();
  const QPointF centre = c + QPointF(dragX, m_controller->dragY());
  // The halo grows with the level, in two soft rings around the circle.
  if (m_t > 0 && s > 0) {
    const double level = std::clamp(m_controller->level().value(), 0.0, 1.0);
    const double half = 58;
    // At full size, silence gives radii of about 43.9 and 43.5 px around a circle of radius 41;
    // from a level of about 0.22 both stay at the 58 px cap.
    const double inner = std::min((0.878 + 1.4 * level) * 50 * m_t * s, half);
    const double outer = std::min((0.926 + 1.4 * level) * 47 * m_t * s, half);
    p.setPen(Qt::NoPen);
    p.setBrush(HalvixPaint::withAlpha(colors.accent, 0.3 * m_t));
    p.drawEllipse(centre, inner, inner);
    p.setBrush(HalvixPaint::withAlpha(colors.accent, 0.15 * m_t));
    p.drawEllipse(centre, outer, outer);
  }
  const double d = circleDiameter();
  if (d <= 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(circleColor());
  p.drawEllipse(centre, d / 2, d / 2);
  // The icon grows with the entrance, 12 px at half intensity, and is held to at least 1 px so
  // that an empty pixmap is not requested.
  const int icon = std::max(1, int(std::lround(24 * m_t)));
  p.drawPixmap(QPointF(centre.x() - icon / 2.0, centre.y() - icon / 2.0),
               HalvixGlyphs::cachedSvg(iconAsset(), icon, colors.onPrimary, devicePixelRatioF()));
}
