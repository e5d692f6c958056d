#include "features/cameras/presentation/controller/ai_runners_state.h"

#include "core/runtime/async.h"
#include "core/services/cameras/ai_models_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/billing/services/billing_service.h"

#include <QHash>
#include <QPointer>

#include <optional>
#include <vector>

namespace {

bool aiRunnersMentionsCameraWork(const QString& text) {
  const QString lower = text.toLower();
  return lower.contains(u"video") || lower.contains(u"face");
}

// One product's supported models; none when its request failed or its
// answer was not a list.
QCoro::Task<std::optional<QList<AiModelDto>>> aiRunnersSupportedOf(QString productId) {
  try {
    const QList<AiModelDto> all = co_await AiModelsService::listByProductId(productId);
    QList<AiModelDto> kept;
    for (const AiModelDto& m : all)
      if (AiRunnersState::filterSupported(m)) kept.append(m);
    co_return kept;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace

AiRunnersState::AiRunnersState(const QSet<QString>& unavailableCameraIds, QObject* parent)
    : QObject(parent), m_unavailable(&unavailableCameraIds) {}

void AiRunnersState::start() { fireAndForget(loadModels(), QStringLiteral("cameras.aiRunners")); }

QCoro::Task<QStringList> AiRunnersState::gatherProductIds() {
  QStringList ids;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (session.userId.value_or(QString()).isEmpty()) co_return ids;
    const QList<Subscription> active = co_await BillingService::listActive();
    for (const Subscription& s : active)
      if (!s.productId.isEmpty() && !ids.contains(s.productId)) ids.append(s.productId);
  } catch (...) {
    // Products that cannot be read list no models; the tab then shows its empty text.
    ids.clear();
  }
  co_return ids;
}

bool AiRunnersState::filterSupported(const AiModelDto& model) {
  if (aiRunnersMentionsCameraWork(model.modelType.value_or(QString()) + u' ' + model.modelName)) return true;
  for (const ModelRunnerOperatingSystemDto& os : model.detectorRunners)
    for (const ModelRunnerItemDto& r : os.runners)
      if (aiRunnersMentionsCameraWork(r.runnerName)) return true;
  return false;
}

QList<AiModelDto> AiRunnersState::mergeById(const QList<QList<AiModelDto>>& lists) {
  QList<AiModelDto> out;
  QHash<QString, qsizetype> place;
  for (const QList<AiModelDto>& list : lists) {
    for (const AiModelDto& m : list) {
      if (m.id.isEmpty()) continue;
      const auto at = place.constFind(m.id);
      if (at != place.constEnd()) {
        out[*at] = m;
      } else {
        place.insert(m.id, out.size());
        out.append(m);
      }
    }
  }
  return out;
}

QCoro::Task<> AiRunnersState::loadModels() {
  QPointer<AiRunnersState> self(this);
  m_loading = true;
  emit changed();
  const QStringList productIds = co_await gatherProductIds();
  if (!self) co_return;
  if (productIds.isEmpty()) {
    m_models.clear();
    m_loading = false;
    emit changed();
    co_return;
  }
  // Every product is asked at once; the answers are taken in product order.
  std::vector<QCoro::Task<std::optional<QList<AiModelDto>>>> asks;
  asks.reserve(productIds.size());
  for (const QString& id : productIds) asks.push_back(aiRunnersSupportedOf(id));
  QList<QList<AiModelDto>> lists;
  bool failed = false;
  for (auto& ask : asks) {
    std::optional<QList<AiModelDto>> got = co_await ask;
    if (!got) failed = true;
    else lists.append(std::move(*got));
  }
  if (!self) co_return;
  if (!failed) m_models = mergeById(lists);
  m_loading = false;
  emit changed();
}
