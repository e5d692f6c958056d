/*
 * Builds a row per plug in the constructor: a ring, the name over a caption, and the latest power.
 * The rows are fixed from then on, so new readings need a new widget. They keep the order they
 * arrive in, which from EnergyAnalytics::livePower() is highest first.
 */
#include "features/energy/presentation/widgets/energy_live_power_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/widgets/charts/chart_geometry.h"
#include "features/energy/presentation/widgets/energy_row_label.h"
#include "features/energy/presentation/widgets/ring_badge.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

EnergyLivePowerList::EnergyLivePowerList(QList<LivePower> rows, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)) {
  setObjectName(QStringLiteral("energy-live-power"));
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QList<QColor> colors = energySegmentColors(c);
  double reference = 0;
  // The largest draw among all rows is the measure for every ring: beside a 200 W plug, one at 50
  // W gets a quarter. With no rows, or none above 0 W, the reference stays 0.
  for (const LivePower& r : m_rows) reference = std::max(reference, r.watts);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const QFont nameFont = HalvixPaint::font(QStringLiteral("Inter"), 600, 14);
  // Taking the first ten keeps the strongest plugs only because the list comes sorted.
  for (qsizetype i = 0; i < m_rows.size() && i < defaultMaxRows; ++i) {
    const LivePower& r = m_rows[i];
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("energy-plug-row"));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(new RingBadge(ChartGeometry::shareOf(r.watts, reference), colors[i % colors.size()], c.track, 40, line));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new EnergyRowLabel(r.label, nameFont, c.text, line));
    names->addWidget(energyNoteLabel(t.text(tx::extEnergyLiveDraw), QStringLiteral("energy-plug-draw"), c.textMuted, line));
    h->addLayout(names, 1);
    h->addWidget(energyNoteLabel(formatWatts(r.watts, t.localeName()), QStringLiteral("energy-plug-watts"), c.text, line, 700, 15));
    column->addWidget(line);
  }
  // Thirteen plugs give ten rows and a line for the other three.
  if (m_rows.size() > defaultMaxRows) {
    column->addWidget(energyNoteLabel(t.text(tx::extEnergyMorePlugs, m_rows.size() - defaultMaxRows),
                                      QStringLiteral("energy-more-plugs"), c.textMuted, this));
  }
}
