#pragma once

// The per-socket card's content: up to eight bars, each as long as its
// total relative to the largest socket, split into active and standby energy.

#include "features/energy/domain/energy_models.h"

#include <QList>
#include <QWidget>

class EnergySocketBars final : public QWidget {
  Q_OBJECT
public:
  static constexpr int defaultMaxBars = 8;

  EnergySocketBars(QList<SocketBar> bars, QWidget* parent = nullptr);
  double maxTotal() const { return m_maxTotal; }

private:
  QList<SocketBar> m_bars;
  double m_maxTotal = 0;
};

// One 12 px bar of the card.
class EnergyStackedBar final : public QWidget {
  Q_OBJECT
public:
  EnergyStackedBar(double active, double standby, double maxTotal, QWidget* parent = nullptr);
  double active() const { return m_active; }
  double standby() const { return m_standby; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  double m_active;
  double m_standby;
  double m_maxTotal;
};
