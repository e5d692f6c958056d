/*
 * Shows the AI subscription page: the present subscription, the plans, the credit packs and the
 * usage, drawn from one state object that also carries out the purchases. Buttons start the
 * state's tasks, and its `changed` signal asks for a render, which empties the column and builds
 * it again on a later turn of the event loop. When the state needs the user's consent it calls the
 * prompts set here, which open the dialogs. The body works without the screen; the screen adds the
 * title, the refresh action and the route.
 */
#include "features/settings/presentation/screens/ai_subscription_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/di/layer_port.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/ai_usage_views.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/money.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/glyph_row.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "core/shared/widgets/subscription_manage.h"
#include "features/settings/presentation/widgets/plan_tier_cards.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/settings.h"
#include "platform/app_lifecycle.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Made in its place: under the application's style sheet a label put into
// another widget is styled again.
HalvixTextLabel* subscriptionLabel(QWidget* parent, const QString& text, int weight, int size, const QColor& color,
                                   const char* name = nullptr) {
  // Plain text keeps a name or note containing angle brackets from being read as markup.
  auto* l = new HalvixTextLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (name) l->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return l;
}


// Takes every item out of `layout` and deletes the widgets it placed, those
// of the rows it holds too.
void clearLayout(QLayout* layout) {
  // A nested layout is its own layout item, so it is emptied first and then freed by `delete
  // item`; for it and for stretches widget() is null and that delete does nothing. Widgets are
  // deleted at once and not deferred, so this must not run inside a callback of a widget it
  // removes. scheduleRender() sees to that.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QLayout* row = item->layout()) clearLayout(row);
    delete item->widget();
    delete item;
  }
}

}  // namespace

// Builds the frame that stays, hooks up the state and draws once. The state is a child of this
// widget and is made before anything else, since render() reads it.
AiSubscriptionBody::AiSubscriptionBody(bool loadNow, QWidget* parent) : QWidget(parent), m_state(new AiSubscriptionState(this)) {
  setObjectName(QStringLiteral("ai-subscription-body"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget;
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(16, 16, 16, 32);
  m_content = new QWidget;
  m_content->setMaximumWidth(1040);
  m_column = new QVBoxLayout(m_content);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(14);
  // The content gets nearly all the width through its stretch of 100 against 1 on each side, until
  // its maximum stops it. In a page 1400 wide, 1368 remain inside the margins; the content takes
  // 1040 and each side 164.
  outer->addStretch(1);
  outer->addWidget(m_content, 100);
  outer->addStretch(1);
  m_scroll = clearScrollArea(page);
  m_scroll->setObjectName(QStringLiteral("ai-subscription-list"));
  layout->addWidget(m_scroll);

  // The prompts are kept by the state and may be called when the body is already going away, hence
  // the guarded pointer.
  QPointer<QWidget> context(this);
  AiSubscriptionState::Prompts prompts;
  // With no page to ask on, the prompts give the answer that changes nothing: no for a plan change
  // or a renewal, keep for a cancellation.
  prompts.confirmChange = [context](PlanChangeQuote q, QString name) -> QCoro::Task<bool> {
    if (!context) co_return false;
    // The captured pointer is read before the await and not after it: the dialog may stay open for
    // long, and the closure that holds the capture may be gone by then. The quote and the name are
    // parameters and live in the coroutine.
    const bool yes = co_await confirmPlanChange(context, q, name);
    co_return yes;
  };
  prompts.confirmRenewal = [context](RenewalQuote q, QString name) -> QCoro::Task<bool> {
    if (!context) co_return false;
    const bool yes = co_await confirmRenewal(context, q, name);
    co_return yes;
  };
  prompts.confirmCancellation = [context](CancellationQuote q, QString name) -> QCoro::Task<CancelChoice> {
    if (!context) co_return CancelChoice::keep;
    const CancelChoice choice = co_await confirmCancellation(context, q, name);
    co_return choice;
  };
  // Set before the load and before any button exists, so no action can ask without a prompt in
  // place.
  m_state->setPrompts(std::move(prompts));
  connect(m_state, &AiSubscriptionState::changed, this, [this] { scheduleRender(); });
  connect(m_state, &AiSubscriptionState::message, this, [this](const QString& text) {
    // Long messages are cut: of 260 characters the first 200 are shown.
    HalvixSnackbar::show(this, text.left(200));
  });
  connect(m_state, &AiSubscriptionState::scrollToPlansRequested, this, [this] { scrollToPlans(); });
  // Only the return to the foreground is passed on to the state; other lifecycle changes are
  // ignored.
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
    if (s == AppLifecycleState::resumed) m_state->onAppResumed();
  });
  // Texts and colours are fixed into the widgets when they are built, so a new language or theme
  // needs a render just as a change of state does.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { scheduleRender(); });
  HalvixContext::onThemeChanged(this, [this] { scheduleRender(); });
  // Called directly, so the body has content from the start. With `loadNow` false, loading is left
  // to whoever holds the body.
  render();
  if (loadNow) fireAndForget(m_state->load(), QStringLiteral("ai_subscription.load"));
}

