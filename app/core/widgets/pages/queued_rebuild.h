#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QEvent;
class QWidget;

// A page built in code is built again once after whatever asked for it: the
// language, the theme or the reading direction changed, or its owner called
// schedule(). The build waits for the event loop, so a button or switch is
// never deleted inside its own handler, and the keyboard stays on the control
// it was on. It belongs to the page.
class QueuedRebuild final : public QObject {
public:
  QueuedRebuild(QWidget* page, std::function<void()> rebuild);

  void schedule();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> m_page;
  std::function<void()> m_rebuild;
  bool m_queued = false;
};
