#pragma once

// A small ring filled clockwise from twelve o'clock by a fraction (0..1).

#include <QColor>
#include <QWidget>

class RingBadge final : public QWidget {
  Q_OBJECT
public:
  RingBadge(double fraction, QColor color, QColor trackColor, int size = 40, QWidget* parent = nullptr);
  double fraction() const { return m_fraction; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  double m_fraction;
  QColor m_color;
  QColor m_track;
};
