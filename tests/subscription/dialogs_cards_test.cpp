// What the subscription page draws: the three confirmations by their keys,
// the plan cards and their grid, the manage card's lines, the usage
// windows, and their pictures in the light, dark and Arabic looks.

#include "subscription_world.h"

#include "support/look_shots.h"
#include "support/recording_presenter.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/ai_usage/presentation/widgets/ai_usage_windows_view.h"
#include "core/shared/widgets/subscription_manage.h"
#include "features/settings/presentation/controller/ai_subscription_state.h"
#include "features/settings/presentation/screens/ai_subscription_screen.h"
#include "features/settings/presentation/widgets/plan_tier_cards.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Most tests here build a widget straight from values and read it back through object names, so
// renaming a child widget breaks them even when the page looks the same.
class SubscriptionLookTest : public SubscriptionWorld {
protected:
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }
  static QString confirmLabel(QWidget* panel, const char* key) {
    auto* b = panel->findChild<HalvixButton*>(QString::fromLatin1(key));
    return b ? b->label() : QStringLiteral("<none>");
  }
  // Fills the state through apply(), with no request to the backend. legacyPlan goes in as the
  // credits' planKey, which names the current plan when the subscription itself is empty.
  static std::unique_ptr<AiSubscriptionState> stateWith(QList<AiPlanTier> plans, SubscriptionState s = {},
                                                        QString legacyPlan = QString()) {
    auto state = std::make_unique<AiSubscriptionState>();
    AiCredits credits;
    credits.planKey = legacyPlan;
    state->apply(std::move(plans), {}, {}, credits, std::move(s));
    return state;
  }
  // Prices are in minor units, the month before the year. Tests pick cards by position in this
  // list, 1 being normal and 2 pro, so a new plan belongs at the end.
  static QList<AiPlanTier> tiers() {
    return {AiPlanTier::fromJson(plan("free", "Free", 0, 0)), AiPlanTier::fromJson(plan("normal", "Home", 999, 9990)),
            AiPlanTier::fromJson(plan("pro", "Pro", 1999, 19990)),
            AiPlanTier::fromJson(plan("promax", "Pro Max", 4999, 49990, "GBP", "personal", -1))};
  }
  // Counts from the fake clock, so "past" and "future" don't depend on the day the tests run.
  QDateTime inDays(int days) const { return clock.nowUtc().addDays(days); }
};

TEST_F(SubscriptionLookTest, PlanChangeDialogSaysWhatHappensToMoney) {
  std::optional<bool> answer;
  const auto close = [&answer](bool yes) { answer = yes; };
  PlanChangeQuote scheduled;
  scheduled.timing = "period_end";
  // The amount is deliberately not zero: a change timed for the period's end must still say that
  // nothing is charged today.
  scheduled.netMinor = 500;
  scheduled.direction = "downgrade";
  // The test owns the panel it gets back, and each later reset() deletes the one before.
  std::unique_ptr<QWidget> panel(SubscriptionDialogs::planChangePanel(t(), scheduled, "Home", close));
  EXPECT_EQ(confirmLabel(panel.get(), "subscription-dialog-confirm"), "Schedule the change");
  QStringList rows = SubscriptionDialogs::rowTexts(panel.get());
  // value() gives an empty string for a missing row, so a shorter list fails the comparison
  // instead of reading past the end.
  EXPECT_EQ(rows.value(1), "Nothing is charged today.");
  for (const QString& r : rows) EXPECT_FALSE(r.contains("charged £")) << r.toStdString();

  // An untouched quote has a net of zero and no changes to allowance or limits. The whole list is
  // compared, which shows that those rows are left out and not drawn empty.
  PlanChangeQuote even;
  panel.reset(SubscriptionDialogs::planChangePanel(t(), even, "Pro", close));
  EXPECT_EQ(confirmLabel(panel.get(), "subscription-dialog-confirm"), "Switch plan");
  EXPECT_EQ(SubscriptionDialogs::rowTexts(panel.get()),
            (QStringList{"Nothing is charged today.", "Your purchased credits are not affected."}));

  PlanChangeQuote refund;
  // A negative net is money going back: -250 reads as £2.50 credited, and the button doesn't ask
  // for a payment.
  refund.netMinor = -250;
  refund.allowanceBefore = 2000;
  refund.allowanceAfter = 12000;
  refund.limitChanges = {"a", "b"};
  panel.reset(SubscriptionDialogs::planChangePanel(t(), refund, "Pro", close));
  EXPECT_EQ(confirmLabel(panel.get(), "subscription-dialog-confirm"), "Switch plan");
  rows = SubscriptionDialogs::rowTexts(panel.get());
  EXPECT_EQ(rows.value(0), "£2.50 will be credited back to your wallet.");
  EXPECT_EQ(rows.value(2), "Monthly credits: 2,000 → 12,000");
  EXPECT_EQ(rows.value(4), "Limits that change: a · b");

  PlanChangeQuote charge;
  // A positive net moves onto the button itself: 1234 becomes "Pay £12.34 and switch".
  charge.netMinor = 1234;
  panel.reset(SubscriptionDialogs::planChangePanel(t(), charge, "Pro", close));
  EXPECT_EQ(confirmLabel(panel.get(), "subscription-dialog-confirm"), "Pay £12.34 and switch");
  panel->findChild<HalvixButton*>("subscription-dialog-confirm")->activate();
  EXPECT_EQ(answer, true);
}

