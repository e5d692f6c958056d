/*
 * Draws the usage windows, the plan allowance and the credit balance as a column of cards.
 * rebuild() throws the column away and makes it anew from the stored windows and balance; it runs
 * once in the constructor and then on a timer, since the remaining times change even when the data
 * doesn't. The helpers at the top make labels, icons and panels already inside their final parent.
 * The card methods return a finished panel, and rebuild() decides which are shown and in what
 * order.
 */
#include "features/ai_usage/presentation/widgets/ai_usage_windows_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/utils/usage_format.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/ai_usage/domain/current_session.h"
#include "features/ai_usage/domain/usage_allowance.h"
#include "features/ai_usage/presentation/widgets/current_session_card.h"
#include "features/ai_usage/presentation/widgets/usage_meter.h"
#include "l10n/keys/ai.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Every part is made in the widget it stands in: under the application's
// style sheet a part put into another widget is styled again with all it holds.
HalvixTextLabel* windowsLabel(QWidget* parent, const QString& text, int weight, int size, const QColor& color,
                              const char* name = nullptr) {
  auto* l = new HalvixTextLabel(text, parent);
  // Some texts carry a window's label as it came with the data, so markup characters in them must
  // be shown as they are and not read as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (name) l->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return l;
}

QLabel* windowsIcon(QWidget* parent, const char* glyph, int size, const QColor& color) {
  auto* l = new QLabel(parent);
  l->setPixmap(NavGlyphs::pixmap(QString::fromLatin1(glyph), size, color));
  return l;
}

// A padded panel of `parent`; its content is made in it and set as its child.
HvSurface* windowsPanel(QWidget* parent, const char* name) {
  // Starts with no child because the content needs the panel as its parent, so the panel has to
  // exist first.
  auto* panel = new HvSurface(nullptr, parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setPadding(QMargins(14, 14, 14, 14));
  return panel;
}

// For panels that hold more than one widget: the box takes the layout and is the panel's single
// child.
QWidget* panelBox(HvSurface* panel) {
  auto* box = new QWidget(panel);
  panel->setChild(box);
  return box;
}

// A number over its caption: a column of the card's row of figures, the two
// labels made in the card's box (a widget of its own for each figure would
// be one more to make, style and lay out, and draws nothing).
QVBoxLayout* windowsFigure(QWidget* box, const QString& number, const QString& label, const HalvixColors& c,
                           const char* name) {
  // The layout has no parent yet; the caller must add it to a layout of the same box that owns the
  // labels.
  auto* v = new QVBoxLayout;
  v->setObjectName(QString::fromLatin1(name));
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addWidget(windowsLabel(box, number, 800, 22, c.text));
  v->addWidget(windowsLabel(box, label, 400, 12, c.textMuted));
  return v;
}

}  // namespace

