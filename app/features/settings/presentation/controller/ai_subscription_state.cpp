#include "features/settings/presentation/controller/ai_subscription_state.h"

#include "core/config/app_config.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/auth/services/web_handoff.h"
#include "features/billing/services/subscription_checkout.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/subscription.h"

#include <algorithm>

namespace PlanCatalogue {

QString tierKey(const AiPlanTier& plan) { return PlanNames::tier(plan.key, plan.name); }

int tierRank(const AiPlanTier& plan) {
  static const QStringList order = {QStringLiteral("free"), QStringLiteral("normal"), QStringLiteral("pro"),
                                    QStringLiteral("promax")};
  const qsizetype i = order.indexOf(tierKey(plan));
  return i < 0 ? 99 : int(i);
}

QList<AiPlanTier> forAudience(const QList<AiPlanTier>& plans, const QString& audience) {
  QList<AiPlanTier> mine;
  for (const AiPlanTier& p : plans)
    if (p.audience == audience) mine.append(p);
  if (mine.isEmpty()) mine = plans;
  QList<AiPlanTier> tiers;
  for (const AiPlanTier& p : mine)
    if (!tierKey(p).isEmpty()) tiers.append(p);
  std::stable_sort(tiers.begin(), tiers.end(),
                   [](const AiPlanTier& a, const AiPlanTier& b) { return tierRank(a) < tierRank(b); });
  return tiers.isEmpty() ? mine : tiers;
}

}  // namespace PlanCatalogue

namespace {

QCoro::Task<QList<AiPlanTier>> subscriptionPlans(QString audience) {
  try {
    const QList<AiPlanTier> all = co_await AiPlatformApi::getPlans(audience);
    co_return PlanCatalogue::forAudience(all, audience);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_subscription.plans"));
  }
  co_return QList<AiPlanTier>();
}

QCoro::Task<std::optional<AiCredits>> subscriptionLegacyCredits() {
  try {
    const AiCredits credits = co_await AiProviderApi::getCredits();
    co_return credits;
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_subscription.credits"));
  }
  co_return std::nullopt;
}

QCoro::Task<QList<AiCreditPack>> subscriptionPacks() {
  try {
    const QList<AiCreditPack> packs = co_await AiProviderApi::getPacks();
    co_return packs;
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_subscription.packs"));
  }
  co_return QList<AiCreditPack>();
}

QCoro::Task<SubscriptionState> subscriptionStateOf(QString audience) {
  try {
    const std::optional<QString> scope = audience;
    const SubscriptionState state = co_await SubscriptionLifecycleApi::getState(scope);
    co_return state;
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_subscription.state"));
  }
  co_return SubscriptionState();
}

}  // namespace

AiSubscriptionState::AiSubscriptionState(QObject* parent) : QObject(parent) {}

AiSubscriptionState::~AiSubscriptionState() = default;

const AppLocalizations& AiSubscriptionState::texts() const { return AppLocalizations::of(nullptr); }

QString AiSubscriptionState::audienceText() const {
  return m_audience == SubscriptionAudience::company ? QStringLiteral("company") : QStringLiteral("personal");
}

SubscriptionQuoteLoaders AiSubscriptionState::quotes() const { return SubscriptionQuoteLoaders(audienceText()); }

void AiSubscriptionState::say(const QString& text) {
  if (m_attached && !text.isEmpty()) Q_EMIT message(text);
}

void AiSubscriptionState::setPeriod(SubscriptionPeriod period) {
  if (period == m_period) return;
  m_period = period;
  Q_EMIT changed();
}

QCoro::Task<> AiSubscriptionState::load() {
  QPointer<AiSubscriptionState> self(this);
  const QString audience = audienceText();
  // The five reads run together; each failure leaves its default.
  QCoro::Task<QList<AiPlanTier>> plansTask = subscriptionPlans(audience);
  QCoro::Task<AiUsageWindows> windowsTask = AiPlatformApi::getUsageWindows();
  QCoro::Task<std::optional<AiCredits>> creditsTask = subscriptionLegacyCredits();
  QCoro::Task<QList<AiCreditPack>> packsTask = subscriptionPacks();
  QCoro::Task<SubscriptionState> stateTask = subscriptionStateOf(audience);
  QList<AiPlanTier> plans = co_await std::move(plansTask);
  AiUsageWindows windows = co_await std::move(windowsTask);
  std::optional<AiCredits> legacy = co_await std::move(creditsTask);
  QList<AiCreditPack> packs = co_await std::move(packsTask);
  SubscriptionState subscription = co_await std::move(stateTask);
  if (!self || !m_attached) co_return;
  apply(std::move(plans), std::move(packs), std::move(windows), std::move(legacy), std::move(subscription));
  maybeConfirmCheckout();
}

