#pragma once

// Draws a component's shadow outside its bounds, as the design's panels cast
// them, without taking layout space: a sibling under the target that follows
// its geometry and stacking, and goes when the target goes.

#include "core/design_system/halvix_tokens.h"

#include <QPointer>
#include <QWidget>

class HalvixShadowLayer : public QWidget {
public:
  explicit HalvixShadowLayer(QWidget* target);
  ~HalvixShadowLayer() override;

  void setShadows(const HalvixShadows& shadows, qreal radius);
  const HalvixShadows& shadows() const { return m_shadows; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void follow();

  QPointer<QWidget> m_target;
  HalvixShadows m_shadows;
  qreal m_radius = 0;
};