AiUsageWindowsView::AiUsageWindowsView(AiUsageWindows windows, std::optional<AiPlatformCredits> balance, QWidget* parent)
    : QWidget(parent), m_windows(std::move(windows)), m_balance(std::move(balance)) {
  setObjectName(QStringLiteral("ai-usage-windows"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(12);
  rebuild();
  m_timer = Clock::instance().startTimer(repaintEvery, true, this, [this] {
    // A hidden view skips the work, as nobody would see the new times.
    if (isVisible()) rebuild();
  });
}

// A label other than these three is shown unchanged, so an unfamiliar window still has a title.
QString AiUsageWindowsView::windowLabel(const AppLocalizations& t, const QString& label) {
  if (label == u"5h") return t.text(tx::aiUsagePlanWindowSession);
  if (label == u"7d") return t.text(tx::aiUsagePlanWindowWeekly);
  if (label == u"30d") return t.text(tx::aiUsagePlanWindowMonthly);
  return label;
}

QString AiUsageWindowsView::span(const QDateTime& at, const QDateTime& now) {
  const QDateTime local = at.toLocalTime();
  // Both days are compared in local time, since that is what the reader sees. With now at 22:00,
  // an end at 23:00 shows just the time, while one at 01:00 the next day gets its month and day as
  // well.
  if (local.date() == now.toLocalTime().date()) return ClockText::time(local.time());
  return ClockText::monthDayTime(local, false, QStringLiteral(" "));
}

// Picks the three familiar windows in a fixed order, whatever order the data has: 30d, 1h, 5h
// comes out as 5h, 30d. Other windows are dropped as soon as one familiar window is found. If
// there is none, the whole list is shown as it came.
QList<AiUsageWindow> AiUsageWindowsView::shownWindows() const {
  QList<AiUsageWindow> out;
  for (const char* label : {"5h", "7d", "30d"})
    if (std::optional<AiUsageWindow> w = m_windows.forWindow(QString::fromLatin1(label))) out.append(*w);
  return out.isEmpty() ? m_windows.windows : out;
}

void AiUsageWindowsView::rebuild() {
  ++m_rebuilds;
  // All cards are replaced, so no pointer to one may be kept across a rebuild.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QList<AiUsageWindow> shown = shownWindows();
  if (std::optional<AiUsageWindow> exhausted = m_windows.firstExhausted()) m_column->addWidget(limitBanner(*exhausted));
  const std::optional<AiUsageWindow> session = m_windows.forWindow(QStringLiteral("5h"));
  // Made even when there is no 5h window; the empty optional is then what CurrentSession works
  // from.
  m_column->addWidget(new CurrentSessionCard(CurrentSession::from(session), this));

  // The allowance takes its reset time from the 30d window. Without that window it is passed no
  // reset time. balanceCard() derives its plan in the same way, so the two cards agree.
  const std::optional<AiUsageWindow> month = m_windows.forWindow(QStringLiteral("30d"));
  const UsageAllowance plan =
      planAllowanceOf(balance(), month ? CurrentSession::resetInstantOf(*month) : std::optional<QDateTime>());
  // A plan with neither a limit nor the unlimited mark gives a meter nothing to measure against,
  // so the panel is left out.
  if (plan.unlimited || plan.limit) {
    UsageMeterOptions o;
    o.title = t.text(tx::aiUsagePlanAllowanceLabel);
    o.allowance = plan;
    o.unit = t.text(tx::aiUsagePlanUnitCredits);
    o.icon = NavGlyphs::icon(QStringLiteral("sparkle"), 16, c.textMuted);
    o.warnAt = 0.8;
    o.showReset = true;
    HvSurface* panel = windowsPanel(this, "ai-usage-plan-allowance-panel");
    auto* meter = new UsageMeter(o, panel);
    meter->setObjectName(QStringLiteral("ai-usage-plan-allowance"));
    panel->setChild(meter);
    m_column->addWidget(panel);
  }
  m_column->addWidget(balanceCard());
  // shownWindows() falls back to the full list, so this is true just when the data holds no window
  // at all. The session and balance cards above are still drawn.
  if (shown.isEmpty()) {
    HvSurface* panel = windowsPanel(this, "ai-usage-windows-empty-panel");
    panel->setChild(windowsLabel(panel, t.text(tx::aiUsagePlanEmpty), 400, 13, c.textMuted, "ai-usage-windows-empty"));
    m_column->addWidget(panel);
    return;
  }
  for (const AiUsageWindow& w : shown) m_column->addWidget(windowCard(w));
}

QWidget* AiUsageWindowsView::limitBanner(const AiUsageWindow& window) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QDateTime now = Clock::instance().nowUtc();
  HvSurface* panel = windowsPanel(this, "ai-usage-limit-banner");
  QWidget* box = panelBox(panel);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  h->addWidget(windowsIcon(box, "alarm", 22, c.warning), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(windowsLabel(box, t.text(tx::aiUsageWindowLimitTitle, windowLabel(t, window.window)), 700, 14, c.text,
                                "ai-usage-limit-title"));
  QString resets = t.text(tx::aiUsageWindowResetsIn, formatUsageResetIn(t, window.timeRemainingSeconds(now)));
  // The exact end is added in brackets when it is known; the remaining time stands without it.
  if (window.endUtc) resets += QStringLiteral(" (") + span(*window.endUtc, now) + u')';
  words->addWidget(windowsLabel(box, resets, 400, 12, c.textMuted, "ai-usage-limit-resets"));
  h->addLayout(words, 1);
  return panel;
}

QWidget* AiUsageWindowsView::windowCard(const AiUsageWindow& window) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QDateTime now = Clock::instance().nowUtc();
  const QString name = windowLabel(t, window.window);
  const UsageAllowance allowance = windowAllowanceOf(window);
  // An unlimited window counts as capped here because the meter can show that state too. What
  // remains is a window with neither a limit nor the unlimited mark, which gets a plain heading
  // and figures.
  const bool capped = allowance.unlimited || allowance.limit.has_value();
  HvSurface* panel = windowsPanel(this, "ai-usage-window-card");
  // All window cards share one object name, so the raw label, such as "7d", is kept as a property
  // to tell them apart.
  panel->setProperty("window", window.window);
  QWidget* box = panelBox(panel);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  if (capped) {
    UsageMeterOptions o;
    o.title = name;
    o.allowance = allowance;
    o.unit = t.text(tx::aiUsagePlanUnitCredits);
    o.icon = NavGlyphs::icon(QStringLiteral("history"), 16, c.textMuted);
    // The same threshold as on the plan allowance meter, so both kinds of meter warn at the same
    // point.
    o.warnAt = 0.8;
    o.showReset = true;
    auto* meter = new UsageMeter(o, box);
    meter->setObjectName(QStringLiteral("ai-usage-window-meter"));
    v->addWidget(meter);
  } else {
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(windowsIcon(box, "history", 16, c.textMuted));
    auto* title = windowsLabel(box, name, 700, 14, c.text, "ai-usage-window-name");
    title->setWordWrap(false);
    head->addWidget(title, 1);
    // The meter shows the reset on a capped card; here it has to be added by hand, and is left out
    // when no reset time is known.
    if (std::optional<qint64> left = allowance.timeToResetSeconds(now))
      head->addWidget(windowsLabel(box, t.text(tx::aiUsageWindowResetsIn, formatUsageResetIn(t, *left)), 400, 12, c.textMuted));
    v->addLayout(head);
  }
  // A span needs both ends, so a window with just one of them shows no line.
  if (window.startUtc && window.endUtc) {
    const QString start = span(*window.startUtc, now);
    const QString end = span(*window.endUtc, now);
    auto* line = windowsLabel(box, t.text(tx::aiUsagePlanWindowSpan, start, end), 400, 12, c.textMuted, "ai-usage-window-span");
    // Screen readers get a wording of their own in place of the visible text.
    line->setAccessibleName(t.text(tx::aiUsagePlanSpanSemantics, start, end));
    v->addWidget(line);
  }
  if (!capped) v->addWidget(windowsLabel(box, t.text(tx::aiUsagePlanUncapped), 400, 12, c.textMuted, "ai-usage-window-uncapped"));
  auto* figures = new QHBoxLayout;
  figures->setSpacing(16);
  // On a capped card the meter already counts credits, so the figure and its divider would say the
  // same thing twice.
  if (!capped) {
    figures->addLayout(windowsFigure(box, formatUsageCount(t, window.credits), t.text(tx::aiUsagePlanStatCreditsUsed), c,
                                     "ai-usage-window-credits"));
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(c.border.name()));
    figures->addWidget(divider);
  }
  figures->addLayout(windowsFigure(box, formatUsageCount(t, window.requests), t.text(tx::aiUsagePlanStatRequests), c,
                                   "ai-usage-window-requests"));
  // Takes up the spare width, so the figures stay together at the start of the row.
  figures->addStretch(1);
  v->addLayout(figures);
  return panel;
}