TEST_F(SubscriptionLookTest, RenewalAndCancellationDialogs) {
  RenewalQuote renew;
  renew.amountMinor = 999;
  // One day checks the singular wording. The quote's new expiry is left unset, and the row for it
  // shows a dash in place of a date.
  renew.unusedDaysCarried = 1;
  std::unique_ptr<QWidget> panel(SubscriptionDialogs::renewalPanel(t(), renew, "Pro", [](bool) {}));
  EXPECT_EQ(confirmLabel(panel.get(), "subscription-dialog-confirm"), "Pay £9.99");
  EXPECT_TRUE(SubscriptionDialogs::rowTexts(panel.get()).contains("Your 1 unused day is carried over, not lost."));
  EXPECT_TRUE(SubscriptionDialogs::rowTexts(panel.get()).contains("Your plan will then run to —."));

  std::optional<CancelChoice> choice;
  CancellationQuote none;
  panel.reset(SubscriptionDialogs::cancellationPanel(t(), none, "Pro", [&](CancelChoice c) { choice = c; }));
  EXPECT_FALSE(panel->findChild<QWidget*>("subscription-cancel-immediate")) << "no paid days: no box";
  panel->findChild<HalvixButton*>("subscription-cancel-confirm")->activate();
  // Without the box there is no way to ask for an immediate end, so confirming means the end of
  // the period.
  EXPECT_EQ(choice, CancelChoice::atPeriodEnd);

  CancellationQuote paid;
  paid.paidDaysRemaining = 12;
  // Noon keeps the date well away from midnight, so a shift of a few hours can't change the day
  // that is printed.
  paid.accessEndsAt = QDateTime(QDate(2025, 3, 7), QTime(12, 0));
  panel.reset(SubscriptionDialogs::cancellationPanel(t(), paid, "Pro", [&](CancelChoice c) { choice = c; }));
  EXPECT_EQ(confirmLabel(panel.get(), "subscription-cancel-confirm"), "Cancel from March 7, 2025");
  EXPECT_EQ(SubscriptionDialogs::rowTexts(panel.get()).value(1), "You keep the 12 days you have already paid for.");
  auto* box = panel->findChild<HalvixCheckbox*>("subscription-cancel-immediate");
  ASSERT_TRUE(box);
  // The tap changes the open panel in place, so the rows and the button's label are read again
  // below. The same button then reports immediately instead of atPeriodEnd.
  box->tap();
  EXPECT_TRUE(box->value());
  EXPECT_EQ(SubscriptionDialogs::rowTexts(panel.get()).value(0), "Your access stops immediately.");
  EXPECT_EQ(SubscriptionDialogs::rowTexts(panel.get()).value(1),
            "You give up the 12 days you have already paid for. They are not refunded.");
  EXPECT_EQ(confirmLabel(panel.get(), "subscription-cancel-confirm"), "End access now");
  panel->findChild<HalvixButton*>("subscription-cancel-confirm")->activate();
  EXPECT_EQ(choice, CancelChoice::immediately);
}

