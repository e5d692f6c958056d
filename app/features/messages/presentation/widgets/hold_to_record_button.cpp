/*
 * Turns mouse gestures on the record button into controller calls and draws the controller's state
 * as an animated circle, icon and overlay. Presses, moves and releases go to the controller; its
 * changed signal comes back to onControllerChanged, which compares the new state with the
 * remembered one and starts the animations that differ. Those animations share the m_frames timer,
 * and animationFrame cancels it once nothing moves. After a recording the overlay stays until its
 * circle has run back; then it is deleted and settle() is called. The mode glyph above the button
 * runs its own timer and is driven through follow().
 */
#include "features/messages/presentation/widgets/hold_to_record_button.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/locale_controller.h"
#include "features/messages/presentation/controller/hold_to_record_controller.h"
#include "features/messages/presentation/widgets/hold_to_record_overlay.h"
#include "features/messages/presentation/widgets/record_overlay_layer.h"
#include "l10n/keys/msg.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QString buttonMicAsset = QStringLiteral("assets/icons/mic.svg");
const QString buttonCameraAsset = QStringLiteral("assets/icons/camera.svg");
const QString buttonTrashAsset = QStringLiteral("assets/icons/trash.svg");

// The pointer's velocity is estimated over its last 100 ms.
constexpr qint64 velocityWindowMs = 100;

// Clamps the progress, then eases it out: 0.5 gives 0.875.
double decelerate(double t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0)); }

// An icon change: the arriving icon fades in, grows from 0 and turns from
// -0.12 of a turn to upright (ease-out-back); the leaving one runs the same
// way back (ease-in). `p` is the change's linear progress.
QList<HoldToRecordButton::IconLayer> iconChangeLayers(const QString& leaving, const QString& arriving, double p) {
  QList<HoldToRecordButton::IconLayer> out;
  p = std::clamp(p, 0.0, 1.0);
  if (p < 1 && !leaving.isEmpty()) {
    // Easing in over the remaining progress makes the old icon vanish early: at p = 0.5, q is
    // 0.125, so opacity and scale are 0.125 and the turn is -0.105.
    const double q = QEasingCurve(QEasingCurve::InCubic).valueForProgress(1 - p);
    out.append({leaving, std::clamp(q, 0.0, 1.0), q, -0.12 * (1 - q)});
  }
  // Ease-out-back passes 1 before it settles. The scale and the turn are meant to follow it, so
  // the icon briefly grows past full size and tips the other way, but an opacity has to be
  // clamped.
  const double t = QEasingCurve(QEasingCurve::OutBack).valueForProgress(p);
  out.append({arriving, std::clamp(t, 0.0, 1.0), t, -0.12 * (1 - t)});
  return out;
}

// Paints each layer around the centre. The transform is moved there first, so the turn and the
// scale have the icon's middle as their origin.
void paintIconLayers(QPainter& p, const QList<HoldToRecordButton::IconLayer>& layers, QPointF centre, int size,
                     const QColor& color, qreal dpr) {
  for (const auto& layer : layers) {
    if (layer.opacity <= 0 || layer.scale <= 0) continue;
    p.save();
    // Multiplying keeps the opacity already set on the painter, which the mode glyph uses for its
    // own fade.
    p.setOpacity(p.opacity() * layer.opacity);
    p.translate(centre);
    p.rotate(layer.turns * 360);
    p.scale(layer.scale, layer.scale);
    p.drawPixmap(QPointF(-size / 2.0, -size / 2.0), HalvixGlyphs::cachedSvg(layer.asset, size, color, dpr));
    p.restore();
  }
}

}  // namespace

// The tap target above the button that switches between voice and video.
// Its icon change cross-fades with a scale; while recording it fades out and
// lets pointers through.
class HoldToRecordModeGlyph final : public QAbstractButton {
public:
  HoldToRecordModeGlyph(HoldToRecordController& controller, QWidget* parent)
      : QAbstractButton(parent), m_controller(&controller) {
    setObjectName(QStringLiteral("composer-mode-glyph"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(HoldToRecordButton::glyphSize + 8, HoldToRecordButton::glyphSize);
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (m_controller) m_controller->toggleMode();
    });
    m_asset = currentAsset();
  }

