/*
 * Turns the plans of a subscription state into price cards and arranges them in one to three
 * columns. Small functions work out the amounts, texts and button label from a plan and the chosen
 * period; card() assembles them into one panel of fixed width. PlanTierGrid makes a card per plan
 * in its constructor and afterwards moves and resizes those same cards whenever its width changes.
 * Amounts stay in minor units until money() formats them. heightForWidth() and place() repeat the
 * same row calculation, so a change to one must be made in the other.
 */
#include "features/settings/presentation/widgets/plan_tier_cards.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/shared/utils/money.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace PlanTierCards {

// The limits belong to the larger count: 599 gives one column, 600 two, 899 still two and 900
// three.
int columnsFor(int width) { return width >= 900 ? 3 : width >= 600 ? 2 : 1; }

// Takes the gaps between the columns off first, two of them for three columns, then divides in
// integers. Up to columns - 1 pixels may stay unused at the row's end.
int cardWidth(int width, int columns) {
  if (columns <= 1) return width;
  return (width - (columns - 1) * gap) / columns;
}

// The VAT contained in a price that already includes 20 %, not VAT to add on top. 998 is 166
// remainder 2 and gives 166; 999 is 166 remainder 3, exactly 166.5, and gives 167.
qint64 vatMinor(qint64 priceMinor) {
  // price × 20 / 120 = price / 6, rounded half away from zero in integers.
  const qint64 q = priceMinor / 6;
  // In C++ the remainder takes the sign of the price, so negative amounts need their own test:
  // -999 leaves -3 and gives -167.
  const qint64 r = priceMinor % 6;
  if (r >= 3) return q + 1;
  if (r <= -3) return q - 1;
  return q;
}

// What a year paid at once saves against twelve monthly payments. With 1000 a month and 10000 a
// year, 2000 of 12000 is saved, 16.67 %, shown as 17. The result is 0 when a price is missing or
// the year is no cheaper, which also keeps the divisor above zero.
qint64 savingPercent(qint64 m, qint64 y) {
  if (m <= 0 || y <= 0) return 0;
  // Saturates instead of overflowing, so a huge monthly price cannot wrap round to a negative
  // year.
  const qint64 year = Money::saturatingMul(m, 12);
  if (y >= year) return 0;
  // (year − y) / year × 100, halves away from zero.
  return static_cast<qint64>(std::llround(double(year - y) * 100.0 / double(year)));
}

// Picks the smallest saving among the plans that have one, so savings of 0, 17 and 20 give 17: the
// free or undiscounted plan is skipped and does not pull the badge to zero. Empty when no plan
// saves anything.
std::optional<qint64> badgePercent(const QList<AiPlanTier>& plans) {
  std::optional<qint64> best;
  for (const AiPlanTier& p : plans) {
    const qint64 s = savingPercent(p.monthlyMinor(), p.yearlyMinor());
    if (s > 0 && (!best || s < *best)) best = s;
  }
  return best;
}

ShownPrice shownPrice(const AiPlanTier& plan, SubscriptionPeriod period) {
  ShownPrice out;
  const std::optional<AiPlanPrice> price = plan.priceFor();
  if (!price) return out;
  // Upper case first, so that a currency stored as "gbp" still matches the VAT test below.
  out.currency = price->currency.toUpper();
  out.amountMinor = period == SubscriptionPeriod::yearly ? price->yearlyMinor : price->monthlyMinor;
  // Zero and negative amounts both count as free, and a free price carries no VAT note.
  out.free = out.amountMinor < 1;
  out.withVat = !out.free && out.currency == u"GBP";
  return out;
}

QString money(const AppLocalizations& t, qint64 amountMinor, const QString& currency) {
  return Money(amountMinor, currency).format(t.localeName(), true);
}

using PlanText = tx::Key<>;