TEST_F(SubscriptionLookTest, ADismissedDialogKeepsThePlan) {
  RecordingPresenter presenter;  // dismisses every dialog at once
  HalvixOverlayPresenter::setInstance(&presenter);
  QWidget context;
  // Dismissing counts as a refusal: false for a change or a renewal, and keep for a cancellation.
  // Closing a dialog therefore can't spend money or end a plan.
  EXPECT_EQ(runTask(confirmPlanChange(&context, PlanChangeQuote{}, "Pro")), false);
  EXPECT_EQ(runTask(confirmRenewal(&context, RenewalQuote{}, "Pro")), false);
  EXPECT_EQ(runTask(confirmCancellation(&context, CancellationQuote{}, "Pro")), CancelChoice::keep);
  // The presenter is a local object, so the shared pointer to it has to be cleared before this
  // scope ends.
  HalvixOverlayPresenter::setInstance(nullptr);
}

TEST_F(SubscriptionLookTest, CardsPriceAndLayOut) {
  // Both edges are checked from each side: 600 is the first width with two columns and 900 the
  // first with three.
  for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{599, 1}, {600, 2}, {899, 2}, {900, 3}})
    EXPECT_EQ(PlanTierCards::columnsFor(width), columns) << width;
  // Three cards of 292 take 876 of the 900, which leaves 24 for the two gaps, 12 each.
  EXPECT_EQ(PlanTierCards::cardWidth(900, 3), 292);
  // The VAT is the part already inside the price, one sixth of it: 999 / 6 is 166.5, which rounds
  // to 167. Likewise 3 / 6 is 0.5 and gives 1.
  EXPECT_EQ(PlanTierCards::vatMinor(999), 167);
  EXPECT_EQ(PlanTierCards::vatMinor(3), 1) << "halves away from zero";
  // Twelve months at 999 cost 11988. A year at 9990 saves 1998, or 16.7 percent, shown as 17. A
  // year at 11988 saves nothing.
  EXPECT_EQ(PlanTierCards::savingPercent(999, 9990), 17);
  EXPECT_EQ(PlanTierCards::savingPercent(999, 11988), 0);
  // The three paid tiers each save about 16.7 percent, and the free one must not pull the badge
  // down.
  EXPECT_EQ(PlanTierCards::badgePercent(tiers()), 17);

  const AiPlanTier usd = AiPlanTier::fromJson(plan("pro", "Pro", 599, 5990, "USD"));
  const PlanTierCards::ShownPrice price = PlanTierCards::shownPrice(usd, SubscriptionPeriod::monthly);
  EXPECT_EQ(PlanTierCards::money(t(), price.amountMinor, price.currency), "$5.99");
  EXPECT_FALSE(price.withVat);
  // A whole amount drops its decimals: 1000 is "£10", while 599 above keeps them as "$5.99".
  EXPECT_EQ(PlanTierCards::money(t(), 1000, "GBP"), "£10");
  // The month costs nothing and the year costs 4990, so whether a plan counts as free is decided
  // for the period being shown, not for the plan as a whole.
  const AiPlanTier yearlyOnly = AiPlanTier::fromJson(plan("normal", "Home", 0, 4990));
  EXPECT_TRUE(PlanTierCards::shownPrice(yearlyOnly, SubscriptionPeriod::monthly).free);
  EXPECT_EQ(PlanTierCards::shownPrice(yearlyOnly, SubscriptionPeriod::yearly).amountMinor, 4990)
      << "a paid year is not shown as free";

  // The subscription is empty, so "normal" from the credits marks the current plan. That is why
  // its card says "Renew" and the dearer ones say "Upgrade".
  auto state = stateWith(tiers(), {}, "normal");
  PlanTierGrid grid(*state, [](const AiPlanTier&) {});
  grid.show();
  grid.resize(900, grid.heightForWidth(900));
  EXPECT_EQ(grid.columns(), 3);
  EXPECT_EQ(grid.cards().value(0)->width(), 292);
  // One pixel under the two-column edge. Resizing the same grid shows that it lays itself out
  // again and doesn't keep its first column count.
  grid.resize(599, 400);
  EXPECT_EQ(grid.columns(), 1);
  const QStringList labels = [&] {
    QStringList out;
    for (QWidget* c : grid.cards()) out << c->findChild<HalvixButton*>("plan-cta")->label();
    return out;
  }();
  // Each plan by its one name, whatever the catalogue calls it ("Home").
  EXPECT_EQ(labels, (QStringList{"Get Free", "Renew Normal", "Upgrade to Pro", "Upgrade to Pro Max"}));

  SubscriptionState org;
  org.planKey = "pro";
  org.active = true;
  // This status marks a plan held through an organisation, which the person can't renew here. The
  // other cards keep their buttons, and Normal says "Switch" because it ranks below Pro.
  org.status = "org";
  state = stateWith(tiers(), org);
  PlanTierGrid orgGrid(*state, [](const AiPlanTier&) {});
  EXPECT_FALSE(orgGrid.cards()[2]->findChild<QWidget*>("plan-cta")) << "the org's plan has no button";
  EXPECT_FALSE(orgGrid.cards()[2]->findChild<QWidget*>("plan-renew-note"));
  EXPECT_EQ(orgGrid.cards()[1]->findChild<HalvixButton*>("plan-cta")->label(), "Switch to Normal");
}