void AiSubscriptionState::apply(QList<AiPlanTier> plans, QList<AiCreditPack> packs, AiUsageWindows windows,
                                std::optional<AiCredits> legacy, SubscriptionState subscription) {
  m_plans = std::move(plans);
  m_packs = std::move(packs);
  m_windows = std::move(windows);
  m_credits = legacy ? std::optional<AiPlatformCredits>(AiPlatformCredits::fromLegacy(*legacy)) : std::nullopt;
  m_subscription = std::move(subscription);
  const QString legacyKey = legacy ? legacy->planKey : QString();
  m_currentPlanKey = m_subscription.active && !m_subscription.planKey.isEmpty() ? m_subscription.planKey : legacyKey;
  m_loading = false;
  ++m_loads;
  Q_EMIT changed();
}

void AiSubscriptionState::onAppResumed() {
  SubscriptionCheckout& checkout = SubscriptionCheckout::instance();
  if (!checkout.pending()) return;
  checkout.onResume();
  fireAndForget(load(), QStringLiteral("ai_subscription.resume_load"));
}

// Catalogue.

QString AiSubscriptionState::planNameFor(const QString& key) const {
  for (const AiPlanTier& p : m_plans)
    if (p.key.compare(key, Qt::CaseInsensitive) == 0) return PlanNames::name(texts(), p.key, p.name);
  return PlanNames::name(texts(), key);
}

bool AiSubscriptionState::isLoadedPlanKey(const QString& key) const {
  return std::any_of(m_plans.begin(), m_plans.end(),
                     [&](const AiPlanTier& p) { return p.key.compare(key, Qt::CaseInsensitive) == 0; });
}

bool AiSubscriptionState::isCurrent(const AiPlanTier& plan) const {
  return !m_currentPlanKey.isEmpty() && plan.key.compare(m_currentPlanKey, Qt::CaseInsensitive) == 0;
}

bool AiSubscriptionState::isLowerThanCurrent(const AiPlanTier& plan) const {
  if (m_currentPlanKey.isEmpty()) return false;
  for (const AiPlanTier& p : m_plans)
    if (p.key.compare(m_currentPlanKey, Qt::CaseInsensitive) == 0)
      return PlanCatalogue::tierRank(plan) < PlanCatalogue::tierRank(p);
  return false;
}

std::optional<QString> AiSubscriptionState::previousTierName(const AiPlanTier& plan) const {
  qsizetype at = -1;
  for (qsizetype i = 0; i < m_plans.size(); ++i)
    if (m_plans[i].key == plan.key) {
      at = i;
      break;
    }
  if (at <= 0) return std::nullopt;
  const AiPlanTier& before = m_plans[at - 1];
  return before.name.isEmpty() ? before.key : before.name;
}

bool AiSubscriptionState::ctaVisibleFor(const AiPlanTier& plan) const {
  return !(m_subscription.isOrgManaged() && isCurrent(plan));
}

// Checkout.

QCoro::Task<> AiSubscriptionState::onBuy(AiPlanTier plan) {
  const QString period = m_period == SubscriptionPeriod::yearly ? QStringLiteral("year") : QStringLiteral("month");
  if (m_subscription.active && !m_subscription.planKey.isEmpty()) {
    if (m_subscription.isOrgManaged()) {
      co_await openCheckoutFlow(plan, period);
    } else if (plan.key.compare(m_subscription.planKey, Qt::CaseInsensitive) == 0) {
      co_await onRenew();
    } else {
      co_await onChangeTier(plan);
    }
    co_return;
  }
  co_await openCheckoutFlow(plan, period);
}

