/*
 * Turns a left-button press, its moves and its release into pressStart, dragUpdate and pressEnd or
 * pressCancel on the controller, which holds the recording and cancel-armed state. m_pressed marks
 * a press in progress and makes sure it ends once, by release or by cancel. Size and colours are
 * read back from the controller; nothing here subscribes to it, so a change not caused by this
 * button's own press needs a call to refresh().
 */
#include "features/ai_studio/presentation/widgets/ai_studio_mic_button.h"

#include "core/design_system/halvix_context.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The icon and the space around it, at rest and while recording.
int micSide(bool recording) { return recording ? 26 + 2 * 16 : 22 + 2 * 12; }

}  // namespace

// The controller must not be null here, since its callback is set at once; later uses allow for
// its having gone.
AiStudioMicButton::AiStudioMicButton(AiStudioController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("ai-studio-mic"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_AcceptTouchEvents);
  setToolTip(AppLocalizations::of(this).text(tx::msgVoiceMessage));
  setFixedSize(micSide(false), micSide(false));
  // The callback lives in the controller and may outlast the button. The weak pointer then makes
  // it answer false.
  controller->insideMicButton = [self = QPointer<AiStudioMicButton>(this)](const QPointF& global) {
    return self && self->containsGlobal(global);
  };
}

bool AiStudioMicButton::containsGlobal(const QPointF& global) const {
  const QPointF local = mapFromGlobal(global);
  // Tests the square, not the painted circle, so the corners count as inside. At 46 px wide, x =
  // 46 still counts.
  return local.x() >= 0 && local.y() >= 0 && local.x() <= width() && local.y() <= height();
}

QSize AiStudioMicButton::sizeHint() const {
  const int side = micSide(m_controller && m_controller->isRecording());
  return {side, side};
}

void AiStudioMicButton::refresh() {
  const int side = micSide(m_controller && m_controller->isRecording());
  // The side goes from 46 at rest to 58 while recording.
  if (width() != side) setFixedSize(side, side);
  update();
}

void AiStudioMicButton::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const bool recording = m_controller && m_controller->isRecording();
  const bool armed = m_controller && m_controller->isCancelArmed();
  const QColor fill = !recording ? c.primary : armed ? c.textMuted : c.alert;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  // The microphone: a capsule, its cradle and its stand.
  const qreal icon = recording ? 26 : 22;
  const QPointF centre = QRectF(rect()).center();
  // The stroke scales with the icon: 22 / 11 gives 2 px at rest.
  p.setPen(QPen(c.onPrimary, icon / 11.0, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(c.onPrimary);
  p.drawRoundedRect(QRectF(centre.x() - icon * 0.16, centre.y() - icon * 0.42, icon * 0.32, icon * 0.52), icon * 0.16,
                    icon * 0.16);
  p.setBrush(Qt::NoBrush);
  // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, so 200 to 340
  // degrees is the lower part of the ellipse.
  p.drawArc(QRectF(centre.x() - icon * 0.3, centre.y() - icon * 0.2, icon * 0.6, icon * 0.46), 200 * 16, 140 * 16);
  p.drawLine(QPointF(centre.x(), centre.y() + icon * 0.27), QPointF(centre.x(), centre.y() + icon * 0.42));
}

void AiStudioMicButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !m_controller) return;
  // Set before the controller is called, so a cancel arriving during that call still finds the
  // press.
  m_pressed = true;
  m_controller->pressStart(event->globalPosition());
  refresh();
}

void AiStudioMicButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (m_pressed && m_controller) m_controller->dragUpdate(event->globalPosition());
}

void AiStudioMicButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // After a cancel m_pressed is false, so the late release does not also call pressEnd().
  if (event->button() != Qt::LeftButton || !m_pressed || !m_controller) return;
  m_pressed = false;
  m_controller->pressEnd();
  refresh();
}

void AiStudioMicButton::cancelPress() {
  if (!m_pressed) return;
  m_pressed = false;
  if (m_controller) m_controller->pressCancel();
  refresh();
}

bool AiStudioMicButton::event(QEvent* event) {
  // The pointer was taken away mid-press: cancelled, nothing is sent.
  if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::TouchCancel) cancelPress();
  // The base class dispatches to the mouse handlers above, so events must still be passed on.
  return QWidget::event(event);
}

void AiStudioMicButton::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A button hidden mid-press may not get its release, so the press is ended here.
  cancelPress();
}