TEST_F(SubscriptionLookTest, PageShowsWhatTheAnswersHold) {
  AiSubscriptionBody body(false);
  AiCredits freePlan;
  freePlan.planKey = "free";
  // No tiers are given, so the page must say that plans are unavailable. apply() sets the values
  // and render() then draws them, in that order.
  body.state()->apply({}, {}, {}, freePlan, SubscriptionState{});
  body.render();
  EXPECT_TRUE(body.findChild<QWidget*>("ai-subscription-plans-unavailable"));
  EXPECT_FALSE(body.findChild<QWidget*>("subscription-manage-card")) << "no paid plan: no card";
  EXPECT_FALSE(body.findChild<QWidget*>("pack-row"));

  // The pack carries no name, so its title falls back to the credit count, grouped as "1,500
  // credits".
  body.state()->apply(tiers(), {AiCreditPack::fromJson(QJsonObject{{"id", "p5"}, {"credits", 1500}, {"gbpMinor", 499}})},
                      {}, freePlan, SubscriptionState{});
  body.render();
  // Stops the test if there is no grid, since the next line dereferences it.
  ASSERT_TRUE(body.plansGrid());
  EXPECT_TRUE(body.plansGrid()->cards()[0]->findChild<QWidget*>("plan-current")) << "the credits' plan is current";
  EXPECT_EQ(body.findChild<QLabel*>("pack-name")->text(), "1,500 credits");
  EXPECT_EQ(body.findChild<QLabel*>("pack-detail")->text(), "1,500 credits · £4.99");
  EXPECT_TRUE(body.findChild<AiUsageWindowsView*>()) << "the plan's use, as the usage page draws it";
}