// Finds the text by position: the index of tierKey in tiers is used in both arrays, so the three
// lists must keep the same order and length. An unknown key gives an empty string, for which
// card() adds no label.
QString tagline(const AppLocalizations& t, SubscriptionAudience audience, const QString& tierKey) {
  static const QStringList tiers = {QStringLiteral("free"), QStringLiteral("normal"), QStringLiteral("pro"),
                                    QStringLiteral("promax")};
  static const PlanText personal[] = {tx::settingsAiSubscriptionTaglinePersonalFree,
                                      tx::settingsAiSubscriptionTaglinePersonalNormal,
                                      tx::settingsAiSubscriptionTaglinePersonalPro,
                                      tx::settingsAiSubscriptionTaglinePersonalPromax};
  static const PlanText company[] = {tx::settingsAiSubscriptionTaglineCompanyFree,
                                     tx::settingsAiSubscriptionTaglineCompanyNormal,
                                     tx::settingsAiSubscriptionTaglineCompanyPro,
                                     tx::settingsAiSubscriptionTaglineCompanyPromax};
  const qsizetype i = tiers.indexOf(tierKey);
  if (i < 0) return QString();
  return t.text((audience == SubscriptionAudience::company ? company : personal)[i]);
}

// Uses the same lookup by position as tagline() but with its own list of tiers, so a new tier has
// to be added in both functions. The lines per tier may differ in number; the company free tier
// has three, the others four.
QStringList features(const AppLocalizations& t, SubscriptionAudience audience, const QString& tierKey) {
  static const QList<QList<PlanText>> personal = {
      {tx::settingsAiSubscriptionFeatPersonalFree1, tx::settingsAiSubscriptionFeatPersonalFree2,
       tx::settingsAiSubscriptionFeatPersonalFree3, tx::settingsAiSubscriptionFeatPersonalFree4},
      {tx::settingsAiSubscriptionFeatPersonalNormal1, tx::settingsAiSubscriptionFeatPersonalNormal2,
       tx::settingsAiSubscriptionFeatPersonalNormal3, tx::settingsAiSubscriptionFeatPersonalNormal4},
      {tx::settingsAiSubscriptionFeatPersonalPro1, tx::settingsAiSubscriptionFeatPersonalPro2,
       tx::settingsAiSubscriptionFeatPersonalPro3, tx::settingsAiSubscriptionFeatPersonalPro4},
      {tx::settingsAiSubscriptionFeatPersonalPromax1, tx::settingsAiSubscriptionFeatPersonalPromax2,
       tx::settingsAiSubscriptionFeatPersonalPromax3, tx::settingsAiSubscriptionFeatPersonalPromax4}};
  static const QList<QList<PlanText>> company = {
      {tx::settingsAiSubscriptionFeatCompanyFree1, tx::settingsAiSubscriptionFeatCompanyFree2,
       tx::settingsAiSubscriptionFeatCompanyFree3},
      {tx::settingsAiSubscriptionFeatCompanyNormal1, tx::settingsAiSubscriptionFeatCompanyNormal2,
       tx::settingsAiSubscriptionFeatCompanyNormal3, tx::settingsAiSubscriptionFeatCompanyNormal4},
      {tx::settingsAiSubscriptionFeatCompanyPro1, tx::settingsAiSubscriptionFeatCompanyPro2,
       tx::settingsAiSubscriptionFeatCompanyPro3, tx::settingsAiSubscriptionFeatCompanyPro4},
      {tx::settingsAiSubscriptionFeatCompanyPromax1, tx::settingsAiSubscriptionFeatCompanyPromax2,
       tx::settingsAiSubscriptionFeatCompanyPromax3, tx::settingsAiSubscriptionFeatCompanyPromax4}};
  static const QStringList tiers = {QStringLiteral("free"), QStringLiteral("normal"), QStringLiteral("pro"),
                                    QStringLiteral("promax")};
  const qsizetype i = tiers.indexOf(tierKey);
  QStringList out;
  if (i < 0) return out;
  for (PlanText text : (audience == SubscriptionAudience::company ? company : personal)[i]) out.append(t.text(text));
  return out;
}

