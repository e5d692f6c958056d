/*
 * Holds what the billing page shows and runs its two operations. load() reads the active
 * subscriptions, then the AI models of each product, and emits changed() when it begins and when
 * it ends. cancel() gets a quote, asks the user, sends the cancellation and then loads again. The
 * object can be destroyed during any wait, so a QPointer to it is tested before members are used
 * again; the ports are optional callbacks, tested before each call.
 */
#include "features/wallet/presentation/controller/billing_state.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/cameras/ai_models_service.h"
#include "core/shared/services/api/api_exceptions.h"
#include "l10n/keys/billing.h"

#include <QPointer>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

BillingState::BillingState(BillingPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

// Matches part of the type in any letter case, so "Face_Detection" is kept; a model without a type
// is dropped.
QList<AiModelDto> BillingState::supportedOnly(const QList<AiModelDto>& models) {
  QList<AiModelDto> out;
  for (const AiModelDto& m : models) {
    const QString type = m.modelType.value_or(QString()).toLower();
    if (type.contains(u"video") || type.contains(u"face")) out.append(m);
  }
  return out;
}

QString BillingState::titleOf(const Subscription& s) { return s.productName.value_or(s.productId); }

QCoro::Task<> BillingState::load() {
  QPointer<BillingState> self(this);
  ++m_loads;
  m_loading = true;
  m_failed = false;
  m_offline = false;
  emit changed();
  // Empty means success, true means offline and false means another failure. The handlers only
  // record it, so state and message are set in one place, after the check that this object still
  // exists.
  std::optional<bool> failedOffline;
  try {
    const QList<Subscription> active = co_await BillingService::loadActive();
    if (!self) co_return;
    // Assigned only once the read has succeeded, so a failed reload leaves the earlier list in
    // place.
    m_subscriptions = active;
    co_await loadModels(active);
  } catch (const ApiException& e) {
    // Status 0: the request never got an answer.
    failedOffline = e.status() == 0;
  } catch (const std::exception&) {
    failedOffline = false;  // shown as the generic load error below
  }
  if (!self) co_return;
  if (failedOffline) {
    m_failed = true;
    m_offline = *failedOffline;
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    if (m_ports.showMessage) m_ports.showMessage(m_offline ? t.text(tx::billingNetworkNotConnected) : t.text(tx::billingLoadFailed));
  }
  m_loading = false;
  emit changed();
}

QCoro::Task<> BillingState::loadModels(QList<Subscription> subscriptions) {
  // Subscriptions may share a product: A, B, A gives two reads, and empty ids give none.
  QStringList ids;
  for (const Subscription& s : subscriptions)
    if (!s.productId.isEmpty() && !ids.contains(s.productId)) ids.append(s.productId);
  // Shared with the reads, so they write to a map that outlives this object if it is destroyed
  // meanwhile. m_models is replaced in one step at the end and never shows a half-filled result.
  auto found = std::make_shared<QHash<QString, QList<AiModelDto>>>();
  std::vector<QCoro::Task<>> reads;
  // The lambda captures nothing and takes its data as parameters, which are copied into the
  // coroutine frame. Captures would die with the temporary lambda at the end of the statement,
  // while the read is still suspended.
  for (const QString& id : ids)
    reads.push_back([](QString productId, std::shared_ptr<QHash<QString, QList<AiModelDto>>> into) -> QCoro::Task<> {
      try {
        const QList<AiModelDto> models = co_await AiModelsService::listByProductId(productId);
        into->insert(productId, supportedOnly(models));
      } catch (...) {
        // The REST client has reported it; this product shows no models, the others are unaffected.
        into->insert(productId, {});
      }
    }(id, found));
  QPointer<BillingState> self(this);
  co_await waitAll(std::move(reads));
  if (self) m_models = *found;
}

QCoro::Task<> BillingState::cancel(Subscription subscription) {
  if (!canCancel(subscription)) co_return;
  QPointer<BillingState> self(this);
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const std::optional<CancellationQuote> quote = co_await SubscriptionLifecycleApi::previewCancel(std::nullopt, false);
  if (!self) co_return;
  if (!quote) {
    if (m_ports.showMessage) m_ports.showMessage(t.text(tx::billingCancelFailed));
    co_return;
  }
  // Without a way to ask the user, nothing is cancelled.
  if (!m_ports.confirmCancellation) co_return;
  // A copy, so that the callback stays alive while its dialog is open.
  const auto prompt = m_ports.confirmCancellation;
  const CancellationQuote shown = *quote;
  const CancelChoice choice = co_await prompt(shown, titleOf(subscription));
  if (!self || choice == CancelChoice::keep) co_return;
  bool cancelled = false;
  try {
    const LifecycleResult result = co_await SubscriptionLifecycleApi::cancel(choice == CancelChoice::immediately);
    cancelled = result.ok;
  } catch (...) {
    // The lifecycle client has reported the failure; the message below says nothing changed.
    cancelled = false;
  }
  if (!self) co_return;
  // The texts are fetched again, as the language may have changed while the dialog was open.
  if (!cancelled && m_ports.showMessage) m_ports.showMessage(AppLocalizationScope::instance().current().text(tx::billingCancelFailed));
  // Runs after a failed cancellation too, so the page shows what the service now reports and not
  // an assumed result.
  co_await load();
}