TEST_F(SubscriptionLookTest, ManageCardLines) {
  SubscriptionState s;
  // The key is matched without regard to case, so "FREE" is free as well. An empty key is treated
  // the same way, and neither gets a card.
  s.planKey = "FREE";
  EXPECT_TRUE(SubscriptionManageCard({s}).showsNothing());
  s.planKey.clear();
  EXPECT_TRUE(SubscriptionManageCard({s}).showsNothing());

  s.planKey = "pro";
  s.active = true;
  s.autoRenew = true;
  s.expiresAt = QDateTime(QDate(2030, 3, 7), QTime(12, 0));
  // The same options are changed step by step from here on, so each card below also carries the
  // settings made before it.
  SubscriptionManageCardOptions o{s};
  o.planName = "Pro";
  SubscriptionManageCard renews(o);
  EXPECT_EQ(renews.dateLine(), "Renews automatically on March 7, 2030");
  EXPECT_EQ(renews.findChild<HalvixSwitch*>("subscription-auto-renew")->value(), true);

  // autoRenew is still true at this point. A cancellation at the period's end has to win, or the
  // card would promise a renewal that isn't coming.
  o.subscription.cancelAtPeriodEnd = true;
  SubscriptionManageCard ending(o);
  EXPECT_EQ(ending.dateLine(), "Access ends on March 7, 2030");
  EXPECT_TRUE(ending.findChild<QWidget*>("subscription-resume"));

  o.subscription.cancelAtPeriodEnd = false;
  o.subscription.autoRenew = false;
  // With renewal off and no cancellation, the side of the clock's present the date falls on picks
  // the wording: three days ago is "Expired on", three days ahead says that auto-renew is off.
  o.subscription.expiresAt = inDays(-3);
  EXPECT_TRUE(SubscriptionManageCard(o).dateLine().startsWith("Expired on "));
  o.subscription.expiresAt = inDays(3);
  EXPECT_TRUE(SubscriptionManageCard(o).dateLine().endsWith("— auto-renew is off"));

  o.subscription.status = "org";
  o.subscription.allowanceCredits = 1000;
  // 1200 used of 1000 would fill 1.2 of the bar, so the fill is held at 1.0 and the spent notice
  // appears.
  o.subscription.allowanceUsed = 1200;
  SubscriptionManageCard org(o);
  EXPECT_FALSE(org.findChild<QWidget*>("subscription-auto-renew"));
  EXPECT_DOUBLE_EQ(org.findChild<QWidget*>("subscription-allowance-bar")->property("fill").toDouble(), 1.0);
  EXPECT_TRUE(org.findChild<QWidget*>("subscription-allowance-spent"));

  // canRenew is true, yet the renew button must be gone because buying isn't allowed. The
  // auto-renew switch is drawn again for a plan that isn't an organisation's, but it is disabled
  // while off.
  o.purchasesAllowed = false;
  o.subscription.status = "active";
  o.subscription.canRenew = true;
  SubscriptionManageCard noBuying(o);
  EXPECT_FALSE(noBuying.findChild<QWidget*>("subscription-renew"));
  EXPECT_FALSE(noBuying.findChild<QWidget*>("subscription-auto-renew")->isEnabled()) << "off cannot be turned on";
}

