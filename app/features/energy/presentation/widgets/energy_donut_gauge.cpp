/*
 * Sets the donut beside its legend. The constructor sums the segments once; that total goes to
 * DonutArea, which paints the ring and the text in its hole, and is the base for the legend's
 * percentages. Ring values and legend rows follow the order of the segments and share the colours
 * of energySegmentColors(), so the order must stay the same in both.
 */
#include "features/energy/presentation/widgets/energy_donut_gauge.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/widgets/charts/chart_geometry.h"
#include "core/i18n/message_format.h"
#include "core/widgets/charts/chart_painters.h"
#include "features/energy/presentation/widgets/energy_row_label.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The ring with the total and its caption in the hole.
class DonutArea final : public QWidget {
public:
  DonutArea(QList<double> values, double total, QWidget* parent) : QWidget(parent), m_values(std::move(values)), m_total(total) {
    setObjectName(QStringLiteral("energy-donut"));
    setFixedSize(EnergyDonutGauge::defaultSize, EnergyDonutGauge::defaultSize);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // Colours and texts are looked up at each paint, unlike the legend's, which are fixed when the
    // gauge is built.
    const HalvixColors c = hv(this);
    QPainter p(this);
    ChartPainters::donut(p, QRectF(rect()), m_values, m_total, energySegmentColors(c), c.track);
    const QFont big = HalvixPaint::font(QStringLiteral("Inter"), 800, 22);
    const QFont small = HalvixPaint::font(QStringLiteral("Inter"), 400, 12);
    const QFontMetricsF bigFm(big), smallFm(small);
    const qreal block = bigFm.height() + smallFm.height();
    // Centres both lines as one block: with line heights of 27 and 15 in the 168 px square, the
    // number starts at 63 and the caption at 90.
    const qreal top = (height() - block) / 2;
    p.setFont(big);
    p.setPen(c.text);
    // A number and its unit read left to right in every language.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRectF(0, top, width(), bigFm.height()), Qt::AlignCenter, formatEnergy(m_total, AppLocalizations::of(this).localeName()));
    // The caption is translated text and goes back to the widget's own direction.
    p.setLayoutDirection(layoutDirection());
    p.setFont(small);
    p.setPen(c.textMuted);
    p.drawText(QRectF(0, top + bigFm.height(), width(), smallFm.height()), Qt::AlignCenter,
               AppLocalizations::of(this).text(tx::extEnergyTotal));
  }

private:
  QList<double> m_values;
  double m_total;
};

class LegendDot final : public QWidget {
public:
  LegendDot(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) { setFixedSize(10, 10); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(rect()));
  }

private:
  QColor m_color;
};

}  // namespace

EnergyDonutGauge::EnergyDonutGauge(QList<EnergySegment> segments, QWidget* parent)
    : QWidget(parent), m_segments(std::move(segments)) {
  setObjectName(QStringLiteral("energy-donut-gauge"));
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QList<QColor> colors = energySegmentColors(c);
  QList<double> values;
  // The argument was moved into m_segments, so only the member is read from here on. Every segment
  // counts toward the total, also those the legend leaves out.
  for (const EnergySegment& s : m_segments) {
    values.append(s.valueWh);
    m_total += s.valueWh;
  }

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(18);
  row->addWidget(new DonutArea(values, m_total, this), 0, Qt::AlignVCenter);
  auto* legend = new QVBoxLayout;
  legend->setSpacing(8);
  // This stretch and the one at the end keep the legend centred vertically beside the ring.
  legend->addStretch(1);
  const QFont labelFont = HalvixPaint::font(QStringLiteral("Inter"), 400, 13);
  // With eight devices the legend lists six and the line after the loop stands for the other two;
  // the ring still gets all eight.
  for (qsizetype i = 0; i < m_segments.size() && i < defaultLegendRows; ++i) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("energy-legend-row"));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new LegendDot(colors[i % colors.size()], line));
    h->addWidget(new EnergyRowLabel(m_segments[i].label, labelFont, c.text, line), 1);
    // The base is the total of all devices, so the listed percentages can add up to less than 100.
    const int percent = ChartGeometry::percentOf(ChartGeometry::shareOf(m_segments[i].valueWh, m_total));
    h->addWidget(energyNoteLabel(MessageFormat::formatPercent(t.localeName(), percent), QStringLiteral("energy-legend-share"),
                                 c.textMuted, line, 600, 13));
    legend->addWidget(line);
  }
  if (m_segments.size() > defaultLegendRows) {
    legend->addWidget(energyNoteLabel(t.text(tx::extEnergyMoreLegend, m_segments.size() - defaultLegendRows),
                                      QStringLiteral("energy-legend-more"), c.textMuted, this));
  }
  legend->addStretch(1);
  row->addLayout(legend, 1);
}
