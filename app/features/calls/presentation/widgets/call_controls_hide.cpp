/*
 * Runs a one-shot count that ends in hiding the controls: a refusal from `mayHide` drops the
 * count, a hold starts it over.
 */
#include "features/calls/presentation/widgets/call_controls_hide.h"

#include <utility>

CallControlsHide::CallControlsHide(Millis after, QObject* context, std::function<bool()> mayHide,
                                   std::function<void(bool)> shown, std::function<bool()> held)
    : m_after(after),
      m_context(context),
      m_mayHide(std::move(mayHide)),
      m_shown(std::move(shown)),
      m_held(std::move(held)) {}

void CallControlsHide::schedule() {
  m_timer = Clock::instance().startTimer(m_after, false, m_context, [this] {
    // The timer that fired is over.
    m_timer.cancel();
    if (m_mayHide && !m_mayHide()) return;
    if (m_held && m_held()) {
      schedule();
      return;
    }
    setVisible(false);
  });
}

// Runs `shown` even when the value is the same as before, and leaves the count alone.
void CallControlsHide::setVisible(bool visible) {
  m_visible = visible;
  if (m_shown) m_shown(visible);
}

void CallControlsHide::toggle() {
  setVisible(!m_visible);
  if (m_visible) schedule();
}

void CallControlsHide::reveal() {
  schedule();
  // `shown` runs only if they were hidden, though the count restarts either way.
  if (!m_visible) setVisible(true);
}