TEST_F(SubscriptionLookTest, UsageWindowsOrderAndRepaint) {
  const QDateTime now = clock.nowUtc();
  // The windows arrive as 30d, 5h, 7d and must be shown shortest first. The 5h one has used 100 of
  // its 100 credits, which brings up the limit title.
  AiUsageWindows w = AiUsageWindows::fromJson(
      QJsonObject{{"windows", QJsonArray{QJsonObject{{"window", "30d"}, {"credits", 10}},
                                         QJsonObject{{"window", "5h"}, {"credits", 100}, {"allowanceCredits", 100},
                                                     {"secondsRemaining", 3600}},
                                         QJsonObject{{"window", "7d"}, {"credits", 5}}}}},
      now);
  AiUsageWindowsView view(w);
  QStringList order;
  for (const AiUsageWindow& x : view.shownWindows()) order << x.window;
  EXPECT_EQ(order, (QStringList{"5h", "7d", "30d"}));
  auto* title = view.findChild<QLabel*>("ai-usage-limit-title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "5-hour session allowance used up");
  view.show();
  // Counted after show(), so a rise can be put down to the timed repaint and not to the first
  // drawing.
  const int before = view.rebuilds();
  clock.advance(AiUsageWindowsView::repaintEvery);
  settle();
  EXPECT_GT(view.rebuilds(), before);

  // A window length the view has no name for is still listed, labelled with its own key.
  AiUsageWindowsView odd(AiUsageWindows::fromJson(QJsonObject{{"windows", QJsonArray{QJsonObject{{"window", "2h"}}}}}, now));
  ASSERT_EQ(odd.shownWindows().size(), 1);
  EXPECT_EQ(AiUsageWindowsView::windowLabel(t(), "2h"), "2h");
  // A minute ahead falls on the same day, and five characters are just enough for a time such as
  // 09:41, with no date.
  EXPECT_EQ(AiUsageWindowsView::span(now.addSecs(60), now).size(), 5) << "later today: the time alone";
}

TEST_F(SubscriptionLookTest, Shots) {
  LookShots shots(clock);
  // A static object would live until the program exits, after this test's clock and world are
  // gone, so the last line of the test resets it.
  static std::unique_ptr<AiSubscriptionState> state;
  SubscriptionState pro;
  pro.planKey = "pro";
  pro.active = true;
  pro.autoRenew = true;
  pro.canRenew = pro.canCancel = true;
  pro.expiresAt = inDays(20);
  // The three allowance figures agree: 6200 used and 3800 left make 10000. The cards below start
  // from copies of this subscription.
  pro.allowanceCredits = 10000;
  pro.allowanceUsed = 6200;
  pro.allowanceRemaining = 3800;
  pro.purchasedCredits = 150;
  state = stateWith(tiers(), pro);
  // Each grid pictured whole: as tall as its width makes it in English, and
  // room for the Arabic lines' more.
  for (int width : {560, 760, 1000}) {
    // A throwaway grid is measured here. Multiplying before dividing keeps the integer loss under
    // one pixel: a height of 401 gives 2005 / 4, so 501.
    const int height = PlanTierGrid(*state, [](const AiPlanTier&) {}).heightForWidth(width) * 5 / 4;
    shots.take("subscription", QStringLiteral("plans_%1").arg(width), [&] {
      auto* grid = new PlanTierGrid(*state, [](const AiPlanTier&) {});
      // The height is worked out again on the grid being pictured, so it follows the text that
      // grid really holds and not the measured one's.
      grid->resize(width, grid->heightForWidth(width));
      return grid;
    }, QSize(width, height), {.parts = {"plan-card-free", "plan-card-normal", "plan-card-pro", "plan-current", "plan-card-promax"}});
  }
  SubscriptionState ending = pro;
  ending.cancelAtPeriodEnd = true;
  shots.take("subscription", "manage_ending", [&] {
    SubscriptionManageCardOptions o{ending};
    o.planName = "Pro";
    return new SubscriptionManageCard(o);
  }, QSize(640, 420), {.parts = {"subscription-plan-name", "subscription-status", "subscription-allowance-bar",
                                 "subscription-ending-banner", "subscription-resume", "subscription-cancel",
                                 "subscription-auto-renew"}});
  SubscriptionState scheduled = pro;
  scheduled.pendingPlanKey = "normal";
  // The change takes effect when the paid period ends, so the banner's date and the plan's expiry
  // are the same day.
  scheduled.pendingEffectiveAt = pro.expiresAt;
  shots.take("subscription", "manage_scheduled", [&] {
    SubscriptionManageCardOptions o{scheduled};
    o.planName = "Pro";
    return new SubscriptionManageCard(o);
  }, QSize(640, 460), {.parts = {"subscription-plan-name", "subscription-status", "subscription-scheduled-banner",
                                 "subscription-undo-change", "subscription-renew", "subscription-auto-renew"}});
  PlanChangeQuote change;
  change.netMinor = 800;
  change.allowanceBefore = 2000;
  change.allowanceAfter = 10000;
  shots.take("subscription", "dialog_change", [&] {
    return SubscriptionDialogs::planChangePanel(AppLocalizations::of(nullptr), change, "Pro", [](bool) {});
  }, QSize(460, 360), {.parts = {"halvix-overlay-title", "subscription-dialog-row", "halvix-dialog-cancel",
                                 "subscription-dialog-confirm"}});
  RenewalQuote renew;
  renew.amountMinor = 1299;
  renew.unusedDaysCarried = 20;
  // The 20 unused days and 30 new ones make 50, so the date shown fits the row about carried days.
  renew.expiresAfter = inDays(50);
  shots.take("subscription", "dialog_renew", [&] {
    return SubscriptionDialogs::renewalPanel(AppLocalizations::of(nullptr), renew, "Pro", [](bool) {});
  }, QSize(460, 360), {.parts = {"halvix-overlay-title", "subscription-dialog-row", "halvix-dialog-cancel",
                                 "subscription-dialog-confirm"}});
  CancellationQuote cancel;
  // Paid days have to be above zero for the immediate-end box to be drawn, and it is one of the
  // parts listed below. The end of access is the same 20 days away.
  cancel.paidDaysRemaining = 20;
  cancel.purchasedCredits = 150;
  cancel.accessEndsAt = inDays(20);
  cancel.limitChanges = {"Connectors", "Scheduled tasks"};
  shots.take("subscription", "dialog_cancel", [&] {
    return SubscriptionDialogs::cancellationPanel(AppLocalizations::of(nullptr), cancel, "Pro", [](CancelChoice) {});
  }, QSize(470, 520), {.parts = {"halvix-overlay-title", "subscription-cancel-rows", "subscription-cancel-immediate",
                                 "halvix-dialog-cancel", "subscription-cancel-confirm"}});
  // The 5h and 30d windows have an allowance and 7d has none, so both the metered and the uncapped
  // drawing appear. In the balance, 2000 less 1240 leaves 760, and the total of 910 is 150 more,
  // matching the purchased credits above.
  const AiUsageWindows windows = AiUsageWindows::fromJson(
      QJsonObject{{"windows", QJsonArray{QJsonObject{{"window", "5h"}, {"credits", 40}, {"requests", 12},
                                                     {"allowanceCredits", 300}, {"secondsRemaining", 7200}},
                                         QJsonObject{{"window", "7d"}, {"credits", 610}, {"requests", 140}},
                                         QJsonObject{{"window", "30d"}, {"credits", 1240}, {"requests", 388},
                                                     {"allowanceCredits", 2000}, {"secondsRemaining", 1036800}}}},
                  {"balance", QJsonObject{{"allowanceCredits", 2000}, {"allowanceUsed", 1240},
                                          {"allowanceRemaining", 760}, {"totalAvailable", 910}}}},
      clock.nowUtc());
  shots.take("subscription", "plan_usage", [&] { return new AiUsageWindowsView(windows); }, QSize(640, 1100),
             {.parts = {"ai-usage-session-meter", "ai-usage-plan-allowance", "ai-usage-balance-figure", "ai-usage-window-meter",
                        "ai-usage-window-uncapped"}});
  shots.take("subscription", "page", [&] {
    auto* body = new AiSubscriptionBody(false);
    QList<AiCreditPack> packs = {AiCreditPack::fromJson(QJsonObject{{"id", "p5"}, {"name", "Starter"}, {"credits", 500},
                                                                    {"gbpMinor", 499}}),
                                 AiCreditPack::fromJson(QJsonObject{{"id", "p20"}, {"credits", 2000}, {"gbpMinor", 1499},
                                                                    {"highlighted", true}})};
    // The credits are left empty, so the current plan on the page comes from the scheduled
    // subscription.
    body->state()->apply(tiers(), packs, windows, AiCredits{}, scheduled);
    body->render();
    return body;
  }, QSize(1000, 1500), {.parts = {"subscription-manage-card", "ai-subscription-headline", "ai-subscription-period",
                                   "plan-save-badge", "plan-card-pro"},
                         .ownTexts = {"Starter"}});
  state.reset();
}

}  // namespace
