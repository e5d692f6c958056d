/*
 * Shows the device's memory, storage, processor, network and graphics readings as a card that
 * folds into a row of chips. Samples come from DeviceResourceMonitor: its change signal leads to
 * showSample(), which stores the sample and calls rebuild(). Folding goes through setExpanded() to
 * the same rebuild(), which throws the body away and builds it again from m_sample. The card holds
 * the monitor only while it is shown, and its destructor lets go of it.
 */
#include "features/settings/presentation/engine/system_resource_panel.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/message_format.h"
#include "core/shared/navigation/while_shown.h"
#include "features/ai_host/services/device_resource_monitor.h"
#include "l10n/keys/ai.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

QLabel* resPanelIcon(const QWidget* context, const char* asset, const QColor& color, int size = 16) {
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::svg(QString::fromLatin1(asset), size, color));
  icon->setFixedSize(size, size);
  return icon;
}

// Tapping the header toggles the panel.
class ResPanelHeader final : public QWidget {
public:
  explicit ResPanelHeader(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
  // Acts on release and only inside the header, so a press can be called off by dragging away
  // before letting go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

// A wrapping row of chips 6 px apart both ways.
class ResChipFlow final : public QWidget {
public:
  void addChip(QWidget* chip) {
    chip->setParent(this);
    m_chips << chip;
    relayout();
  }
  // Before the first layout the width may be tiny, which would stack the chips and ask for far too
  // much height. The hint therefore assumes at least 240.
  QSize sizeHint() const override { return {240, heightForWidth(std::max(width(), 240))}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return place(w, false); }

protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

private:
  // Places the chips for the current width, then tells the parent layout that the wanted height
  // may have changed.
  void relayout() {
    place(width(), true);
    updateGeometry();
  }
  // Measures and places with the same arithmetic, so heightForWidth() agrees with the real layout;
  // only with apply set do chips move. At a width of 240, chips 100, 90 and 80 wide and 24 high
  // put two on the first line. The third would end at 202 + 80 = 282, so it starts a line at y =
  // 30 and the height is 54. No chips give 0.
  int place(int w, bool apply) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0, y = 0, line = 0;
    for (QWidget* c : m_chips) {
      const QSize s = c->sizeHint();
      // The test for x > 0 lets a chip wider than the row take a line to itself without leaving an
      // empty line before it.
      if (x > 0 && x + s.width() > w) {
        x = 0;
        y += line + 6;
        line = 0;
      }
      // Right to left mirrors the x position: at a width of 240 the first chip, 100 wide, starts
      // at 140.
      if (apply) c->setGeometry(rtl ? w - x - s.width() : x, y, s.width(), s.height());
      x += s.width() + 6;
      line = std::max(line, s.height());
    }
    return y + line;
  }
  QList<QWidget*> m_chips;
};

// One line of text cut with an ellipsis to the width it gets.
class ResElidedLabel final : public QLabel {
public:
  explicit ResElidedLabel(QString full) : m_full(std::move(full)) {
    // Ignoring the width hint lets the layout squeeze the label below the length of its text,
    // which is what makes the ellipsis necessary.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(m_full);
    setToolTip(m_full);
  }

protected:
  // Cuts the text afresh at each paint, so the ellipsis follows the width, while the tooltip keeps
  // the full text.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, width());
    p.drawText(rect(), int(Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight)),
               shown);
  }

private:
  QString m_full;
};

}  // namespace

ResourceMeterBar::ResourceMeterBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_anim = new QVariantAnimation(this);
  m_anim->setDuration(500);
  m_anim->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_shown = v.toDouble();
    update();
  });
}

// No value means the reading is unknown, which is kept apart from 0 in m_target although the bar
// animates to 0 in both cases. Values outside 0 to 1 are clamped, so callers may pass a ratio
// above 1.
void ResourceMeterBar::setFraction(std::optional<double> fraction) {
  if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
  m_target = fraction;
  m_anim->stop();
  m_anim->setStartValue(m_shown);
  m_anim->setEndValue(fraction.value_or(0.0));
  m_anim->start();
}

void ResourceMeterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  QColor track = c.border;
  track.setAlphaF(track.alphaF() * 0.5);
  QPainterPath whole;
  whole.addRoundedRect(QRectF(rect()), 6, 6);
  p.fillPath(whole, m_target ? track : c.textMuted.lighter(100));
  // An unknown reading and an empty bar both end here, with only the track drawn.
  if (!m_target || m_shown <= 0.0) return;
  // Clipping to the track keeps a very narrow fill within its rounded ends.
  p.setClipPath(whole);
  QRectF fill(rect());
  // m_shown is the animated share: 0.25 of a bar 200 wide fills 50.
  fill.setWidth(fill.width() * m_shown);
  // QRect::right() is the last pixel inside, 199 for a width of 200, so 1 is added to reach the
  // true edge.
  if (layoutDirection() == Qt::RightToLeft) fill.moveRight(rect().right() + 1);
  QPainterPath part;
  part.addRoundedRect(fill, 6, 6);
  // The tone follows the target and not the animated value, so the colour does not pass through
  // other tones while the bar moves.
  p.fillPath(part, SystemResourcePanel::toneColor(this, resource_format::meterTone(m_target)));
}

// The switch has no default, so a compiler can warn when a new tone is not handled. Muted leaves
// the switch and takes the final return.
QColor SystemResourcePanel::toneColor(const QWidget* w, resource_format::Tone tone) {
  const HalvixColors c = hv(w);
  switch (tone) {
    case resource_format::Tone::danger: return c.alert;
    case resource_format::Tone::warning: return c.warning;
    case resource_format::Tone::success: return c.success;
    case resource_format::Tone::muted: break;
  }
  return c.textMuted;
}

