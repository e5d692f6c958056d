#pragma once

// The whole-home card's content: a donut of every device's energy with the
// total in its hole, and a legend of the first six devices.

#include "features/energy/domain/energy_models.h"

#include <QList>
#include <QWidget>

class EnergyDonutGauge final : public QWidget {
  Q_OBJECT
public:
  static constexpr int defaultSize = 168;
  static constexpr int defaultLegendRows = 6;

  EnergyDonutGauge(QList<EnergySegment> segments, QWidget* parent = nullptr);
  double total() const { return m_total; }
  const QList<EnergySegment>& segments() const { return m_segments; }

private:
  QList<EnergySegment> m_segments;
  double m_total = 0;
};
