/*
 * Shows the company's figures, its plan and two management links in one scrolling column, all read
 * from the controller. A change announced by the controller makes rebuild throw the whole content
 * away and create it anew, so no widget is updated in place and none of its parts may be kept
 * across a change. The static helpers turn plan data into localized text and hold no state. Taps
 * on the links go to the two callbacks given at construction.
 */
#include "features/company/presentation/widgets/company_overview_tab.h"

#include "core/services/ai_platform/plan_names.h"
#include "features/company/presentation/controller/company_controller.h"
#include "features/company/presentation/widgets/company_text.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/message_format.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/ext.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A square of the tone's colour holding the card's icon.
class StatIconTile : public QWidget {
public:
  // A fixed 32 px square, so the 18 px icon drawn at (7, 7) is centred: (32 - 18) / 2 = 7.
  StatIconTile(QString icon, HalvixTone tone, QWidget* parent) : QWidget(parent), m_icon(std::move(icon)), m_tone(tone) {
    setFixedSize(32, 32);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    // One tone gives both colours: the icon takes it in full and the square behind it at 16 %
    // opacity.
    const QColor tone = halvixToneColor(c, m_tone);
    QColor tint = tone;
    tint.setAlphaF(0.16);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.drawPixmap(QPointF(7, 7), NavGlyphs::pixmap(m_icon, 18, tone, devicePixelRatioF()));
  }

private:
  QString m_icon;
  HalvixTone m_tone;
};

// One figure: 1.5 times as wide as tall.
class StatCard : public HvSurface {
public:
  // The surface starts without a child because the content is created with this card as its
  // parent; it is handed over once filled.
  StatCard(const QString& value, const QString& icon, const QString& label, HalvixTone tone, QWidget* parent)
      : HvSurface(nullptr, parent) {
    const HalvixColors c = hv(this);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new StatIconTile(icon, tone, content));
    // The stretch takes up spare height, keeping the icon at the top and the figure with its label
    // at the bottom.
    column->addStretch(1);
    auto* figure = companyText(value, c.text, 22, true, content);
    figure->setObjectName(QStringLiteral("company-stat-value"));
    column->addWidget(figure);
    column->addWidget(companyText(label, c.textMuted, 11, false, content));
    setChild(content);
    setPadding(QMargins(14, 14, 14, 14));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // 1.5 : 1, up to a height that keeps the page's other parts in sight on
  // a wide window.
  int heightForWidth(int w) const override { return std::min(kMaxHeight, int(std::lround(w / 1.5))); }
  // The cap takes effect from a width of 225 (225 / 1.5 = 150). A 180 px card is 120 high, while a
  // 300 px one would be 200 and is held at 150.
  static constexpr int kMaxHeight = 150;

protected:
  // The grid gives the width; the height follows it.
  void resizeEvent(QResizeEvent* event) override {
    // Fixing the height causes another resize, with the same width. That pass finds the height
    // already right and stops, so the comparison is what ends the recursion.
    HvSurface::resizeEvent(event);
    const int h = heightForWidth(width());
    if (height() != h) setFixedHeight(h);
  }

public:
  // Both hints keep the 1.5 : 1 shape: 180 × 120 and 120 × 80.
  QSize sizeHint() const override { return {180, 120}; }
  QSize minimumSizeHint() const override { return {120, 80}; }
};

}  // namespace