  // Called on each controller change, also when neither the icon nor the recording state differs;
  // an animation restarts only for the part that changed.
  void follow(bool recording) {
    const qint64 now = Clock::instance().monotonicMs();
    const QString asset = currentAsset();
    if (asset != m_asset) {
      // The current icon becomes the leaving one before it is replaced, so layers() can cross-fade
      // the two.
      m_leaving = m_asset;
      m_asset = asset;
      m_changedAt = now;
    }
    if (recording != m_recording) {
      // opacity() depends on m_recording and m_fadeAt, so it has to be read before either changes.
      // A fade reversed halfway then continues from 0.5 and does not jump.
      m_fadeFrom = opacity();
      m_recording = recording;
      m_fadeAt = now;
      setAttribute(Qt::WA_TransparentForMouseEvents, recording);
      // frame() hides the glyph after it has faded out, so it must be shown again for the fade in.
      if (!recording) show();
    }
    frame();
  }
  QList<HoldToRecordButton::IconLayer> layers() const {
    // A plain cross-fade with a scale, both linear.
    const double p = std::clamp(double(Clock::instance().monotonicMs() - m_changedAt) /
                                    double(HoldToRecordButton::iconChange.count()), 0.0, 1.0);
    QList<HoldToRecordButton::IconLayer> out;
    // Halfway through a change both icons have opacity and scale 0.5. Without a leaving icon the
    // current one is drawn in full, whatever the clock says.
    if (p < 1 && !m_leaving.isEmpty()) out.append({m_leaving, 1 - p, 1 - p, 0});
    out.append({m_asset, m_leaving.isEmpty() ? 1 : p, m_leaving.isEmpty() ? 1 : p, 0});
    return out;
  }
  double opacity() const {
    const double p = std::clamp(double(Clock::instance().monotonicMs() - m_fadeAt) /
                                    double(HoldToRecordButton::glyphFade.count()), 0.0, 1.0);
    const double target = m_recording ? 0 : 1;
    // Before the first fade the start and the target are both 1, so the glyph is opaque although
    // m_fadeAt is still 0.
    return m_fadeFrom + (target - m_fadeFrom) * p;
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_controller) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity());
    paintIconLayers(p, layers(), QPointF(width() / 2.0, HoldToRecordButton::glyphSize / 2.0), HoldToRecordButton::glyphSize,
                    hv(this).textMuted, devicePixelRatioF());
  }

private:
  // The other mode: the microphone while in video, the camera while in voice.
  QString currentAsset() const {
    return m_controller && m_controller->mode() == HoldToRecordMode::video ? buttonMicAsset : buttonCameraAsset;
  }
  // Runs from follow() and from the timer. It ends what is finished, repaints, and keeps the timer
  // only while a change or a fade is under way.
  void frame() {
    const qint64 now = Clock::instance().monotonicMs();
    const bool changing = now - m_changedAt < HoldToRecordButton::iconChange.count() && !m_leaving.isEmpty();
    const bool fading = now - m_fadeAt < HoldToRecordButton::glyphFade.count();
    if (!changing) m_leaving.clear();
    // Faded out: hidden, so it takes no room in the tab order either.
    if (m_recording && !fading) hide();
    update();
    if (changing || fading) {
      if (!m_frames.isActive()) m_frames = Clock::instance().startTimer(Millis(16), true, this, [this] { frame(); });
    } else {
      m_frames.cancel();
    }
  }

  // A guarded pointer: the controller may be destroyed before the glyph, and the uses in this
  // class test it first.
  QPointer<HoldToRecordController> m_controller;
  QString m_asset;
  QString m_leaving;
  qint64 m_changedAt = 0;
  bool m_recording = false;
  double m_fadeFrom = 1;
  qint64 m_fadeAt = 0;
  ClockTimer m_frames;
};


HoldToRecordButton::HoldToRecordButton(HoldToRecordController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
  setObjectName(QStringLiteral("composer-record-button"));
  HalvixAccessibility::install();
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::StrongFocus);
  // Must exist before applyTexts runs, which sets its tooltip without a null check.
  m_glyph = new HoldToRecordModeGlyph(controller, this);
  m_glyph->move((width() - m_glyph->width()) / 2, 0);
  // Taking over the present state here means the first changed signal animates real differences
  // only.
  m_wasRecording = controller.isRecording();
  m_icon = iconAsset();
  connect(&controller, &ChangeNotifier::changed, this, [this] { onControllerChanged(); });
  HalvixContext::onThemeChanged(this, [this] { update(); });
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, [this] { applyTexts(); });
  applyTexts();
}