// The order of the tests decides the wording. The current plan is offered for renewal even if it
// is free, and a free plan is tested before a lower one, so stepping down to it reads as getting
// it, not as switching.
QString ctaLabel(const AppLocalizations& t, const AiSubscriptionState& state, const AiPlanTier& plan) {
  const QString name = PlanNames::name(t, plan.key, plan.name);
  if (state.isCurrent(plan)) return t.text(tx::settingsAiSubscriptionRenewPlan, name);
  if (shownPrice(plan, state.period()).free) return t.text(tx::settingsAiSubscriptionGetPlan, name);
  if (state.isLowerThanCurrent(plan)) return t.text(tx::settingsAiSubscriptionSwitchTo, name);
  return t.text(tx::settingsAiSubscriptionUpgradeTo, name);
}

namespace {

HalvixTextLabel* tierLabel(const QString& text, int weight, int size, const QColor& color, const char* name,
                           QWidget* parent) {
  // Made in its place: a label put into another widget is styled again.
  auto* l = new HalvixTextLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (name) l->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return l;
}

// A card's column, which draws the check before each line of what the plan
// includes: a card has half a dozen of them, and a picture's label each
// costs more to make and style under the application's style sheet than
// its check costs to draw.
class PlanCardBody final : public QWidget {
public:
  static constexpr int check = 16;
  // Hides the namespace's gap inside this class: this one separates a check from its words, the
  // other separates the cards.
  static constexpr int gap = 8;

  PlanCardBody(const QColor& tick, QWidget* parent) : QWidget(parent), m_tick(tick) {}

  // A line's row: its words beside the room its check takes at its top.
  void addLine(const QString& text, const HalvixColors& c, QVBoxLayout* column) {
    auto* h = new QHBoxLayout;
    column->addLayout(h);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // Reserves 16 + 8 = 24 pixels beside the words and a row at least one check high; paintEvent()
    // draws into this room.
    h->addSpacerItem(new QSpacerItem(check + gap, check, QSizePolicy::Fixed, QSizePolicy::Fixed));
    HalvixTextLabel* words = tierLabel(text, 400, 13, c.text, "plan-feature-text", this);
    h->addWidget(words, 1);
    m_lines.append(words);
  }

protected:
  // Takes the positions from the labels' current geometry, so the checks follow the layout when
  // the text wraps or the card changes width.
  void paintEvent(QPaintEvent* event) override {
    if (m_lines.isEmpty()) return;
    QPainter p(this);
    const QPixmap tick = NavGlyphs::pixmap(QStringLiteral("check"), check, m_tick);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const QLabel* line : std::as_const(m_lines)) {
      const QRect words = line->geometry();
      // QRect::right() is the last pixel inside, hence the + 1. Left to right, words starting at
      // 24 put the check at 24 - 8 - 16 = 0; right to left, words from 0 to 239 put it at 248.
      const QRect mark(rtl ? words.right() + 1 + gap : words.left() - gap - check, words.top(), check, check);
      if (event->rect().intersects(mark)) p.drawPixmap(mark.topLeft(), tick);
    }
  }

private:
  QColor m_tick;
  QList<QLabel*> m_lines;
};

}  // namespace