// Runs while the state is still alive: as a child it is deleted by the base destructor, after this
// one.
AiSubscriptionBody::~AiSubscriptionBody() { m_state->detach(); }

// Merges requests: three changes in one turn of the event loop give one render. The queued call
// also lets the current handler return first, which matters because render() deletes widgets at
// once, perhaps the very button that was pressed. If the body is destroyed before then, the call
// is dropped.
void AiSubscriptionBody::scheduleRender() {
  if (m_renderPending) return;
  m_renderPending = true;
  QMetaObject::invokeMethod(this, [this] {
    // A render since it was asked for (the one the body makes when it is
    // made, say) has shown the change already: building the page a second
    // time would only throw the first one away.
    if (!m_renderPending) return;
    render();
  }, Qt::QueuedConnection);
}

// Made with the content as its parent, but not yet in the column; the caller places it.
QWidget* AiSubscriptionBody::sectionLabel(const char* glyph, const QString& text) {
  const HalvixColors c = hv(this);
  auto* row = new GlyphRow(NavGlyphs::pixmap(QString::fromLatin1(glyph), 18, c.primary), 8, Qt::AlignVCenter, m_content);
  QHBoxLayout* h = row->row();
  h->setContentsMargins(0, 8, 0, 0);
  h->setSpacing(8);
  h->addWidget(subscriptionLabel(row, text, 700, 15, c.text), 1);
  return row;
}

