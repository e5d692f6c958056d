#pragma once

// Three dots that pulse in turn while a peer types: each rises from 0.35 to
// full opacity and back once every 900 ms, a third of a cycle behind the
// one before. Driven by the app clock; still while motion is reduced.

#include "core/runtime/clock.h"

#include <QColor>
#include <QWidget>

class TypingDots : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis kCycle{900};

  TypingDots(QColor color, qreal dotSize, QWidget* parent = nullptr);

  void setColor(const QColor& color);
  // How far into its cycle the row is, 0 to 1.
  qreal phase() const;
  // The opacity of dot `index` (0, 1, 2) at `phase`.
  static qreal dotOpacity(int index, qreal phase);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  QColor m_color;
  qreal m_size;
  qint64 m_start = 0;
  ClockTimer m_ticks;
};