SystemResourcePanel::SystemResourcePanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("system-resource-panel"));
  const HalvixColors c = hv(this);
  // The selector names this one object; a bare rule would give the child widgets the border and
  // background too.
  setStyleSheet(QStringLiteral("#system-resource-panel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                    .arg(c.surface.name(QColor::HexArgb), c.border.name(QColor::HexArgb)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(10);
  const AppLocalizations& t = AppLocalizations::of(this);

  // The header lies outside m_body, so the rebuild() started by a tap does not delete the widget
  // whose event is still being handled.
  m_header = new ResPanelHeader([this] { setExpanded(!m_expanded); });
  m_header->setObjectName(QStringLiteral("resource-panel-header"));
  auto* head = new QHBoxLayout(m_header);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(8);
  head->addWidget(resPanelIcon(this, "assets/icons/equalizer.svg", c.primary, 18));
  auto* title = new QLabel(t.text(tx::aiResPanelTitle));
  title->setObjectName(QStringLiteral("resource-panel-title"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  head->addWidget(title);
  head->addStretch(1);
  m_livePill = new QLabel(QStringLiteral("● ") + t.text(tx::aiResLive));
  m_livePill->setObjectName(QStringLiteral("resource-panel-live"));
  m_livePill->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 8px; padding: 0 6px;")
                                .arg(c.success.name()));
  m_livePill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  head->addWidget(m_livePill, 0, Qt::AlignVCenter);
  m_chevron = new QLabel;
  m_chevron->setObjectName(QStringLiteral("resource-panel-chevron"));
  m_chevron->setFixedSize(18, 18);
  head->addWidget(m_chevron);
  column->addWidget(m_header);

  m_body = new QWidget;
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_bodyLayout->setSpacing(10);
  column->addWidget(m_body);

  DeviceResourceMonitor& monitor = DeviceResourceMonitor::instance();
  // With this panel as the context object the connection ends when the panel is destroyed, so the
  // lambda cannot run on a dead one.
  connect(&monitor.latest(), &ChangeNotifier::changed, this,
          [this] { showSample(DeviceResourceMonitor::instance().latest().value()); });
  // Takes the monitor's current value first, so the card has something to draw before the next
  // change arrives.
  m_sample = monitor.latest().value();
  rebuild();
  // The device is sampled for the card while it can be seen.
  WhileShown::attach(this, [this](bool shown) { holdMonitor(shown); });
}

// Releases the monitor if the card is destroyed while shown; after an earlier hide the call does
// nothing.
SystemResourcePanel::~SystemResourcePanel() { holdMonitor(false); }

// m_holdsMonitor lets only real changes through, so each stop() from this panel answers one
// start() of its own, however often the shown state is reported.
void SystemResourcePanel::holdMonitor(bool hold) {
  if (hold == m_holdsMonitor) return;
  m_holdsMonitor = hold;
  if (hold)
    DeviceResourceMonitor::instance().start();
  else
    DeviceResourceMonitor::instance().stop();
}

void SystemResourcePanel::setExpanded(bool expanded) {
  if (m_expanded == expanded) return;
  m_expanded = expanded;
  rebuild();
}

void SystemResourcePanel::showSample(const DeviceResources& sample) {
  m_sample = sample;
  rebuild();
}

// Redraws the card from m_sample and m_expanded. The header widgets are kept and updated, while
// the body is emptied and filled again with either chips or meters.
void SystemResourcePanel::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  using namespace resource_format;
  m_livePill->setVisible(m_expanded);
  // Half a turn between the two states: up while expanded.
  QPixmap chevron = HalvixGlyphs::svg(QStringLiteral("assets/icons/chevron-right.svg"), 18, c.textMuted);
  // The mark points right, so a turn of 90 points it down and -90 points it up.
  m_chevron->setPixmap(chevron.transformed(QTransform().rotate(m_expanded ? -90 : 90)));

  // Each redraw replaces the body; bars keep their shown value.
  QHash<QString, double> shown;
  for (ResourceMeterBar* bar : m_body->findChildren<ResourceMeterBar*>()) shown.insert(bar->objectName(), bar->shown());
  // takeAt() hands over the layout item but not its widget, so the two are disposed of separately.
  // Detaching the widget at once keeps it out of later searches of m_body, even though
  // deleteLater() frees it only afterwards.
  while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }

  const DeviceResources& r = m_sample;
  // The bar's share is clamped and the text is not: a usage of 37.5 gives 0.375, and 130 would
  // give a full bar. Without a reading the share is empty and the text a dash.
  const std::optional<double> cpuFrac =
      r.cpuUsage ? std::optional<double>(std::clamp(*r.cpuUsage / 100.0, 0.0, 1.0)) : std::nullopt;
  const QString cpuText = r.cpuUsage ? MessageFormat::formatPercent(QLocale().name(), roundHalfAway(*r.cpuUsage))
                                     : QStringLiteral("—");

  // The folded card ends here, so none of the meters below are built for it.
  if (!m_expanded) {
    auto* flow = new ResChipFlow;
    flow->setObjectName(QStringLiteral("resource-chips"));
    auto chip = [&](const char* id, const char* asset, const QString& label, const QString& value,
                    std::optional<double> frac) {
      // The chip's text shows what is free, but its colour follows the share in use, so it warns
      // as space runs out.
      const QColor tone = toneColor(this, meterTone(frac));
      auto* w = new QFrame;
      w->setObjectName(QStringLiteral("resource-chip-") + QLatin1String(id));
      QColor tint = tone;
      tint.setAlphaF(0.12);
      w->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
                           .arg(w->objectName(), tint.name(QColor::HexArgb)));
      auto* row = new QHBoxLayout(w);
      row->setContentsMargins(8, 3, 8, 3);
      row->setSpacing(4);
      row->addWidget(resPanelIcon(this, asset, tone, 14));
      auto* text = new QLabel(label + u' ' + value);
      text->setObjectName(w->objectName() + QStringLiteral("-text"));
      row->addWidget(text);
      flow->addChip(w);
    };
    chip("ram", "assets/icons/device.svg", t.text(tx::aiResRam), panelSize(r.ramAvailMb), r.ramUsedFrac());
    chip("disk", "assets/icons/folder.svg", t.text(tx::aiResDisk), panelSize(r.diskFreeMb), r.diskUsedFrac());
    // The processor chip is left out until there is a reading, while memory and disk always have a
    // chip.
    if (r.cpuUsage) chip("cpu", "assets/icons/hub.svg", t.text(tx::aiResCpu), cpuText, cpuFrac);
    m_bodyLayout->addWidget(flow);
    return;
  }

  // Builds one line of icon, label, value and optional note, with a bar beneath when asked. It
  // captures by reference and so must not outlive this call.
  auto meter = [&](const char* id, const char* asset, const QString& label, const QString& value,
                   const std::optional<QString>& note, std::optional<double> frac, bool bar) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("resource-meter-") + QLatin1String(id));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(resPanelIcon(this, asset, c.textMuted));
    auto* name = new QLabel(label);
    name->setObjectName(w->objectName() + QStringLiteral("-label"));
    line->addWidget(name);
    line->addStretch(1);
    QLabel* val = bar ? new QLabel(value) : new ResElidedLabel(value);
    val->setObjectName(w->objectName() + QStringLiteral("-value"));
    QFont f = val->font();
    f.setBold(true);
    val->setFont(f);
    // The eliding label ignores its width hint, so it needs a stretch factor to be given any room.
    if (!bar) {
      line->addWidget(val, 1);
    } else {
      line->addWidget(val);
    }
    if (note) {
      auto* n = new QLabel(*note);
      n->setObjectName(w->objectName() + QStringLiteral("-note"));
      QFont small = n->font();
      small.setPointSizeF(small.pointSizeF() * 0.85);
      n->setFont(small);
      n->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
      line->addWidget(n);
    }
    col->addLayout(line);
    if (bar) {
      auto* b = new ResourceMeterBar;
      b->setObjectName(w->objectName() + QStringLiteral("-bar"));
      if (shown.contains(b->objectName())) {
        // Start from where the previous bar stood.
        b->setFraction(shown.value(b->objectName()));
      }
      b->setFraction(frac);
      col->addWidget(b);
    }
    m_bodyLayout->addWidget(w);
  };

  // The value is the amount still free, while the bar shows the share in use, so a long bar goes
  // with a small number. An unknown amount changes the note as well.
  meter("memory", "assets/icons/device.svg", t.text(tx::aiResMemory), panelSize(r.ramAvailMb),
        r.ramAvailMb ? t.text(tx::aiResFreeOf, panelSize(r.ramTotalMb)) : t.text(tx::aiResUnknown), r.ramUsedFrac(), true);
  meter("storage", "assets/icons/folder.svg", t.text(tx::aiResStorage), panelSize(r.diskFreeMb),
        r.diskFreeMb ? t.text(tx::aiResFreeOf, panelSize(r.diskTotalMb)) : t.text(tx::aiResUnknown), r.diskUsedFrac(), true);
  // The core count appears in the label only when it is known, that is above 0.
  meter("cpu", "assets/icons/hub.svg", r.processors > 0 ? t.text(tx::aiResCpuCores, r.processors) : t.text(tx::aiResCpu), cpuText,
        r.cpuUsage ? t.text(tx::aiResInUse) : t.text(tx::aiResMeasuring), cpuFrac, true);
  // One known direction is enough to show the network line; only when both are missing does it
  // become a dash.
  const bool anyRate = r.netRxKBps || r.netTxKBps;
  const QString net = anyRate ? QStringLiteral("↓ ") + rate(r.netRxKBps) + QStringLiteral("  ↑ ") + rate(r.netTxKBps)
                              : QStringLiteral("—");
  // The two directions are added, with a missing one as 0, and 10240 KB/s fills the bar. 2048 in
  // and 512 out make 2560 / 10240 = 0.25. A higher sum goes above 1 and is clamped in
  // setFraction().
  const std::optional<double> netFrac =
      anyRate ? std::optional<double>((r.netRxKBps.value_or(0) + r.netTxKBps.value_or(0)) / 10240.0) : std::nullopt;
  meter("network", "assets/icons/wifi.svg", t.text(tx::aiResNetwork), net, anyRate ? t.text(tx::aiResLive) : t.text(tx::aiResNotAvailable),
        netFrac, true);
  // The graphics entry is text without a measured share, so it gets no bar and no note, and a long
  // text is elided.
  meter("gpu", "assets/icons/grid.svg", t.text(tx::aiResGpu), r.gpu.value_or(QStringLiteral("—")), std::nullopt, std::nullopt,
        false);
}
