#pragma once

// The live-power card's content: up to ten plugs with their latest draw, each
// with a ring in proportion to the plug drawing the most.

#include "features/energy/domain/energy_models.h"

#include <QList>
#include <QWidget>

class EnergyLivePowerList final : public QWidget {
  Q_OBJECT
public:
  static constexpr int defaultMaxRows = 10;

  EnergyLivePowerList(QList<LivePower> rows, QWidget* parent = nullptr);

private:
  QList<LivePower> m_rows;
};
