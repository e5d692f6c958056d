#pragma once

// A page's first paint as its window gives it. A shown window paints the
// page itself: when it is exposed, and again for each part that changes
// after. A bench that then renders the page into a picture of its own paints
// it a second time, which the program never does. This notes the widgets of
// the page the window paints; `finish` turns the events until the window
// has painted the part the bench waited for, and renders the page into the
// picture only when it does not within a few turns, so every timed open
// ends with the page as it stands painted once.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintDevice>
#include <QPointer>
#include <QSet>
#include <QWidget>

class WindowPaints final : public QObject {
public:
  explicit WindowPaints(QWidget* page) : m_page(page) { QCoreApplication::instance()->installEventFilter(this); }
  ~WindowPaints() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }
  WindowPaints(const WindowPaints&) = delete;
  WindowPaints& operator=(const WindowPaints&) = delete;

  // True when the window painted `part()`, the page's part that shows what
  // the bench waited for (looked up again on each turn: a rebuild may make
  // it); false when the page was rendered into `fallback` instead (also when
  // there is no such part).
  template <typename Part>
  bool finish(QPaintDevice& fallback, Part part) {
    // A few turns of the loop without waiting, as the program's loop goes on:
    // a rebuild queued by the answer runs on one and its paint comes on the next.
    for (int turn = 0; turn < maxTurns && !painted(part()); ++turn) QCoreApplication::processEvents();
    if (!m_page || painted(part())) return true;
    m_page->render(&fallback);
    return false;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A widget that goes is forgotten: a new one may come at its address.
    if (event->type() == QEvent::ChildRemoved) m_painted.remove(static_cast<QChildEvent*>(event)->child());
    if (event->type() == QEvent::Paint && m_page && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget == m_page || m_page->isAncestorOf(widget)) m_painted.insert(widget);
    }
    return false;
  }

private:
  static constexpr int maxTurns = 20;
  bool painted(const QWidget* part) const { return part && m_painted.contains(part); }

  QPointer<QWidget> m_page;
  QSet<const QObject*> m_painted;
};

