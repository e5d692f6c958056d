/*
 * Shows a spinner whose position comes from the app clock's monotonic time at each paint, so the
 * timer holds no progress and only asks for repaints. The timer runs from show to hide.
 */
#pragma once

// A white spinner over dark media, turning on the app clock while shown.

#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/clock.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

class MediaSpinner : public QWidget {
public:
  MediaSpinner(int size, qreal stroke, QWidget* parent = nullptr) : QWidget(parent), m_stroke(stroke) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void showEvent(QShowEvent*) override {
    // The check keeps a repeated show event from starting the timer anew; 33 ms is about 30 frames
    // a second.
    if (!m_tick.isActive()) m_tick = Clock::instance().startTimer(Millis(33), true, this, [this] { update(); });
  }
  void hideEvent(QHideEvent*) override { m_tick.cancel(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke reaches half its width beyond its path. With size 40 and stroke 4 the path runs
    // from 2 to 38, so the edge isn't cut off.
    const qreal half = m_stroke / 2;
    HalvixSpinnerPaint::paint(p, QRectF(rect()).adjusted(half, half, -half, -half), Qt::white, m_stroke,
                              Clock::instance().monotonicMs());
  }

private:
  qreal m_stroke;
  ClockTimer m_tick;
};
