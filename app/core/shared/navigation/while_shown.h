#pragma once

// The one switch for a page's live work (a stream, a capture, an animation,
// a poll): it runs while its widget is on screen and pauses while it is not.
// A widget is off screen when it or a parent is hidden (the navigator hides
// the pages a page covers, the dashboard shell its other tabs, the app lock
// everything behind its cover) or when its window is minimised.
//
// Changes are looked at once the event loop turns, so a hide and a show in
// one step (a page moved, a tab switched there and back) cost nothing, and
// nothing is called while the widget is being torn down.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

class WhileShown final : public QObject {
  Q_OBJECT
public:
  // run(true) when the widget comes on screen, run(false) when it leaves.
  using Run = std::function<void(bool shown)>;

  // Made as a child of `widget`, so it goes with it; the first call is
  // run(true), once the widget first shows.
  static WhileShown* attach(QWidget* widget, Run run);

  bool isShown() const { return m_shown; }
  // Whether `widget` can be seen now: visible, in a window that is neither
  // hidden nor minimised.
  static bool onScreen(const QWidget* widget);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  WhileShown(QWidget* widget, Run run);
  void lookSoon();
  void look();
  void followWindow();

  QWidget* m_widget;
  Run m_run;
  QPointer<QWindow> m_window;
  QMetaObject::Connection m_windowWatch;
  bool m_shown = false;
  bool m_looking = false;
};