QWidget* AiUsageWindowsView::balanceCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiPlatformCredits b = balance();
  const std::optional<AiUsageWindow> month = m_windows.forWindow(QStringLiteral("30d"));
  const UsageAllowance plan =
      planAllowanceOf(b, month ? CurrentSession::resetInstantOf(*month) : std::optional<QDateTime>());
  // Prefers what the plan works out as remaining and uses the balance's own number when the plan
  // gives none.
  const qint64 allowanceLeft = plan.remaining().value_or(b.allowanceRemaining);
  // A negative allowance marks an unlimited plan, which is never empty: -1 with 0 available still
  // reads as unlimited in the primary colour. With an allowance of 100, 0 available turns the card
  // to the alert colour, and 1 does not.
  const bool unlimited = b.allowanceCredits < 0;
  const bool empty = !unlimited && b.totalAvailable < 1;
  HvSurface* panel = windowsPanel(this, "ai-usage-balance");
  QWidget* box = panelBox(panel);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  const QColor tone = empty ? c.alert : c.primary;
  row->addWidget(windowsIcon(box, "bolt", 22, tone));
  auto* figure = windowsLabel(box, unlimited ? t.text(tx::aiCreditsUnlimited) : formatUsageCount(t, b.totalAvailable), 800, 26, tone,
                              "ai-usage-balance-figure");
  figure->setWordWrap(false);
  figure->setProperty("empty", empty);
  row->addWidget(figure);
  // The words for credits left make no sense beside the unlimited text, so a stretch takes their
  // place and keeps the figure at the start of the row.
  if (!unlimited) row->addWidget(windowsLabel(box, t.text(tx::aiCreditsLeftLabel), 400, 12, c.textMuted, "ai-usage-balance-left"), 1, Qt::AlignBottom);
  else row->addStretch(1);
  v->addLayout(row);
  // The breakdown is given the same number format as the large figure, so the amounts read alike.
  v->addWidget(windowsLabel(box, creditsBreakdownText(t, b, allowanceLeft, [&t](qint64 n) { return formatUsageCount(t, n); }),
                            400, 12, c.textMuted, "ai-usage-balance-breakdown"));
  v->addWidget(windowsLabel(box, t.text(tx::aiCreditsWhatCounts), 400, 11, c.textMuted));
  return panel;
}
