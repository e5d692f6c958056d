#include "features/calls/presentation/widgets/remote_control_capture.h"

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/services/remote_control/remote_control_service.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

RemoteControlCapture::RemoteControlCapture(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
  setObjectName(QStringLiteral("remote-control-capture"));
  if (m_child) {
    m_child->setParent(this);
    m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (AccountSession::current().isSignedIn()) {
    m_service = &RemoteControlService::instance();
    connect(m_service, &ChangeNotifier::changed, this, [this] { onServiceChange(); });
  }
  onServiceChange();
}

bool RemoteControlCapture::isCapturing() const {
  return m_service && m_service->state() == RemoteControlState::controlling;
}

void RemoteControlCapture::onServiceChange() {
  const bool on = isCapturing();
  setMouseTracking(on);
  setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
  if (on) {
    setCursor(Qt::CrossCursor);
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  } else {
    unsetCursor();
    if (hasFocus()) clearFocus();
  }
}

QPointF RemoteControlCapture::normalise(QPointF local, QSize area) {
  if (area.width() <= 0 || area.height() <= 0) return {0, 0};
  return {std::clamp(local.x() / area.width(), 0.0, 1.0), std::clamp(local.y() / area.height(), 0.0, 1.0)};
}

PointerButton RemoteControlCapture::buttonOf(Qt::MouseButtons buttons) {
  if (buttons & Qt::RightButton) return PointerButton::right;
  if (buttons & Qt::MiddleButton) return PointerButton::middle;
  return PointerButton::left;
}

qint64 RemoteControlCapture::keyCodeOf(const QKeyEvent& event) {
  const QString text = event.text();
  if (!text.isEmpty() && text.at(0).unicode() > 0x1F && text.at(0) != QChar(0x7F)) return text.at(0).toLower().unicode();
  // A key release may come without its text: a key that types Latin letters
  // or signs is still named by its character.
  const int key = event.key();
  if (key >= 0x20 && key <= 0x7E) return QChar(key).toLower().unicode();
  return key;
}

void RemoteControlCapture::send(const RemoteControlEvent& event) {
  if (!m_service) return;
  // Not awaited: each event leaves in the order it came, without waiting for the one before.
  fireAndForget(m_service->sendInput(event), QStringLiteral("call.remoteControl.input"));
}

bool RemoteControlCapture::event(QEvent* event) {
  // While controlling, every key is the peer's: no local shortcut may take it.
  if (event->type() == QEvent::ShortcutOverride && isCapturing()) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void RemoteControlCapture::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_area = size();
  if (m_child) m_child->setGeometry(rect());
}

void RemoteControlCapture::mousePressEvent(QMouseEvent* event) {
  if (!isCapturing()) return event->ignore();
  setFocus(Qt::MouseFocusReason);
  const QPointF at = normalise(event->position(), m_area);
  send(RemoteControlEvent::pointerDown(buttonOf(event->buttons() | event->button()), at.x(), at.y()));
  event->accept();
}

void RemoteControlCapture::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second press of a double click is a press like any other.
  mousePressEvent(event);
}

void RemoteControlCapture::mouseReleaseEvent(QMouseEvent* event) {
  if (!isCapturing()) return event->ignore();
  const QPointF at = normalise(event->position(), m_area);
  send(RemoteControlEvent::pointerUp(buttonOf(event->button()), at.x(), at.y()));
  event->accept();
}

void RemoteControlCapture::mouseMoveEvent(QMouseEvent* event) {
  if (!isCapturing()) return event->ignore();
  const QPointF at = normalise(event->position(), m_area);
  send(RemoteControlEvent::pointerMove(at.x(), at.y()));
  event->accept();
}

void RemoteControlCapture::wheelEvent(QWheelEvent* event) {
  if (!isCapturing()) return event->ignore();
  // In logical pixels as they come, with a wheel notch as its angle (120
  // eighths of a degree) when the device gives no pixel delta.
  QPointF delta = event->pixelDelta();
  if (delta.isNull()) delta = QPointF(event->angleDelta()) / 120.0 * 50.0;
  send(RemoteControlEvent::pointerScroll(-delta.x(), -delta.y()));
  event->accept();
}

void RemoteControlCapture::keyPressEvent(QKeyEvent* event) {
  if (!isCapturing()) return QWidget::keyPressEvent(event);
  send(RemoteControlEvent::keyDown(keyCodeOf(*event)));
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).unicode() > 31) send(RemoteControlEvent::textInput(text));
  event->accept();
}

void RemoteControlCapture::keyReleaseEvent(QKeyEvent* event) {
  if (!isCapturing()) return QWidget::keyReleaseEvent(event);
  if (!event->isAutoRepeat()) send(RemoteControlEvent::keyUp(keyCodeOf(*event)));
  event->accept();
}

bool RemoteControlCapture::focusNextPrevChild(bool next) {
  // Tab is the peer's key while controlling.
  if (isCapturing()) return false;
  return QWidget::focusNextPrevChild(next);
}