// Builds the panel from the state as it is at the call, from top to bottom: name, tagline, price,
// button, notes, then what the plan includes. The tier key chooses the texts, while plan.key names
// the panel and identifies the plan that is busy.
QWidget* card(const AiSubscriptionState& state, const AiPlanTier& plan, int width,
              const std::function<void(const AiPlanTier&)>& onBuy, QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const HalvixColors c = hv();
  const QString name = PlanNames::name(t, plan.key, plan.name);
  const QString tier = PlanCatalogue::tierKey(plan);
  const bool current = state.isCurrent(plan);
  // Made from the panel inwards, each part in its place: under the
  // application's style sheet a part put into another is styled again with
  // all it holds.
  auto* panel = new HvSurface(nullptr, parent);
  panel->setObjectName(QStringLiteral("plan-card-") + plan.key);
  panel->setProperty("planKey", plan.key);
  panel->setHighlighted(current);
  panel->setPadding(QMargins(18, 18, 18, 18));
  panel->setFixedWidth(qMax(0, width));
  auto* body = new PlanCardBody(c.success, panel);
  panel->setChild(body);
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto* head = new QHBoxLayout;
  v->addLayout(head);
  head->setSpacing(8);
  head->addWidget(tierLabel(name, 800, 20, c.text, "plan-name", body), 1);
  if (current) {
    auto* chip = new HalvixChip(t.text(tx::settingsAiSubscriptionCurrentBadge), HalvixTone::success, false, {}, body);
    chip->setObjectName(QStringLiteral("plan-current"));
    chip->setIcon(NavGlyphs::icon(QStringLiteral("check"), 14, c.success));
    head->addWidget(chip, 0, Qt::AlignTop);
  }
  const QString line = tagline(t, state.audience(), tier);
  if (!line.isEmpty()) v->addWidget(tierLabel(line, 400, 13, c.textMuted, "plan-tagline", body));
  const ShownPrice price = shownPrice(plan, state.period());
  if (price.free) {
    v->addWidget(tierLabel(t.text(tx::settingsAiSubscriptionFree), 800, 26, c.text, "plan-price", body));
    v->addWidget(tierLabel(t.text(tx::settingsAiSubscriptionNoCardRequired), 400, 12, c.textMuted, "plan-price-note", body));
  } else {
    const QString per = state.period() == SubscriptionPeriod::yearly ? t.text(tx::settingsAiSubscriptionPerYear)
                                                                     : t.text(tx::settingsAiSubscriptionPerMonth);
    v->addWidget(tierLabel(money(t, price.amountMinor, price.currency) + per, 800, 26, c.text, "plan-price", body));
    if (price.withVat)
      v->addWidget(tierLabel(t.text(tx::settingsAiSubscriptionVatIncluded, money(t, vatMinor(price.amountMinor), price.currency)),
                             400, 12, c.textMuted, "plan-price-note", body));
  }
  if (state.ctaVisibleFor(plan)) {
    const QString key = plan.key;
    const bool busyHere = state.busyTierKey() == key;
    // The button is blocked while this plan is being handled and also while a lifecycle action
    // runs, whichever plan that concerns.
    const bool disabled = busyHere || state.lifecycleBusy();
    // The button's callback runs after card() has returned, so it holds its own copy of the plan
    // and not the caller's reference.
    const AiPlanTier pressed = plan;
    auto* button = new HalvixButton(ctaLabel(t, state, plan),
                                    disabled ? std::function<void()>() : std::function<void()>([onBuy, pressed] { onBuy(pressed); }),
                                    current ? HalvixButtonVariant::secondary : HalvixButtonVariant::primary,
                                    HalvixButtonSize::md, body);
    button->setObjectName(QStringLiteral("plan-cta"));
    button->setFullWidth(true);
    button->setIcon(NavGlyphs::icon(current ? QStringLiteral("check") : QStringLiteral("chevron_right"), 16,
                                    current ? c.text : c.onPrimary));
    // During a lifecycle action the other plans' buttons show loading; the current plan's is just
    // disabled, unless the plan itself is the busy one.
    button->setLoading(busyHere || (state.lifecycleBusy() && !current));
    button->setEnabled(!disabled);
    v->addWidget(button);
  }
  if (current && !state.subscription().isOrgManaged())
    v->addWidget(tierLabel(t.text(tx::settingsAiSubscriptionRenewNote), 400, 12, c.textMuted, "plan-renew-note", body));
  if (std::optional<QString> previous = state.previousTierName(plan))
    v->addWidget(tierLabel(t.text(tx::settingsAiSubscriptionEverythingIn, *previous), 700, 13, c.text, "plan-everything-in", body));
  // A negative amount stands for unlimited credits, a positive one is printed, and zero adds no
  // line.
  if (plan.aiMonthlyCredits < 0)
    body->addLine(t.text(tx::settingsAiSubscriptionUnlimitedCredits), c, v);
  else if (plan.aiMonthlyCredits > 0)
    body->addLine(t.text(tx::settingsAiSubscriptionMonthlyCredits, formatUsageCount(t.localeName(), plan.aiMonthlyCredits)), c, v);
  for (const QString& f : features(t, state.audience(), tier)) body->addLine(f, c, v);
  // Cards in a row are stretched to the tallest one; this takes up the extra height and keeps the
  // content at the top.
  v->addStretch(1);
  return panel;
}

