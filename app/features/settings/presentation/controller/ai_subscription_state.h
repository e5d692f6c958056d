#pragma once

// The state and logic of the subscription page, apart from its widgets:
// the five reads (plans, usage windows, legacy credits, packs and the
// subscription) applied in one update; the web checkout of a plan and the
// reconciliation with the backend when the user comes back; the lifecycle
// actions (quote, confirmation, action, report, reload), one at a time; and
// the credit packs bought from the wallet, each with its own busy mark and
// one idempotency key per purchase until it is paid or refused.

#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_platform_models.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "features/billing/data/subscription_lifecycle.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AppLocalizations;

enum class SubscriptionPeriod { monthly, yearly };
enum class SubscriptionAudience { personal, company };

// The plan catalogue's rules.
namespace PlanCatalogue {
// "promax", "pro", "normal", "free" or "" from the key and name.
QString tierKey(const AiPlanTier& plan);
int tierRank(const AiPlanTier& plan);  // 0..3, 99 for no tier
// The plans of `audience` (all when none has it), tiers only and sorted,
// unless no plan has a tier.
QList<AiPlanTier> forAudience(const QList<AiPlanTier>& plans, const QString& audience);
}  // namespace PlanCatalogue

class AiSubscriptionState final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis reconcileEvery{2000};
  static constexpr int reconcileReloads = 4;

  // What the page asks of the user, set by the widget (tests set their own).
  struct Prompts {
    std::function<QCoro::Task<bool>(PlanChangeQuote, QString)> confirmChange;
    std::function<QCoro::Task<bool>(RenewalQuote, QString)> confirmRenewal;
    std::function<QCoro::Task<CancelChoice>(CancellationQuote, QString)> confirmCancellation;
  };

  explicit AiSubscriptionState(QObject* parent = nullptr);
  ~AiSubscriptionState() override;

  void setPrompts(Prompts prompts) { m_prompts = std::move(prompts); }
  // The page is gone: nothing more is shown or applied.
  void detach() { m_attached = false; }

  QCoro::Task<> load();
  // Back in front: a pending checkout counts as returned, then a reload.
  void onAppResumed();

  void setPeriod(SubscriptionPeriod period);
  QCoro::Task<> onBuy(AiPlanTier plan);
  QCoro::Task<> buyPack(AiCreditPack pack);
  QCoro::Task<> onChangeTier(AiPlanTier plan);
  QCoro::Task<> onRenew();
  QCoro::Task<> onCancel();
  QCoro::Task<> onResume();
  QCoro::Task<> onUndoScheduledChange();
  QCoro::Task<> onToggleAutoRenew(bool autoRenew);

  // Catalogue questions of the loaded plans.
  QString planNameFor(const QString& key) const;
  bool isCurrent(const AiPlanTier& plan) const;
  bool isLowerThanCurrent(const AiPlanTier& plan) const;
  std::optional<QString> previousTierName(const AiPlanTier& plan) const;
  bool ctaVisibleFor(const AiPlanTier& plan) const;
  bool isLoadedPlanKey(const QString& key) const;

  bool loading() const { return m_loading; }
  SubscriptionPeriod period() const { return m_period; }
  SubscriptionAudience audience() const { return m_audience; }
  QString audienceText() const;
  const std::optional<QString>& busyTierKey() const { return m_busyTierKey; }
  bool packBusy(const QString& packId) const { return m_busyPacks.contains(packId); }
  int confirmAttempts() const { return m_confirmAttempts; }
  const QList<AiPlanTier>& plans() const { return m_plans; }
  const QList<AiCreditPack>& packs() const { return m_packs; }
  const QString& currentPlanKey() const { return m_currentPlanKey; }
  const AiUsageWindows& windows() const { return m_windows; }
  const std::optional<AiPlatformCredits>& credits() const { return m_credits; }
  const SubscriptionState& subscription() const { return m_subscription; }
  bool lifecycleBusy() const { return m_lifecycleBusy; }
  int loads() const { return m_loads; }

  // Test seam: applies the answers of one load as `load` does.
  void apply(QList<AiPlanTier> plans, QList<AiCreditPack> packs, AiUsageWindows windows,
             std::optional<AiCredits> legacy, SubscriptionState subscription);

Q_SIGNALS:
  void changed();
  // A text for the snack bar.
  void message(const QString& text);
  // The change-plan button of the subscription card.
  void scrollToPlansRequested();

private:
  QCoro::Task<> openCheckoutFlow(AiPlanTier plan, QString period);
  QCoro::Task<bool> openCheckout(AiPlanTier plan, QString period);
  void maybeConfirmCheckout();
  QCoro::Task<> reloadLater();
  QCoro::Task<> withLifecycleBusy(std::function<QCoro::Task<>()> action);
  void report(const LifecycleResult& result);
  void say(const QString& text);
  SubscriptionQuoteLoaders quotes() const;
  const AppLocalizations& texts() const;

  Prompts m_prompts;
  bool m_attached = true;
  bool m_loading = true;
  SubscriptionPeriod m_period = SubscriptionPeriod::monthly;
  SubscriptionAudience m_audience = SubscriptionAudience::personal;
  std::optional<QString> m_busyTierKey;
  QSet<QString> m_busyPacks;
  std::map<QString, std::shared_ptr<AiPackPurchase>> m_packPurchases;
  int m_confirmAttempts = 0;
  QList<AiPlanTier> m_plans;
  QList<AiCreditPack> m_packs;
  QString m_currentPlanKey;
  AiUsageWindows m_windows;
  std::optional<AiPlatformCredits> m_credits;
  SubscriptionState m_subscription;
  bool m_lifecycleBusy = false;
  int m_loads = 0;
};