QCoro::Task<> AiSubscriptionState::openCheckoutFlow(AiPlanTier plan, QString period) {
  QPointer<AiSubscriptionState> self(this);
  const QString name = PlanNames::name(texts(), plan.key, plan.name);
  m_busyTierKey = plan.key;
  Q_EMIT changed();
  // A renewal of the plan held now is paid once the expiry moves past today's.
  const bool renewal = plan.key.compare(m_subscription.planKey, Qt::CaseInsensitive) == 0;
  const std::optional<QDateTime> expiresBefore =
      renewal ? std::optional<QDateTime>(m_subscription.expiresAt.value_or(QDateTime::fromMSecsSinceEpoch(0)))
              : std::nullopt;
  SubscriptionCheckout::instance().begin(plan.key, name, expiresBefore);
  m_confirmAttempts = 0;
  const bool opened = co_await openCheckout(plan, period);
  if (!self || !m_attached) co_return;
  m_busyTierKey.reset();
  if (!opened) {
    SubscriptionCheckout::instance().complete();
    say(texts().text(tx::settingsAiSubscriptionOpenPaymentError));
  }
  Q_EMIT changed();
}

QCoro::Task<bool> AiSubscriptionState::openCheckout(AiPlanTier plan, QString period) {
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    WebQuery query;
    if (!userId.isEmpty()) query.append({QStringLiteral("userId"), userId});
    query.append({QStringLiteral("planKey"), plan.key});
    query.append({QStringLiteral("period"), period});
    query.append({QStringLiteral("currency"), QStringLiteral("GBP")});
    query.append({QStringLiteral("returnUrl"), subscriptionReturnUrl().value_or(QString())});
    const std::optional<WebQuery> extra = query;
    const QString path = QStringLiteral("/checkout");
    const bool opened = co_await WebHandoff::openWebAuthed(path, extra);
    co_return opened;
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_subscription.open_checkout"));
  }
  co_return false;
}

void AiSubscriptionState::maybeConfirmCheckout() {
  SubscriptionCheckout& checkout = SubscriptionCheckout::instance();
  if (!checkout.shouldReconcile()) return;
  const AppLocalizations& t = texts();
  if (checkout.cancelled()) {
    m_confirmAttempts = 0;
    checkout.complete();
    say(t.text(tx::settingsAiSubscriptionCheckoutCancelled));
    return;
  }
  const std::optional<CheckoutOutcome> link = checkout.linkOutcome();
  const QString key = checkout.planKey();
  if (!key.isEmpty()) {
    // A key that came only with the link is named once it is one of the plans.
    const bool named = !checkout.planName().isEmpty() || isLoadedPlanKey(key);
    const QString name = !checkout.planName().isEmpty() ? checkout.planName() : planNameFor(key);
    bool active = !m_currentPlanKey.isEmpty() && m_currentPlanKey.compare(key, Qt::CaseInsensitive) == 0;
    if (active && checkout.expiresAtStart()) {
      const std::optional<QDateTime>& now = m_subscription.expiresAt;
      active = now && *now > *checkout.expiresAtStart();
    }
    if (active) {
      m_confirmAttempts = 0;
      checkout.complete();
      say(named ? t.text(tx::settingsAiSubscriptionPlanNowActive, name) : t.text(tx::settingsAiSubscriptionNewPlanNowActive));
      return;
    }
    if (m_confirmAttempts < reconcileReloads) {
      ++m_confirmAttempts;
      fireAndForget(reloadLater(), QStringLiteral("ai_subscription.reconcile"));
      return;
    }
    m_confirmAttempts = 0;
    checkout.complete();
    if (link == CheckoutOutcome::success)
      say(named ? t.text(tx::settingsAiSubscriptionPaymentPending, name) : t.text(tx::settingsAiSubscriptionNewPlanPaymentPending));
    else if (!link)
      say(t.text(tx::settingsAiSubscriptionPaymentNotSeen));
    return;
  }
  m_confirmAttempts = 0;
  checkout.complete();
  if (m_currentPlanKey.isEmpty() || m_currentPlanKey.compare(u"free", Qt::CaseInsensitive) == 0) return;
  // Without a tracked plan nothing shows what changed; only a paid return speaks.
  if (link == CheckoutOutcome::success) say(t.text(tx::settingsAiSubscriptionPlanNowActive, planNameFor(m_currentPlanKey)));
}

