#pragma once

// The press ripple of tappable components: a circle that grows from the
// press point and fades, clipped to the component's shape. Owned by the
// widget it draws on.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>

class QPainter;
class QWidget;

class HalvixInk {
public:
  explicit HalvixInk(QWidget* owner);
  ~HalvixInk();
  HalvixInk(const HalvixInk&) = delete;
  HalvixInk& operator=(const HalvixInk&) = delete;

  void press(const QPointF& at);
  void release();
  bool isActive() const { return m_active; }
  void paint(QPainter& painter, const QPainterPath& clip, const QColor& color) const;

private:
  QWidget* m_owner;
  QPointer<QVariantAnimation> m_animation;
  QPointF m_center;
  qreal m_progress = 0;
  qreal m_fade = 1;
  bool m_active = false;
  bool m_released = false;
};
