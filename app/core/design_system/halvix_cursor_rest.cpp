/*
 * Filters the whole application's events: a key press, mouse press, input method event or focus
 * gain starts the wait anew, and when it runs out the blink is turned off through the style hints.
 */
#include "core/design_system/halvix_cursor_rest.h"

#include "core/design_system/design_system_process_state.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>

void HalvixCursorRest::install() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  (void)DesignSystemProcessState::instance().cursorRest.get([] { return std::make_unique<HalvixCursorRest>(); });
}

HalvixCursorRest::HalvixCursorRest() {
  // Read before anything here changes the hint, as rest sets it to 0 and this is the value to
  // restore.
  m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
  QCoreApplication::instance()->installEventFilter(this);
  wake();
}

HalvixCursorRest::~HalvixCursorRest() {
  if (m_resting) QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool HalvixCursorRest::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
      wake();
      break;
    default:
      break;
  }
  // Events are only observed; the base filter lets them through.
  return QObject::eventFilter(watched, event);
}

void HalvixCursorRest::wake() {
  m_timer = Clock::instance().startTimer(restAfter, false, this, [this] { rest(); });
  if (!m_resting) return;
  m_resting = false;
  // The text fields take up their blink again as the hint changes.
  QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

void HalvixCursorRest::rest() {
  // A platform that does not blink has nothing to stop.
  if (m_resting || m_flashTime <= 0) return;
  m_resting = true;
  // A flash time of 0 keeps the cursor shown, steady.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
}
