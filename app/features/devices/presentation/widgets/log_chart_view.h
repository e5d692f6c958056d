#pragma once

// The frame of a log chart widget: 280 high, as wide as it is given, and a
// drag with the left button reports its horizontal movement (the page pans
// its window by it).

#include <QWidget>

#include <functional>

class LogChartView : public QWidget {
public:
  explicit LogChartView(QWidget* parent = nullptr);
  void setOnDrag(std::function<void(qreal dx)> onDrag) { m_onDrag = std::move(onDrag); }
  QSize sizeHint() const override { return {600, 280}; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  std::function<void(qreal)> m_onDrag;
  qreal m_lastX = 0;
};