// The circle that would end a cancel can no longer run back, so a cancel in progress is settled
// here. The timer and the overlay go first.
HoldToRecordButton::~HoldToRecordButton() {
  m_frames.cancel();
  removeOverlay();
  if (m_controller && m_controller->isCancelling()) m_controller->settle();
}

void HoldToRecordButton::applyTexts() {
  const AppLocalizations& l = AppLocalizations::of(this);
  const bool video = m_controller && m_controller->mode() == HoldToRecordMode::video;
  setAccessibleName(video ? l.text(tx::msgRecVideoMessage) : l.text(tx::msgRecVoiceMessage));
  setAccessibleDescription(l.text(tx::msgRecHoldHint));
  // The button is named after the current mode, the glyph after the one a tap switches to.
  m_glyph->setToolTip(video ? l.text(tx::msgRecSwitchToVoice) : l.text(tx::msgRecSwitchToVideo));
  m_glyph->setAccessibleName(m_glyph->toolTip());
}

void HoldToRecordButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) update();
}

void HoldToRecordButton::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A button hidden in mid-gesture may not get the release, so the gesture is cancelled. The flag
  // is cleared before the call, so a change that comes back from the controller finds no gesture
  // to cancel a second time.
  if (m_tracking && m_controller) {
    m_tracking = false;
    m_track.clear();
    m_controller->pointerCancel();
  }
}

bool HoldToRecordButton::event(QEvent* event) {
  // Losing the mouse grab in mid-gesture cancels it as well. After a normal release m_tracking is
  // already false and the event has no such effect.
  if (event->type() == QEvent::UngrabMouse && m_tracking && m_controller) {
    m_tracking = false;
    m_track.clear();
    m_controller->pointerCancel();
  }
  return QWidget::event(event);
}

// The round area lies below the glyph and its gap; presses elsewhere on the widget start no
// recording gesture.
QRect HoldToRecordButton::buttonArea() const { return QRect(0, glyphSize + glyphGap, areaSize, areaSize); }

double HoldToRecordButton::circleSize() const { return m_size; }

QColor HoldToRecordButton::circleColor() const {
  const HalvixColors c = hv(this);
  return m_controller && m_controller->cancelArmed() ? c.alert : c.accent;
}

QString HoldToRecordButton::iconAsset() const {
  // An armed cancel comes before the mode, so the bin replaces both the camera and the microphone.
  if (m_controller && m_controller->cancelArmed()) return buttonTrashAsset;
  if (m_controller && m_controller->mode() == HoldToRecordMode::video) return buttonCameraAsset;
  return buttonMicAsset;
}

// Average speed between the oldest and newest samples, in pixels per second: 30 pixels in 60 ms
// give 500. Fewer than two samples, or no time between them, give zero and avoid a division by
// zero.
QPointF HoldToRecordButton::velocity() const {
  if (m_track.size() < 2) return {};
  const auto& [t0, p0] = m_track.front();
  const auto& [t1, p1] = m_track.back();
  if (t1 <= t0) return {};
  return (p1 - p0) * (1000.0 / double(t1 - t0));
}

void HoldToRecordButton::mousePressEvent(QMouseEvent* event) {
  if (!m_controller || event->button() != Qt::LeftButton || !buttonArea().contains(event->position().toPoint())) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_tracking = true;
  m_track.clear();
  // Global positions stay comparable if the button itself moves within the window during the
  // gesture.
  m_track.emplace_back(Clock::instance().monotonicMs(), event->globalPosition());
  const QWidget* top = window();
  // The width handed over is that of the window, not of the display.
  m_controller->setScreenWidth(top ? top->width() : width());
  m_controller->pointerDown(gestureX(event->globalPosition().x()), event->globalPosition().y());
  event->accept();
}

// The gesture slides towards the bin, which sits on the start side of the
// record bar: the left, the right in a right-to-left layout. The machine
// counts leftward movement, so a right-to-left layout hands it mirrored x.
double HoldToRecordButton::gestureX(double x) const { return layoutDirection() == Qt::RightToLeft ? -x : x; }

void HoldToRecordButton::mouseMoveEvent(QMouseEvent* event) {
  if (!m_controller || !m_tracking) return;
  const qint64 now = Clock::instance().monotonicMs();
  // The trimming below leaves at least two samples however old they are, so a slow pointer still
  // yields a velocity, averaged over a longer time.
  m_track.emplace_back(now, event->globalPosition());
  while (m_track.size() > 2 && now - m_track.front().first > velocityWindowMs) m_track.pop_front();
  m_controller->pointerMove(gestureX(event->globalPosition().x()), event->globalPosition().y());
}