QCoro::Task<> AiSubscriptionState::reloadLater() {
  QPointer<AiSubscriptionState> self(this);
  co_await delay(reconcileEvery);
  if (!self || !m_attached || !SubscriptionCheckout::instance().shouldReconcile()) co_return;
  co_await load();
}

// Lifecycle actions.

QCoro::Task<> AiSubscriptionState::withLifecycleBusy(std::function<QCoro::Task<>()> action) {
  if (m_lifecycleBusy) co_return;
  QPointer<AiSubscriptionState> self(this);
  m_lifecycleBusy = true;
  Q_EMIT changed();
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    m_lifecycleBusy = false;
    if (m_attached) Q_EMIT changed();
  }
  if (failure) std::rethrow_exception(failure);
}

void AiSubscriptionState::report(const LifecycleResult& result) {
  if (!m_attached) return;
  if (result.ok) {
    say(result.message);
    fireAndForget(load(), QStringLiteral("ai_subscription.after_action"));
    return;
  }
  say(result.message.isEmpty() ? texts().text(tx::subscriptionActionFailed) : result.message);
}

QCoro::Task<> AiSubscriptionState::onChangeTier(AiPlanTier plan) {
  QPointer<AiSubscriptionState> self(this);
  const std::function<QCoro::Task<>()> action = [self, plan]() -> QCoro::Task<> {
    if (!self) co_return;
    const qint64 months = self->m_period == SubscriptionPeriod::yearly ? 12 : 1;
    const SubscriptionQuoteLoaders loaders = self->quotes();
    const QString key = plan.key;
    const std::optional<PlanChangeQuote> quote = co_await loaders.change(months, key);
    if (!self || !self->m_attached) co_return;
    if (!quote) {
      self->say(self->texts().text(tx::subscriptionQuoteUnavailable));
      co_return;
    }
    const QString name = self->planNameFor(key);
    const PlanChangeQuote shown = *quote;
    if (!self->m_prompts.confirmChange) co_return;
    const auto prompt = self->m_prompts.confirmChange;
    const bool yes = co_await prompt(shown, name);
    if (!self || !self->m_attached || !yes) co_return;
    const LifecycleResult result = co_await loaders.doChange(months, key);
    if (self) self->report(result);
  };
  co_await withLifecycleBusy(action);
}

QCoro::Task<> AiSubscriptionState::onRenew() {
  QPointer<AiSubscriptionState> self(this);
  const std::function<QCoro::Task<>()> action = [self]() -> QCoro::Task<> {
    if (!self) co_return;
    const SubscriptionQuoteLoaders loaders = self->quotes();
    const std::optional<RenewalQuote> quote = co_await loaders.renew();
    if (!self || !self->m_attached) co_return;
    if (!quote) {
      self->say(self->texts().text(tx::subscriptionQuoteUnavailable));
      co_return;
    }
    const QString name = self->planNameFor(quote->planKey);
    const RenewalQuote shown = *quote;
    if (!self->m_prompts.confirmRenewal) co_return;
    const auto prompt = self->m_prompts.confirmRenewal;
    const bool yes = co_await prompt(shown, name);
    if (!self || !self->m_attached || !yes) co_return;
    for (const AiPlanTier& p : self->m_plans)
      if (p.key == shown.planKey) {
        const AiPlanTier plan = p;
        const QString period = shown.periodMonths < 12 ? QStringLiteral("month") : QStringLiteral("year");
        co_await self->openCheckoutFlow(plan, period);
        co_return;
      }
  };
  co_await withLifecycleBusy(action);
}