// Returns null when no plan saves anything, so the caller must test the result before placing it.
QWidget* saveBadge(const AiSubscriptionState& state, QWidget* parent) {
  const std::optional<qint64> percent = badgePercent(state.plans());
  if (!percent) return nullptr;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  auto* chip = new HalvixChip(t.text(tx::settingsAiSubscriptionSavePercent, *percent), HalvixTone::success,
                              state.period() == SubscriptionPeriod::yearly, {}, parent);
  chip->setObjectName(QStringLiteral("plan-save-badge"));
  chip->setIcon(NavGlyphs::icon(QStringLiteral("wallet"), 14, hv().success));
  return chip;
}

}  // namespace PlanTierCards

PlanTierGrid::PlanTierGrid(const AiSubscriptionState& state, std::function<void(const AiPlanTier&)> onBuy, QWidget* parent)
    : QWidget(parent), m_state(state), m_onBuy(std::move(onBuy)) {
  setObjectName(QStringLiteral("plans-grid"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth(), and the grid's height would
  // not follow its column count.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (const AiPlanTier& plan : m_state.plans()) {
    // 300 is a provisional width, replaced by place() on the first resize.
    m_cards.append(PlanTierCards::card(m_state, plan, 300, m_onBuy, this));
  }
  // The cards are placed when the grid is given its width (its first resize
  // comes before it is painted): measured now, at a width it does not keep,
  // they would be polished apart from the page and again once in it.
}

// Adds up the rows, each as high as its tallest card, with a gap before every row but the first.
// Five cards at width 900 make rows of three and two: first row + gap + second row.
int PlanTierGrid::heightForWidth(int width) const {
  const int columns = PlanTierCards::columnsFor(width);
  const int cw = PlanTierCards::cardWidth(width, columns);
  int total = 0;
  for (qsizetype i = 0; i < m_cards.size(); i += columns) {
    int row = 0;
    for (qsizetype j = i; j < qMin(m_cards.size(), i + columns); ++j) {
      QWidget* c = m_cards[j];
      row = qMax(row, c->hasHeightForWidth() ? c->heightForWidth(cw) : c->sizeHint().height());
    }
    total += row + (i > 0 ? PlanTierCards::gap : 0);
  }
  return total;
}

QSize PlanTierGrid::sizeHint() const { return QSize(900, heightForWidth(900)); }

void PlanTierGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(event->size().width());
}

// Goes through each row twice: the first pass sets the width and finds the tallest card, the
// second can then give that height to the whole row.
void PlanTierGrid::place(int width) {
  if (width <= 0) return;
  m_columns = PlanTierCards::columnsFor(width);
  const int cw = PlanTierCards::cardWidth(width, m_columns);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int y = 0;
  for (qsizetype i = 0; i < m_cards.size(); i += m_columns) {
    int row = 0;
    for (qsizetype j = i; j < qMin(m_cards.size(), i + m_columns); ++j) {
      QWidget* c = m_cards[j];
      // Must come before setGeometry(), which keeps to a widget's minimum and maximum size: a card
      // still fixed at its former width would not take the new one.
      c->setFixedWidth(cw);
      row = qMax(row, c->hasHeightForWidth() ? c->heightForWidth(cw) : c->sizeHint().height());
    }
    for (qsizetype j = i; j < qMin(m_cards.size(), i + m_columns); ++j) {
      const int col = int(j - i);
      const int x = col * (cw + PlanTierCards::gap);
      // Right to left the columns are mirrored, so the first card sits at the right edge. With
      // width 620, cw 300 and a gap of 20, column 0 goes to 320 and column 1 to 0.
      m_cards[j]->setGeometry(rtl ? width - x - cw : x, y, cw, row);
    }
    y += row + PlanTierCards::gap;
  }
  // Asks the parent layout for a new height only when the width is new. The resize in height that
  // follows has the same width and ends here, so the two do not trigger each other endlessly.
  if (m_builtWidth != width) {
    m_builtWidth = width;
    updateGeometry();
  }
}

// Lays the existing cards out again; none is made anew here.
void PlanTierGrid::rebuild(int width) { place(width); }
