/*
 * Builds a name and total line with a stacked bar under it for each of the first eight sockets,
 * then a legend for the two colours. The constructor finds the largest total and hands it to every
 * bar as the common scale, so their lengths can be compared. Bar colours are read at paint time,
 * while the legend dots are drawn once into pixmaps.
 */
#include "features/energy/presentation/widgets/energy_socket_bars.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/widgets/charts/chart_painters.h"
#include "features/energy/presentation/widgets/energy_row_label.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QWidget* legendChip(const QColor& color, const QString& text, QWidget* parent) {
  auto* chip = new QWidget(parent);
  auto* h = new QHBoxLayout(chip);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  auto* dot = new QLabel(chip);
  // The pixmap is sized in device pixels: at a ratio of 2 it is 20 by 20, while the painter still
  // works in a 10 by 10 space.
  QPixmap pm(QSize(10, 10) * chip->devicePixelRatioF());
  pm.setDevicePixelRatio(chip->devicePixelRatioF());
  pm.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is used below.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 10, 10));
  }
  dot->setPixmap(pm);
  h->addWidget(dot);
  h->addWidget(energyNoteLabel(text, QStringLiteral("energy-bar-legend"), hv(parent).textMuted, chip));
  return chip;
}

}  // namespace

EnergyStackedBar::EnergyStackedBar(double active, double standby, double maxTotal, QWidget* parent)
    : QWidget(parent), m_active(active), m_standby(standby), m_maxTotal(maxTotal) {
  setObjectName(QStringLiteral("energy-socket-bar"));
  setFixedHeight(12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EnergyStackedBar::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  // Qt doesn't mirror custom painting, so splitBar() is told when the layout runs right to left.
  ChartPainters::splitBar(p, QRectF(rect()), m_active, m_standby, m_maxTotal, c.primary, c.warning, c.track,
                          layoutDirection() == Qt::RightToLeft);
}

EnergySocketBars::EnergySocketBars(QList<SocketBar> bars, QWidget* parent) : QWidget(parent), m_bars(std::move(bars)) {
  setObjectName(QStringLiteral("energy-socket-bars"));
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // Covers sockets past the eighth too, so the scale doesn't depend on how many are shown.
  for (const SocketBar& b : m_bars) m_maxTotal = std::max(m_maxTotal, b.totalWh);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const QFont labelFont = HalvixPaint::font(QStringLiteral("Inter"), 400, 13);
  for (qsizetype i = 0; i < m_bars.size() && i < defaultMaxBars; ++i) {
    const SocketBar& b = m_bars[i];
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new EnergyRowLabel(b.label, labelFont, c.text, this), 1);
    line->addWidget(energyNoteLabel(formatEnergy(b.totalWh, t.localeName()), QStringLiteral("energy-bar-total"), c.textMuted, this, 600));
    column->addLayout(line);
    // Active energy is what standby leaves of the total: 120 Wh with 30 Wh standby gives 90
    // active. The max keeps the active part from going below zero.
    column->addWidget(new EnergyStackedBar(std::max(0.0, b.totalWh - b.standbyWh), b.standbyWh, m_maxTotal, this));
    column->addSpacing(4);
  }
  // For eleven sockets this line stands for the last three.
  if (m_bars.size() > defaultMaxBars) {
    column->addWidget(energyNoteLabel(t.text(tx::extEnergyMoreSockets, m_bars.size() - defaultMaxBars),
                                      QStringLiteral("energy-more-sockets"), c.textMuted, this));
  }
  auto* legend = new QHBoxLayout;
  legend->setSpacing(16);
  legend->addWidget(legendChip(c.primary, t.text(tx::extEnergyActive), this));
  legend->addWidget(legendChip(c.warning, t.text(tx::extEnergyStandbyPhantom), this));
  legend->addStretch(1);
  column->addLayout(legend);
}
