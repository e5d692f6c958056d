/*
 * Registers canned billing endpoints on a fake backend, so a client can list plans and preview,
 * change, cancel or resume a subscription without a real billing service. The plan list is a fixed
 * reply, while the subscription routes are lambdas that build their answer on each request. They
 * share two objects: the plan passed in by the caller, which holds the current key and credit
 * figures, and a local state holding renewal, cancellation and pending-change flags. Preview
 * routes only read these, whereas the change, renew-policy, resume and cancel routes write them,
 * so a later subscription request shows the result.
 */
#include "demo_billing.h"

#include "demo_plan.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

// Wraps a payload in the success envelope used by the subscription routes. Called without an
// argument, it still sends "data" as an empty object rather than leaving the key out.
FakeReply billingDemoOk(const QJsonObject& data = {}) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Amounts are integers in minor currency units, so 499 with GBP means 4.99 pounds.
QJsonObject billingDemoPrice(const char* currency, int monthly, int yearly) {
  return {{"currencyISO", currency}, {"monthlyMinor", monthly}, {"yearlyMinor", yearly}};
}

QJsonObject billingDemoPlan(const char* key, const char* name, const char* audience, int credits, QJsonArray prices) {
  return {{"key", key},
          {"name", name},
          {"audience", audience},
          {"limits", QJsonObject{{"aiMonthlyCredits", credits}}},
          {"prices", prices}};
}

// Subscription state that the shared plan object does not hold. It starts with a change to
// "normal" already pending, so the scheduled-change fields appear in the first subscription reply.
struct BillingDemoState {
  bool autoRenew = true;
  bool cancelAtPeriodEnd = false;
  QString pendingPlanKey = QStringLiteral("normal");
  // Set once when the state is created and not moved by any route. The previews return a literal
  // 20 for days remaining and days carried, so changing this offset means changing those too.
  QDateTime expiresAt = QDateTime::currentDateTimeUtc().addDays(20);
};

// Orders plans by list position so that two keys can be compared as upgrade or downgrade. A key
// that is not listed, including the team keys, gives -1 and so ranks below "free".
int billingDemoRank(const QString& key) {
  static const QStringList order = {"free", "normal", "pro", "promax"};
  return int(order.indexOf(key));
}

int billingDemoAllowance(const QString& key) { return DemoPlan::allowanceOf(key); }

}  // namespace

