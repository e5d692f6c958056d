#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QScrollArea;
class QWidget;

// The rows of a long list in a scroll area, made a few at a time: a first
// batch at once, then another each time the list is scrolled within half a
// screen of the end of what is made (or the area is taller than what is
// made), so a long list shows at once. `make(i)` makes row `i` and puts it
// in its place; rows are made in order. Each new row's controls come after
// the previous row's in the Tab order. It lives as long as the area.
class LazyRows final : public QObject {
public:
  using Make = std::function<QWidget*(qsizetype index)>;

  LazyRows(QScrollArea* area, qsizetype count, Make make, qsizetype step);

  qsizetype count() const { return m_count; }
  qsizetype made() const { return m_made; }
  // Makes rows until at least `rows` are made (or all are).
  void makeUpTo(qsizetype rows);

private:
  void nearEnd();

  QPointer<QScrollArea> m_area;
  qsizetype m_count = 0;
  Make m_make;
  qsizetype m_step = 1;
  qsizetype m_made = 0;
  QPointer<QWidget> m_lastFocus;
  bool m_fitting = false;
  bool m_madeWhileFitting = false;
};