QCoro::Task<> AiSubscriptionState::onCancel() {
  QPointer<AiSubscriptionState> self(this);
  const std::function<QCoro::Task<>()> action = [self]() -> QCoro::Task<> {
    if (!self) co_return;
    const SubscriptionQuoteLoaders loaders = self->quotes();
    const std::optional<CancellationQuote> quote = co_await loaders.cancel();
    if (!self || !self->m_attached) co_return;
    if (!quote) {
      self->say(self->texts().text(tx::subscriptionQuoteUnavailable));
      co_return;
    }
    const QString name = self->planNameFor(quote->planKey);
    const CancellationQuote shown = *quote;
    if (!self->m_prompts.confirmCancellation) co_return;
    const auto prompt = self->m_prompts.confirmCancellation;
    const CancelChoice choice = co_await prompt(shown, name);
    if (!self || !self->m_attached || choice == CancelChoice::keep) co_return;
    const LifecycleResult result = co_await loaders.doCancel(choice == CancelChoice::immediately);
    if (self) self->report(result);
  };
  co_await withLifecycleBusy(action);
}

QCoro::Task<> AiSubscriptionState::onResume() {
  QPointer<AiSubscriptionState> self(this);
  const std::function<QCoro::Task<>()> action = [self]() -> QCoro::Task<> {
    if (!self) co_return;
    const SubscriptionQuoteLoaders loaders = self->quotes();
    const LifecycleResult result = co_await loaders.doResume();
    if (self) self->report(result);
  };
  co_await withLifecycleBusy(action);
}

QCoro::Task<> AiSubscriptionState::onUndoScheduledChange() {
  QPointer<AiSubscriptionState> self(this);
  const std::function<QCoro::Task<>()> action = [self]() -> QCoro::Task<> {
    if (!self) co_return;
    const SubscriptionQuoteLoaders loaders = self->quotes();
    const LifecycleResult result = co_await loaders.doCancelScheduledChange();
    if (self) self->report(result);
  };
  co_await withLifecycleBusy(action);
}

QCoro::Task<> AiSubscriptionState::onToggleAutoRenew(bool autoRenew) {
  QPointer<AiSubscriptionState> self(this);
  const std::function<QCoro::Task<>()> action = [self, autoRenew]() -> QCoro::Task<> {
    if (!self) co_return;
    const SubscriptionQuoteLoaders loaders = self->quotes();
    const QString policy = self->m_subscription.renewPolicy;
    const qint64 threshold = self->m_subscription.renewThresholdPercent;
    const LifecycleResult result = co_await loaders.doSetRenewPolicy(autoRenew, policy, threshold);
    if (self) self->report(result);
  };
  co_await withLifecycleBusy(action);
}

// Credit packs.

QCoro::Task<> AiSubscriptionState::buyPack(AiCreditPack pack) {
  if (m_busyPacks.contains(pack.id)) co_return;
  QPointer<AiSubscriptionState> self(this);
  const QString packId = pack.id;
  m_busyPacks.insert(packId);
  Q_EMIT changed();
  // One key per pack until the purchase is paid or refused: a retry after
  // an unknown outcome can never pay twice.
  std::shared_ptr<AiPackPurchase>& slot = m_packPurchases[packId];
  if (!slot) slot = std::make_shared<AiPackPurchase>(packId, QStringLiteral("GBP"));
  const std::shared_ptr<AiPackPurchase> purchase = slot;
  std::optional<AiPackPurchaseResult> result;
  try {
    result = co_await purchase->send();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_subscription.buy_pack"));
  }
  if (!self) co_return;
  m_busyPacks.remove(packId);
  if (!m_attached) co_return;
  const AppLocalizations& t = texts();
  if (result && result->paid) {
    m_packPurchases.erase(packId);
    say(t.text(tx::settingsAiSubscriptionCreditsAdded, pack.credits));
    fireAndForget(load(), QStringLiteral("ai_subscription.after_pack"));
  } else if (result && purchase->isSettled()) {
    m_packPurchases.erase(packId);
    if (result->insufficientFunds())
      say(t.text(tx::settingsAiSubscriptionInsufficientFunds));
    else
      say(result->message && !result->message->isEmpty() ? result->message->left(200) : t.text(tx::settingsAiSubscriptionBuyPackError));
  } else {
    say(t.text(tx::settingsAiSubscriptionPackOutcomeUnknown));
    fireAndForget(load(), QStringLiteral("ai_subscription.pack_unknown"));
  }
  Q_EMIT changed();
}