void addDemoBilling(FakeBackend& backend, DemoPlanRef plan) {
  const QJsonArray plans{
      billingDemoPlan("free", "Free", "personal", 200, QJsonArray{billingDemoPrice("GBP", 0, 0)}),
      billingDemoPlan("normal", "Home", "personal", 2000,
                      QJsonArray{billingDemoPrice("GBP", 499, 4990), billingDemoPrice("USD", 599, 5990)}),
      billingDemoPlan("pro", "Pro", "personal", 10000, QJsonArray{billingDemoPrice("GBP", 1299, 12990)}),
      billingDemoPlan("promax", "Pro Max", "personal", -1, QJsonArray{billingDemoPrice("GBP", 2999, 29990)}),
      billingDemoPlan("team_free", "Team Free", "company", 500, QJsonArray{billingDemoPrice("GBP", 0, 0)}),
      billingDemoPlan("team_standard", "Team", "company", 5000, QJsonArray{billingDemoPrice("GBP", 999, 9990)}),
      billingDemoPlan("team_pro", "Team Pro", "company", 25000, QJsonArray{billingDemoPrice("GBP", 2499, 24990)}),
      billingDemoPlan("team_promax", "Enterprise", "company", -1, QJsonArray{billingDemoPrice("USD", 7999, 79990)}),
  };
  // This reply is the bare array, without the success envelope the subscription routes use.
  backend.on("GET", "/Plans", FakeReply::json(plans));

  // The handlers run after this function has returned, so they hold the state through a shared
  // pointer. Each lambda copies the pointer, not the state, which lets a write in one route be
  // seen by the others.
  auto state = std::make_shared<BillingDemoState>();
  backend.on("GET", "/Billing/subscription", [state, plan](const RecordedRequest&) {
    QJsonObject data{{"planKey", plan->planKey},
                     {"status", "active"},
                     {"active", true},
                     {"expiresAt", state->expiresAt.toString(Qt::ISODate)},
                     {"currencyISO", "GBP"},
                     {"autoRenew", state->autoRenew && !state->cancelAtPeriodEnd},
                     {"renewPolicy", "any"},
                     {"renewThresholdPercent", 0},
                     {"allowanceCredits", plan->allowance()},
                     {"allowanceUsed", plan->monthlyUsed()},
                     {"allowanceRemaining", plan->monthlyRemaining()},
                     {"purchasedCredits", plan->purchased},
                     {"canRenew", true},
                     {"canCancel", !state->cancelAtPeriodEnd},
                     {"cancelAtPeriodEnd", state->cancelAtPeriodEnd},
                     {"periodMonths", 1}};
    // The pending fields are present only while a change is scheduled; an empty key means there is
    // none.
    if (!state->pendingPlanKey.isEmpty()) {
      data.insert("pendingPlanKey", state->pendingPlanKey);
      data.insert("pendingEffectiveAt", state->expiresAt.toString(Qt::ISODate));
    }
    return billingDemoOk(data);
  });
  backend.on("POST", "/Billing/subscription/change/preview", [state, plan](const RecordedRequest& r) {
    const QString to = r.json().value("planKey").toString();
    // Uses the same strict comparison as the change route, so the preview agrees with what the
    // change will do. From "pro" (2) to "normal" (1) is a downgrade at period end; an equal rank
    // counts as an immediate upgrade.
    const bool down = billingDemoRank(to) < billingDemoRank(plan->planKey);
    return billingDemoOk(QJsonObject{{"fromPlanKey", plan->planKey},
                                     {"toPlanKey", to},
                                     {"direction", down ? "downgrade" : "upgrade"},
                                     {"timing", down ? "period_end" : "immediate"},
                                     {"netMinor", down ? 0 : 1700},
                                     {"currencyISO", "GBP"},
                                     {"effectiveAt", state->expiresAt.toString(Qt::ISODate)},
                                     {"allowanceBefore", billingDemoAllowance(plan->planKey)},
                                     {"allowanceAfter", billingDemoAllowance(to)},
                                     {"limitChanges", down ? QJsonArray{"Fewer scheduled tasks", "Smaller credit pool"}
                                                           : QJsonArray{}}});
  });
  backend.on("POST", "/Billing/subscription/change", [state, plan](const RecordedRequest& r) {
    const QString to = r.json().value("planKey").toString();
    // A downgrade is only recorded as pending and the current plan key stays as it is. A second
    // downgrade request replaces the first.
    if (billingDemoRank(to) < billingDemoRank(plan->planKey)) {
      state->pendingPlanKey = to;
      return billingDemoOk(QJsonObject{{"message", "Your plan change is scheduled."}});
    }
    // An upgrade takes effect at once on the shared plan, and any scheduled downgrade is dropped
    // so that it cannot linger beside the new plan.
    plan->planKey = to;
    state->pendingPlanKey.clear();
    return billingDemoOk(QJsonObject{{"message", "Your plan has been changed."}});
  });
  backend.on("DELETE", "/Billing/subscription/change", [state, plan](const RecordedRequest&) {
    state->pendingPlanKey.clear();
    return billingDemoOk(QJsonObject{{"message", "The scheduled change was withdrawn."}});
  });
  backend.on("POST", "/Billing/subscription/renew/preview", [state, plan](const RecordedRequest&) {
    return billingDemoOk(QJsonObject{{"planKey", plan->planKey},
                                     {"periodMonths", 1},
                                     {"amountMinor", 1299},
                                     {"currencyISO", "GBP"},
                                     {"expiresBefore", state->expiresAt.toString(Qt::ISODate)},
                                     {"expiresAfter", state->expiresAt.addMonths(1).toString(Qt::ISODate)},
                                     {"unusedDaysCarried", 20}});
  });
  backend.on("POST", "/Billing/subscription/renew-policy", [state, plan](const RecordedRequest& r) {
    // toBool gives false for a missing or non-boolean value, so a request without this field turns
    // auto-renew off.
    state->autoRenew = r.json().value("autoRenew").toBool();
    return billingDemoOk(QJsonObject{{"message", state->autoRenew ? "Auto-renew is on." : "Auto-renew is off."}});
  });
  backend.on("POST", "/Billing/subscription/resume", [state, plan](const RecordedRequest&) {
    // Lifts only the cancellation flag. A pending change that the cancellation discarded is not
    // restored.
    state->cancelAtPeriodEnd = false;
    return billingDemoOk(QJsonObject{{"message", "Your plan will continue."}});
  });
  backend.on("POST", "/Billing/subscription/cancel/preview", [state, plan](const RecordedRequest&) {
    return billingDemoOk(QJsonObject{{"planKey", plan->planKey},
                                     {"timing", "period_end"},
                                     {"accessEndsAt", state->expiresAt.toString(Qt::ISODate)},
                                     {"paidDaysRemaining", 20},
                                     {"purchasedCredits", plan->purchased},
                                     {"discardsPendingChange", !state->pendingPlanKey.isEmpty()},
                                     {"pendingPlanKey", state->pendingPlanKey},
                                     {"limitChanges", QJsonArray{"Connectors", "Scheduled tasks"}}});
  });
  backend.on("POST", "/Billing/subscription/cancel", [state, plan](const RecordedRequest& r) {
    // Without an explicit true here, the request falls through to cancellation at period end,
    // which keeps the current plan key and only sets the flag.
    if (r.json().value("immediate").toBool()) {
      plan->planKey = QStringLiteral("free");
      state->pendingPlanKey.clear();
      return billingDemoOk(QJsonObject{{"message", "Your plan has ended."}});
    }
    state->cancelAtPeriodEnd = true;
    state->pendingPlanKey.clear();
    return billingDemoOk(QJsonObject{{"message", "Your plan will end at the end of this period."}});
  });
}
