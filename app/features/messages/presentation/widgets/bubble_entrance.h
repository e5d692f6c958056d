#pragma once

// A newly arrived bubble's entrance: it fades in while rising from a tenth
// of its height below its place, over 180 ms on the app clock with an
// ease-out curve. `onDone` runs once, when the entrance ends or when the
// bubble goes before it did. No entrance while motion is reduced.

#include "core/runtime/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

class BubbleEntrance : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis kDuration{180};

  BubbleEntrance(QWidget* child, bool animate, std::function<void()> onDone, QWidget* parent = nullptr);
  ~BubbleEntrance() override;

  // 0 at the start, 1 once in place.
  qreal progress() const { return m_progress; }

  // The look at a point of the entrance, for a painted row as for this
  // widget: the opacity, and how far below its place the bubble still is.
  static qreal opacityAt(qreal progress);
  static int riseAt(int height, qreal progress);
  QWidget* child() const { return m_child; }

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void step();
  void finish();
  void place();

  QPointer<QWidget> m_child;
  std::function<void()> m_onDone;
  QGraphicsOpacityEffect* m_fade = nullptr;
  qreal m_progress = 1;
  qint64 m_start = 0;
  ClockTimer m_ticks;
};