// One credit pack with its buy button. The row is built new at each render, so its busy state is
// simply read and never updated in place.
QWidget* AiSubscriptionBody::packRow(const AiCreditPack& pack) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // A negative count means unlimited: -1 gives the translated word, while 0 and above are
  // formatted for the locale.
  const auto grouped = [&t](qint64 n) {
    return n < 0 ? t.text(tx::settingsAiSubscriptionUnlimited) : formatUsageCount(t.localeName(), n);
  };
  auto* panel = new HvSurface(nullptr, m_content);
  panel->setObjectName(QStringLiteral("pack-row"));
  // The rows share one object name, so the pack's id is kept as a property to tell them apart.
  panel->setProperty("packId", pack.id);
  panel->setHighlighted(pack.highlighted);
  panel->setPadding(QMargins(14, 12, 14, 12));
  auto* row = new GlyphRow(NavGlyphs::pixmap(QStringLiteral("bolt"), 22, c.primary), 12, Qt::AlignVCenter, panel);
  panel->setChild(row);
  QHBoxLayout* h = row->row();
  h->setSpacing(12);
  auto* words = new QVBoxLayout;
  h->addLayout(words, 1);
  words->setSpacing(2);
  // A pack without a name is titled by its credits.
  words->addWidget(subscriptionLabel(row, pack.name.isEmpty() ? t.text(tx::settingsAiSubscriptionCreditsLabel, grouped(pack.credits))
                                                         : pack.name,
                                     700, 14, c.text, "pack-name"));
  // The currency is always GBP; the locale is used for the formatting.
  const QString price = Money(pack.gbpMinor, QStringLiteral("GBP")).format(t.localeName());
  words->addWidget(subscriptionLabel(row, t.text(tx::settingsAiSubscriptionPackDetail, grouped(pack.credits), price), 400, 12,
                                     c.textMuted, "pack-detail"));
  // Asked per pack, so buying one does not block the buttons of the others.
  const bool busy = m_state->packBusy(pack.id);
  QPointer<AiSubscriptionState> state(m_state);
  // A copy for the callback: `pack` refers to an entry of the state's list, which may have been
  // replaced by the time the button is pressed.
  const AiCreditPack bought = pack;
  // A busy pack gets an empty handler as well as a disabled button, so a press cannot start a
  // second purchase.
  auto* buy = new HalvixButton(t.text(tx::settingsAiSubscriptionBuy),
                               busy ? std::function<void()>() : std::function<void()>([state, bought] {
                                 if (state) fireAndForget(state->buyPack(bought), QStringLiteral("ai_subscription.buy_pack"));
                               }),
                               HalvixButtonVariant::primary, HalvixButtonSize::sm, row);
  buy->setObjectName(QStringLiteral("pack-buy"));
  // A pack is told by its credits and price; two may share a name.
  buy->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::settingsAiSubscriptionBuy),
                                t.text(tx::settingsAiSubscriptionPackDetail, grouped(pack.credits), price)));
  buy->setLoading(busy);
  buy->setEnabled(!busy);
  h->addWidget(buy);
  return panel;
}

