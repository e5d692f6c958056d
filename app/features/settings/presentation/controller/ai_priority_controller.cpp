#include "features/settings/presentation/controller/ai_priority_controller.h"

#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_platform_api.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>

AiPriorityController::AiPriorityController(QObject* parent) : QObject(parent) {}

bool AiPriorityController::anyLive() const {
  return std::any_of(m_presence.begin(), m_presence.end(), [](const AiNodePresence& n) { return n.live(); });
}

QList<AiPriorityItem> AiPriorityController::buildItems(const AiSelectionAvailability& available,
                                                       const AiSelectionDetail& detail) {
  QList<AiSelectionEntry> candidates;
  for (const AiSelectionEntry& e : available.all())
    if (!e.models.isEmpty()) candidates.append(e);
  QHash<QString, AiSelectionEntry> byKey;
  for (const AiSelectionEntry& e : candidates) byKey.insert(e.key(), e);

  QList<AiPriorityItem> items;
  QSet<QString> used;
  for (const PriorityHop& hop : detail.hops) {
    const QString key = hop.key();
    if (!byKey.contains(key) || used.contains(key)) continue;
    used.insert(key);
    const AiSelectionEntry entry = byKey.value(key);
    const QString wanted = hop.modelId.value_or(QString());
    const bool offered = std::any_of(entry.models.begin(), entry.models.end(),
                                     [&wanted](const AiSelectionModelOption& m) { return m.id == wanted; });
    items.append({entry, offered ? wanted : entry.models.first().id});
  }
  for (const AiSelectionEntry& e : candidates) {
    if (used.contains(e.key())) continue;
    used.insert(e.key());
    items.append({byKey.value(e.key()), e.models.first().id});
  }
  return items;
}

QCoro::Task<> AiPriorityController::load() {
  const QPointer<AiPriorityController> self(this);
  m_loading = true;
  Q_EMIT changed();
  const AiSelectionAvailability available = co_await AiPlatformApi::getAvailable();
  if (!self) co_return;
  const AiSelectionDetail detail = co_await AiPlatformApi::getSelectionDetail();
  if (!self) co_return;
  const QList<AiNodePresence> presence = co_await AiPlatformApi::getNodePresence();
  if (!self) co_return;
  m_available = available;
  m_presence = presence;
  m_useDeviceControl = detail.useDeviceControl;
  m_items = buildItems(available, detail);
  m_dirty = false;
  m_loading = false;
  Q_EMIT changed();
}

void AiPriorityController::reorder(int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= m_items.size()) return;
  if (oldIndex < newIndex) --newIndex;
  newIndex = std::clamp(newIndex, 0, static_cast<int>(m_items.size()) - 1);
  m_items.move(oldIndex, newIndex);
  m_dirty = true;
  Q_EMIT changed();
}

void AiPriorityController::setModel(int index, const QString& modelId) {
  if (index < 0 || index >= m_items.size() || m_items[index].model == modelId) return;
  m_items[index].model = modelId;
  m_dirty = true;
  Q_EMIT changed();
}

QCoro::Task<bool> AiPriorityController::save() {
  const QPointer<AiPriorityController> self(this);
  m_saving = true;
  Q_EMIT changed();
  QList<PriorityHop> hops;
  for (const AiPriorityItem& item : m_items) hops.append(item.toHop());
  const bool control = m_useDeviceControl;
  bool ok = false;
  try {
    ok = co_await AiPlatformApi::saveSelectionOrder(hops, control);
  } catch (const std::exception&) {
    // The page says so and keeps the edits.
    AppErrors::reportCaught(QStringLiteral("ai_priority.save"));
    ok = false;
  }
  if (!self) co_return ok;
  m_saving = false;
  if (ok) m_dirty = false;
  Q_EMIT changed();
  co_return ok;
}
