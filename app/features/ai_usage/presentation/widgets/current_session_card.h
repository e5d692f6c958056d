#pragma once

// The managed plan's current session at the top of the usage page: its
// meter, or the uncapped note, with the time to reset. A 30-second timer
// repaints it while it is shown so the countdown follows the clock; it never
// fetches: a new session comes from the page.

#include "core/runtime/clock.h"
#include "features/ai_usage/domain/current_session.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;
class UsageMeter;

class CurrentSessionCard final : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis repaintEvery{30000};

  explicit CurrentSessionCard(CurrentSession session, QWidget* parent = nullptr);
  ~CurrentSessionCard() override;

  const CurrentSession& session() const { return m_session; }
  // The status line as it reads now.
  QString statusText() const;
  bool timerRunning() const { return m_timer.isActive(); }
  UsageMeter* meter() const { return m_meter; }
  int repaints() const { return m_repaints; }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void rebuild();
  void refreshStatus();

  CurrentSession m_session;
  ClockTimer m_timer;
  QVBoxLayout* m_layout = nullptr;
  UsageMeter* m_meter = nullptr;
  QLabel* m_status = nullptr;
  int m_repaints = 0;
};