// Clearing the flag first turns a queued render still on its way into a no-op. The grid pointer is
// dropped before the column is emptied, because that deletes the grid and scrollToPlans() relies
// on the pointer to know whether there is one.
void AiSubscriptionBody::render() {
  m_renderPending = false;
  m_grid = nullptr;
  clearLayout(m_column);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiSubscriptionState& s = *m_state;
  // Nothing else is built while loading; the grid stays null, so a request to scroll to the plans
  // has no effect.
  if (s.loading()) {
    m_column->addStretch(1);
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("ai-subscription-loading"));
    m_column->addWidget(spinner, 0, Qt::AlignCenter);
    m_column->addStretch(1);
    return;
  }
  QPointer<AiSubscriptionState> state(m_state);
  // Common way to start a task from the callbacks below; `site` is the label handed to
  // fireAndForget() with it.
  const auto run = [state](QCoro::Task<> task, const char* site) {
    fireAndForget(std::move(task), QString::fromLatin1(site));
  };
  SubscriptionManageCardOptions card;
  card.subscription = s.subscription();
  card.purchasesAllowed = true;
  card.busy = s.lifecycleBusy();
  // Without a plan key there is nothing to look up, and the option keeps its default name.
  if (!s.subscription().planKey.isEmpty()) card.planName = s.planNameFor(s.subscription().planKey);
  // This and the callbacks after it check the guarded state first, then start its task. They
  // change no widgets themselves; the page follows when the state signals.
  card.onRenew = [state, run] {
    if (state) run(state->onRenew(), "ai_subscription.renew");
  };
  card.onCancel = [state, run] {
    if (state) run(state->onCancel(), "ai_subscription.cancel");
  };
  card.onResume = [state, run] {
    if (state) run(state->onResume(), "ai_subscription.resume");
  };
  card.onUndoScheduledChange = [state, run] {
    if (state) run(state->onUndoScheduledChange(), "ai_subscription.undo_change");
  };
  card.onToggleAutoRenew = [state, run](bool on) {
    if (state) run(state->onToggleAutoRenew(on), "ai_subscription.auto_renew");
  };
  QPointer<AiSubscriptionBody> self(this);
  card.onChangePlan = [self] {
    if (self) self->scrollToPlans();
  };
  // Each part is made in the content, from the outside in: under the
  // application's style sheet a part put into another is styled again with
  // all it holds.
  auto* manage = new SubscriptionManageCard(card, m_content);
  // An empty card would still cost the column's spacing of 14. It must be deleted and not just
  // left out: it is already a child of the content, and clearLayout() reaches only what the layout
  // holds, so one more would be left behind at each render.
  if (!manage->showsNothing()) m_column->addWidget(manage);
  else delete manage;

  // Rows that only place their parts are layouts in the column, their parts
  // made in the content: a widget for each would be one more to make, style
  // and lay out, and would draw nothing.
  auto* hh = new QHBoxLayout;
  hh->setContentsMargins(0, 0, 0, 0);
  hh->setSpacing(10);
  hh->addWidget(subscriptionLabel(m_content, t.text(tx::settingsAiSubscriptionHeadline), 800, 22, c.text, "ai-subscription-headline"), 1);
  // Decides the chip's text and icon here and the extra note below the period row.
  const bool company = s.audience() == SubscriptionAudience::company;
  auto* audience = new HalvixChip(company ? t.text(tx::settingsAiSubscriptionAudienceCompany) : t.text(tx::settingsAiSubscriptionAudiencePersonal),
                                  HalvixTone::info, false, {}, m_content);
  audience->setIcon(NavGlyphs::icon(company ? QStringLiteral("business") : QStringLiteral("person"), 14, c.info));
  audience->setObjectName(QStringLiteral("ai-subscription-audience"));
  hh->addWidget(audience, 0, Qt::AlignVCenter);
  m_column->addLayout(hh);
  m_column->addWidget(subscriptionLabel(m_content, t.text(tx::settingsAiSubscriptionSubhead), 400, 13, c.textMuted));

  auto* periodRow = new QWidget(m_content);
  auto* ph = new QHBoxLayout(periodRow);
  ph->setContentsMargins(0, 0, 0, 0);
  ph->setSpacing(12);
  // The selection comes from the state, since the control is remade at each render. In the
  // callback a key other than `yearly` counts as monthly.
  auto* period = new HalvixSegmented(
      s.period() == SubscriptionPeriod::yearly ? QStringLiteral("yearly") : QStringLiteral("monthly"),
      {{QStringLiteral("monthly"), t.text(tx::settingsAiSubscriptionPeriodMonthly)},
       {QStringLiteral("yearly"), t.text(tx::settingsAiSubscriptionPeriodYearly)}},
      [state](const QString& key) {
        if (state) state->setPeriod(key == u"yearly" ? SubscriptionPeriod::yearly : SubscriptionPeriod::monthly);
      },
      periodRow);
  period->setObjectName(QStringLiteral("ai-subscription-period"));
  ph->addWidget(period);
  // The row keeps a widget of its own: it holds the badge's shadow off the
  // glass panel below, which would otherwise show it.
  if (QWidget* badge = PlanTierCards::saveBadge(s, periodRow)) ph->addWidget(badge, 0, Qt::AlignVCenter);
  ph->addStretch(1);
  m_column->addWidget(periodRow);
  if (company) m_column->addWidget(subscriptionLabel(m_content, t.text(tx::settingsAiSubscriptionCompanyNote), 400, 13, c.textMuted));

  auto* webPanel = new HvSurface(nullptr, m_content);
  webPanel->setPadding(QMargins(14, 12, 14, 12));
  auto* web = new GlyphRow(NavGlyphs::pixmap(QStringLiteral("link"), 18, c.primary), 10, Qt::AlignTop, webPanel);
  webPanel->setChild(web);
  QHBoxLayout* wh = web->row();
  wh->setSpacing(10);
  wh->addWidget(subscriptionLabel(web, t.text(tx::settingsAiSubscriptionWebPurchaseNote), 400, 13, c.textMuted), 1);
  m_column->addWidget(webPanel);

  // With no plans a notice takes the grid's place and m_grid stays null.
  if (s.plans().isEmpty()) {
    auto* none = new HvSurface(subscriptionLabel(nullptr, t.text(tx::settingsAiSubscriptionPlansUnavailable), 400, 13, c.textMuted));
    none->setObjectName(QStringLiteral("ai-subscription-plans-unavailable"));
    none->setPadding(QMargins(14, 14, 14, 14));
    m_column->addWidget(none);
  } else {
    // The grid hands back the chosen plan, and the state carries on from there, including any
    // question to the user.
    m_grid = new PlanTierGrid(s, [state, run](const AiPlanTier& plan) {
      if (state) run(state->onBuy(plan), "ai_subscription.buy");
    }, m_content);
    m_column->addWidget(m_grid);
  }

  // Heading, expiry note and rows appear together or not at all.
  if (!s.packs().isEmpty()) {
    m_column->addWidget(sectionLabel("bolt", t.text(tx::settingsAiSubscriptionCreditTopUps)));
    m_column->addWidget(subscriptionLabel(m_content, t.text(tx::settingsAiSubscriptionCreditsExpiry), 400, 12, c.textMuted));
    for (const AiCreditPack& pack : s.packs()) m_column->addWidget(packRow(pack));
  }

  m_column->addWidget(sectionLabel("chart", t.text(tx::settingsAiSubscriptionYourUsage)));
  AiUsageViews& usage = LayerPort<AiUsageViews>::current<NoAiUsageViews>();
  // The usage view may be null; the section then has only its heading and the button to the full
  // page.
  if (QWidget* windows = usage.windows(s.windows(), s.credits(), m_content)) m_column->addWidget(windows);
  auto* full = new HalvixButton(t.text(tx::settingsAiSubscriptionFullUsage), [self] {
    if (self) PageOpener::screen(self, QStringLiteral("AiUsageScreen"), QStringLiteral("AiUsageScreen"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, m_content);
  full->setObjectName(QStringLiteral("ai-subscription-full-usage"));
  // The direction is passed along so that the chevron can follow the reading direction.
  full->setIcon(NavGlyphs::icon(QStringLiteral("chevron_right"), 16, c.text, layoutDirection()));
  m_column->addWidget(full, 0, Qt::AlignTrailing);
  m_column->addStretch(1);
}

// Brings the grid near the top, leaving 5 percent of the viewport above it, within the bar's
// range. With the grid at 900 and a viewport 600 high the target is 870, or 700 if the bar ends
// there; a grid at 10 would give -20 and so stops at the bar's minimum of 0.
void AiSubscriptionBody::scrollToPlans() {
  if (!m_grid || !m_scroll) return;
  QScrollBar* bar = m_scroll->verticalScrollBar();
  const int top = m_grid->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
  const int target = qBound(bar->minimum(), top - int(m_scroll->viewport()->height() * 0.05), bar->maximum());
  // The bar owns the animation, so the two go together if a page closes midway; otherwise it
  // deletes itself when it stops.
  auto* animation = new QPropertyAnimation(bar, "value", bar);
  animation->setDuration(350);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(bar->value());
  animation->setEndValue(target);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Wraps the body in the scaffold. The body is made without a parent and handed over through the
// options.
AiSubscriptionScreen::AiSubscriptionScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-subscription-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_body = new AiSubscriptionBody;
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAiSubscriptionTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  // The refresh action is kept by the scaffold, so it checks that the body is still there. It
  // calls the same load() the body uses at the start.
  QPointer<AiSubscriptionBody> body(m_body);
  options.onRefresh = [body] {
    if (body) fireAndForget(body->state()->load(), QStringLiteral("ai_subscription.refresh"));
  };
  m_scaffold = new DashboardScaffold(options, this);
  layout->addWidget(m_scaffold);
}

// Each opening gets a new screen, and with it a new state; the route's own data is not used. The
// name must match the one pages are opened by.
void AiSubscriptionScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AiSubscriptionScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiSubscriptionScreen; });
}
