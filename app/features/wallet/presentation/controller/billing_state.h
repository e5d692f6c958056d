#pragma once

// The billing page's state: the user's active subscriptions, the video and
// face models each product comes with, and cancelling the AI plan after
// the user has seen what cancelling means.

#include "core/services/cameras/ai_model_dto.h"
#include "features/billing/data/subscription_lifecycle.h"
#include "features/billing/services/billing_service.h"

#include <QHash>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

struct BillingPorts {
  // The cancellation's quote shown for confirmation: keep, or when to end.
  std::function<QCoro::Task<CancelChoice>(CancellationQuote quote, QString planName)> confirmCancellation;
  std::function<void(QString text)> showMessage;
};

class BillingState final : public QObject {
  Q_OBJECT
public:
  explicit BillingState(BillingPorts ports = {}, QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  bool failed() const { return m_failed; }
  // The failure was the network's (no answer at all).
  bool offline() const { return m_offline; }
  const QList<Subscription>& subscriptions() const { return m_subscriptions; }
  QList<AiModelDto> modelsOf(const QString& productId) const { return m_models.value(productId); }
  int loads() const { return m_loads; }

  // Only the AI plan's line can be cancelled: the lifecycle API cancels the
  // user's plan whichever line asked.
  static bool canCancel(const Subscription& subscription) { return subscription.isAiPlan(); }
  // The models a product page shows: those for video or faces.
  static QList<AiModelDto> supportedOnly(const QList<AiModelDto>& models);
  static QString titleOf(const Subscription& subscription);

  QCoro::Task<> load();
  QCoro::Task<> cancel(Subscription subscription);

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<> loadModels(QList<Subscription> subscriptions);

  BillingPorts m_ports;
  bool m_loading = true;
  bool m_failed = false;
  bool m_offline = false;
  QList<Subscription> m_subscriptions;
  QHash<QString, QList<AiModelDto>> m_models;
  int m_loads = 0;
};