HalvixAccessibleState HoldToRecordButton::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::Button;
  s.name = accessibleName();
  s.description = accessibleDescription();
  s.busy = m_controller && m_controller->isRecording();
  return s;
}

// Assistive technology activates but does not hold, so activation switches the mode. During a
// recording it does nothing.
void HoldToRecordButton::accessibleActivate() {
  if (m_controller && !m_controller->isRecording()) m_controller->toggleMode();
}

void HoldToRecordButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_controller || !m_tracking || event->button() != Qt::LeftButton) return;
  m_tracking = false;
  // Must be read before the track is cleared, or it would be zero.
  const QPointF v = velocity();
  m_track.clear();
  // gestureX only flips the sign, so it mirrors a velocity as well as a position.
  m_controller->pointerUp(gestureX(v.x()), v.y());
}

// Each block compares the new state with the remembered one, so a signal that changes neither
// recording nor icon starts no animation and just refreshes texts, glyph and overlay.
void HoldToRecordButton::onControllerChanged() {
  if (!m_controller) return;
  const bool recording = m_controller->isRecording();
  if (recording && !m_wasRecording) {
    showOverlay();
    // A new recording grows its circle from nothing, even if the previous one was still running
    // back.
    m_circle = 0;
    runCircle(true, circleIn);
  } else if (!recording && m_wasRecording) {
    runCircle(false, m_controller->isCancelling() ? circleOutAfterCancel : circleOutAfterStop);
  }
  if (recording != m_wasRecording) {
    // The size change starts from the size on screen, so a quick start and stop does not make the
    // circle jump.
    m_sizeFrom = m_size;
    m_sizeStartedAt = Clock::instance().monotonicMs();
    if (!m_frames.isActive()) m_frames = Clock::instance().startTimer(Millis(16), true, this, [this] { animationFrame(); });
  }
  const QString icon = iconAsset();
  if (icon != m_icon) {
    m_leavingIcon = m_icon;
    m_icon = icon;
    m_iconStartedAt = Clock::instance().monotonicMs();
    if (!m_frames.isActive()) m_frames = Clock::instance().startTimer(Millis(16), true, this, [this] { animationFrame(); });
  }
  // Updated after the comparisons above, which need the previous value.
  m_wasRecording = recording;
  applyTexts();
  m_glyph->follow(recording);
  placeOverlay();
  update();
}

// Starts from the current progress, so a circle stopped at 0.4 shrinks from 0.4. A running timer
// is kept and picks up the new target.
void HoldToRecordButton::runCircle(bool forward, Millis duration) {
  m_circleFrom = m_circle;
  m_circleTo = forward ? 1 : 0;
  m_circleStartedAt = Clock::instance().monotonicMs();
  m_circleDuration = duration;
  if (!m_frames.isActive()) m_frames = Clock::instance().startTimer(Millis(16), true, this, [this] { animationFrame(); });
}

// Advances the circle, the size and the icon from the clock, not by a fixed step, so a late frame
// does not stretch the animation.
void HoldToRecordButton::animationFrame() {
  const qint64 now = Clock::instance().monotonicMs();
  bool moving = false;
  // The circle: linear progress over its duration, eased when drawn.
  if (m_circle != m_circleTo) {
    // At least 1, so a duration of 0 finishes at once and does not divide by zero.
    const double span = std::max<qint64>(1, m_circleDuration.count());
    const double done = std::clamp(double(now - m_circleStartedAt) / span, 0.0, 1.0);
    m_circle = m_circleFrom + (m_circleTo - m_circleFrom) * done;
    // Sets the exact target, since the test for being finished compares the two values for
    // equality and rounding could keep them apart.
    if (done >= 1) m_circle = m_circleTo;
    moving = moving || m_circle != m_circleTo;
  }
  const double target = m_controller && m_controller->isRecording() ? 48 : 38;
  if (m_size != target) {
    const double done = std::clamp(double(now - m_sizeStartedAt) / double(sizeChange.count()), 0.0, 1.0);
    // Eased from the starting size: halfway in time from 38 to 48 gives 38 + 10 * 0.875 = 46.75.
    m_size = m_sizeFrom + (target - m_sizeFrom) * decelerate(done);
    if (done >= 1) m_size = target;
    moving = moving || m_size != target;
  }
  if (!m_leavingIcon.isEmpty()) {
    if (now - m_iconStartedAt >= iconChange.count()) m_leavingIcon.clear();
    else moving = true;
  }
  placeOverlay();
  update();
  // A circle that has just started also stands at 0, but its target is 1, so the overlay survives.
  // Waiting for the size as well lets the button finish shrinking before the cancel is settled.
  if (m_circle <= 0 && m_circleTo <= 0 && m_overlay && m_size == (m_controller && m_controller->isRecording() ? 48 : 38)) {
    // The circle has run back: the overlay goes and the cancel ends.
    removeOverlay();
    if (m_controller) m_controller->settle();
  }
  if (!moving) m_frames.cancel();
}