CompanyOverviewTab::CompanyOverviewTab(CompanyController* controller, std::function<void()> openTeam,
                                       std::function<void()> openServers, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_openTeam(std::move(openTeam)), m_openServers(std::move(openServers)) {
  setObjectName(QStringLiteral("company-overview"));
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("company-overview-list"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport, which is why the tab can do without a
  // horizontal scroll bar.
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scroll);
  if (controller) connect(controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  // The first fill; later ones come from the controller's signal. Without a controller rebuild
  // returns at once and the scroll area stays empty.
  rebuild();
}

// Whole prices lose their decimals: 49.0 gives "49", 49.99 stays "49.99". Below 9.0e15 a double
// holds every whole number exactly and fits a qint64. Larger, fractional and non-finite values
// take the general format, where 15 significant digits hide binary rounding noise.
QString CompanyOverviewTab::formatPrice(double price) {
  if (std::isfinite(price) && price == std::trunc(price) && std::fabs(price) < 9.0e15)
    return QString::number(qint64(price));
  return QString::number(price, 'g', 15);
}

QString CompanyOverviewTab::planTitle(const CompanyPlan& plan, const AppLocalizations& t) {
  // The plan's own tier wins, then the package's; only when both are empty is the fallback title
  // used.
  const QString tier = plan.tier.isEmpty() ? plan.package.tier : plan.tier;
  return tier.isEmpty() ? t.text(tx::extCompanyPlanFallback) : PlanNames::name(t, tier);
}

QString CompanyOverviewTab::priceText(const CompanyPlan& plan, const AppLocalizations& t) {
  // Written as a negated comparison so that NaN, like zero and negative prices, shows the custom
  // text and not a number.
  if (!(plan.package.priceMonthlyGBP > 0)) return t.text(tx::extCompanyCustom);
  return t.text(tx::extCompanyPricePerMonth, MessageFormat::localDigits(t.localeName(), formatPrice(plan.package.priceMonthlyGBP)));
}

QString CompanyOverviewTab::usageText(const CompanyPlan& plan, const AppLocalizations& t) {
  // Only a missing cap means unlimited. A cap of 0 is a real limit and is shown as a number.
  if (!plan.usage.cap) return t.text(tx::extCompanyUsageUnlimited);
  return t.text(tx::extCompanyUsageOf, MessageFormat::localDigits(t.localeName(), QString::number(plan.usage.used)),
                             MessageFormat::localDigits(t.localeName(), QString::number(*plan.usage.cap)));
}

QString CompanyOverviewTab::capsText(const CompanyPlan& plan, const AppLocalizations& t) {
  // As with usage, an absent limit becomes the word for unlimited and 0 stays a digit. Members and
  // servers are decided separately, so one can be limited and the other not.
  auto limit = [&t](const std::optional<qint64>& v) {
    return v ? MessageFormat::localDigits(t.localeName(), QString::number(*v)) : t.text(tx::extCompanyUnlimited);
  };
  return t.text(tx::extCompanyCaps, limit(plan.package.maxMembers), limit(plan.package.maxServers));
}

// Builds the complete page from the controller's present values. Pointers into the earlier content
// are invalid after this runs.
void CompanyOverviewTab::rebuild() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const CompanyController& s = *m_controller;

  // The new content takes the old one's place first, and its parts are made
  // in it: a tree put into the shown page is styled again from its root.
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  // The scroll area deletes its former widget here and takes ownership of the new one. The layout
  // must already be set on the content, otherwise Qt may not show it.
  m_scroll->setWidget(content);
  // Repeated because setWidget turns background filling on; without this line the content would
  // paint over the page behind it.
  content->setAutoFillBackground(false);

  auto* grid = new QGridLayout;
  grid->setSpacing(12);
  auto digits = [&t](qint64 n) { return MessageFormat::localDigits(t.localeName(), QString::number(n)); };
  struct Stat {
    // Used only for the object name, such as "company-stat-members", so that name stays the same
    // in every language.
    const char* key;
    qint64 value;
    const char* icon;
    QString label;
    HalvixTone tone;
  };
  const Stat stats[] = {
      {"members", s.members().size(), "people", t.text(tx::extCompanyMembers), HalvixTone::primary},
      {"servers", s.servers().size(), "hub", t.text(tx::extCompanyTabServers), HalvixTone::info},
      {"active-servers", s.activeServerCount(), "bolt", t.text(tx::extCompanyActiveServers), HalvixTone::success},
      {"fleet-capacity", s.fleetCapacity(), "workspaces", t.text(tx::extCompanyFleetCapacity), HalvixTone::neutral},
  };
  int i = 0;
  for (const Stat& stat : stats) {
    auto* card = new StatCard(digits(stat.value), QString::fromLatin1(stat.icon), stat.label, stat.tone, content);
    card->setObjectName(QStringLiteral("company-stat-") + QString::fromLatin1(stat.key));
    // Fills two columns row by row: indexes 0 and 1 go to row 0, 2 and 3 to row 1.
    grid->addWidget(card, i / 2, i % 2);
    ++i;
  }
  column->addLayout(grid);
  column->addSpacing(16);

  // Without a plan the card and its spacing are left out, and the management section follows the
  // figures directly.
  if (const auto& plan = s.plan()) {
    auto* card = new HvSurface(nullptr, content);
    card->setObjectName(QStringLiteral("company-plan-card"));
    auto* inner = new QWidget(card);
    auto* planColumn = new QVBoxLayout(inner);
    planColumn->setContentsMargins(0, 0, 0, 0);
    planColumn->setSpacing(12);
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(companyText(t.text(tx::extCompanyPlanUsage).toUpper(), c.textMuted, 10, true, inner));
    auto* title = companyText(planTitle(*plan, t), c.text, 18, true, inner);
    title->setObjectName(QStringLiteral("company-plan-title"));
    names->addWidget(title);
    top->addLayout(names, 1);
    auto* price = new HalvixChip(priceText(*plan, t), HalvixTone::primary, true, {}, inner);
    price->setObjectName(QStringLiteral("company-plan-price"));
    top->addWidget(price, 0, Qt::AlignTop);
    planColumn->addLayout(top);
    auto* bar = new HalvixProgressBar(plan->usage.fraction(), usageText(*plan, t), inner);
    bar->setObjectName(QStringLiteral("company-plan-usage"));
    // Caption and fraction are also set as properties, so they can be read from the bar by name.
    // They repeat the constructor arguments above and must change with them.
    bar->setProperty("caption", usageText(*plan, t));
    bar->setProperty("fraction", plan->usage.fraction());
    planColumn->addWidget(bar);
    // An empty feature list adds no widget, so the column leaves no extra gap between the bar and
    // the limits.
    if (!plan->package.features.isEmpty()) {
      auto* chips = new QWidget(inner);
      chips->setObjectName(QStringLiteral("company-plan-features"));
      auto* flow = new HalvixFlowLayout(8, 8, chips);
      flow->setContentsMargins(0, 0, 0, 0);
      for (const QString& feature : plan->package.features)
        flow->addWidget(new HalvixChip(feature, HalvixTone::primary, false, {}, chips));
      planColumn->addWidget(chips);
    }
    auto* caps = companyText(capsText(*plan, t), c.textMuted, 12, false, inner);
    caps->setObjectName(QStringLiteral("company-plan-caps"));
    planColumn->addWidget(caps);
    card->setChild(inner);
    column->addWidget(card);
    column->addSpacing(16);
  }

  auto* manage = new HalvixSettingsSection(t.text(tx::extCompanyManage), content);
  manage->setObjectName(QStringLiteral("company-manage"));
  auto* team = new HalvixSettingsRow(t.text(tx::extCompanyTeamAccess), NavGlyphs::icon(QStringLiteral("people"), 18, c.text),
                                     manage->rowParent());
  team->setObjectName(QStringLiteral("company-manage-team"));
  team->setSubtitle(t.text(tx::extCompanyTeamAccessSub));
  // The callback is copied and not moved out, because the next rebuild creates a new row that
  // needs it again. The same holds for the servers row.
  team->setOnTap(m_openTeam);
  manage->addRow(team);
  auto* servers =
      new HalvixSettingsRow(t.text(tx::extCompanyServersHosting), NavGlyphs::icon(QStringLiteral("hub"), 18, c.text),
                            manage->rowParent());
  servers->setObjectName(QStringLiteral("company-manage-servers"));
  servers->setSubtitle(t.text(tx::extCompanyServersHostingSub));
  servers->setOnTap(m_openServers);
  manage->addRow(servers);
  column->addWidget(manage);
  column->addSpacing(8);
  auto* note = companyText(t.text(tx::extCompanyMoreTools), c.textMuted, 11, false, content);
  note->setObjectName(QStringLiteral("company-more-tools"));
  column->addWidget(note);
  // Takes the remaining height when the page is taller than its content, so the sections stay
  // together at the top.
  column->addStretch(1);
}