QList<HoldToRecordButton::IconLayer> HoldToRecordButton::iconLayers() const {
  const double p = double(Clock::instance().monotonicMs() - m_iconStartedAt) / double(iconChange.count());
  // Without a leaving icon the progress is 1, so the current icon is drawn at rest.
  return iconChangeLayers(m_leavingIcon, m_icon, m_leavingIcon.isEmpty() ? 1.0 : p);
}

QList<HoldToRecordButton::IconLayer> HoldToRecordButton::glyphLayers() const { return m_glyph->layers(); }

double HoldToRecordButton::glyphOpacity() const { return m_glyph->opacity(); }

// Does nothing when an overlay is already up. Without a layer the recording goes on with no
// overlay. The layer is the overlay's parent and so also deletes it if the layer goes first.
void HoldToRecordButton::showOverlay() {
  if (m_overlay || !m_controller) return;
  RecordOverlayLayer* layer = RecordOverlayLayer::of(this);
  if (!layer) return;
  m_overlay = new HoldToRecordOverlay(*m_controller, layer);
  m_overlay->show();
  layer->raise();
}

// Deleting a null pointer does nothing, so this can be called with no overlay up.
void HoldToRecordButton::removeOverlay() { delete m_overlay.data(); }

void HoldToRecordButton::placeOverlay() {
  if (!m_overlay || !m_overlay->parentWidget()) return;
  if (!isVisible() || width() <= 0) {
    // A button that is not visible has no useful position, so the overlay is told there is no
    // centre.
    m_overlay->setCentre(std::nullopt);
    return;
  }
  // Goes through window coordinates because the button and the overlay's parent sit in different
  // branches of the widget tree. Repeating this on each frame lets the overlay follow a button
  // that moves.
  const QPointF centre = mapTo(window(), QRectF(buttonArea()).center().toPoint());
  m_overlay->setCentre(m_overlay->parentWidget()->mapFrom(window(), centre.toPoint()));
  // m_circle is linear and is eased here: 0.5 gives an intensity of 0.875.
  m_overlay->setIntensity(decelerate(m_circle));
}

void HoldToRecordButton::paintEvent(QPaintEvent*) {
  if (!m_controller) return;
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(buttonArea()).center();
  if (m_controller->isArming()) {
    // The pre-roll ring fills over the arm delay.
    const double progress = std::clamp(m_controller->armProgress(), 0.0, 1.0);
    if (progress > 0) {
      const double ring = m_size + 6;
      // The inset of 1 keeps the 2-pixel stroke inside the ring's size. Around a circle of 38 the
      // ring spans 44 outside and 40 inside, which leaves a gap of 1 pixel.
      const QRectF box(centre.x() - ring / 2 + 1, centre.y() - ring / 2 + 1, ring - 2, ring - 2);
      p.setPen(QPen(c.accent, 2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Qt counts arcs in sixteenths of a degree and anticlockwise. This one starts at the top and
      // the minus sign runs it clockwise: half the progress gives -2880, or 180 degrees.
      p.drawArc(box, 90 * 16, int(-360 * 16 * progress));
    }
  }
  p.setPen(Qt::NoPen);
  p.setBrush(circleColor());
  p.drawEllipse(centre, m_size / 2, m_size / 2);
  const int icon = m_controller->isRecording() ? 26 : 22;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  paintIconLayers(p, iconLayers(), centre, icon, c.onPrimary, devicePixelRatioF());
  if (hasFocus()) {
    p.setPen(QPen(c.primary, 1.5));
    p.setBrush(Qt::NoBrush);
    // The focus ring follows the edge of the whole area, so it stays put while the circle changes
    // size.
    p.drawEllipse(centre, areaSize / 2.0 - 1, areaSize / 2.0 - 1);
  }
}
