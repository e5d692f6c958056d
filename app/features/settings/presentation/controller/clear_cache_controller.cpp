/*
 * Measures and clears the caches through one service object and publishes each state change with
 * changed(). Both clears measure again after clearing, so the sizes shown come from a measurement
 * and not from an assumed zero. Coroutines that use members after a wait hold a QPointer to the
 * controller and stop once it is gone, because the page can close while the service works.
 */
#include "features/settings/presentation/controller/clear_cache_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/settings.h"

#include <QPointer>

ClearCacheController::ClearCacheController(ClearCachePorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_service(m_ports.service) {}

// An unknown size adds nothing, yet zero still counts as known: sizes of none, 0 and 500 give 500,
// none and 0 give 0, and none alone gives no total.
std::optional<qint64> ClearCacheController::total() const {
  std::optional<qint64> sum;
  for (const auto& size : m_sizes)
    if (size) sum = sum.value_or(0) + *size;
  return sum;
}

QString ClearCacheController::failureText(CacheKind kind) {
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  return t.text(tx::settingsClearCacheClearFailed, CacheMaintenanceService::categoryOf(kind, t).title);
}

QCoro::Task<> ClearCacheController::loadSizes() {
  const QPointer<ClearCacheController> self(this);
  m_loading = true;
  emit changed();
  CacheMaintenanceService::Sizes sizes = co_await m_service.sizes();
  if (!self) co_return;
  m_sizes = std::move(sizes);
  m_loading = false;
  emit changed();
}

QCoro::Task<> ClearCacheController::clearOne(CacheKind kind) {
  if (m_busy.contains(kind)) co_return;
  const QPointer<ClearCacheController> self(this);
  m_busy.insert(kind);
  emit changed();
  const bool cleared = co_await m_service.clear(kind);
  if (!self) co_return;
  // Measured while the kind is still marked busy, so the mark goes and the new size arrives in the
  // same changed().
  const std::optional<qint64> size = co_await m_service.sizeOf(kind);
  if (!self) co_return;
  m_busy.remove(kind);
  m_sizes.insert(kind, size);
  emit changed();
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const QString title = CacheMaintenanceService::categoryOf(kind, t).title;
  if (m_ports.showMessage) m_ports.showMessage(cleared ? t.text(tx::settingsClearCacheCategoryCleared, title) : failureText(kind));
}

QCoro::Task<> ClearCacheController::clearAll() {
  if (m_clearingAll) co_return;
  const QPointer<ClearCacheController> self(this);
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const QString title = t.text(tx::settingsClearCacheClearAllTitle);
  const QString message = t.text(tx::settingsClearCacheClearAllMessage);
  const QString label = t.text(tx::settingsClearCacheClearAllConfirm);
  if (!m_ports.confirm) co_return;
  const bool yes = co_await m_ports.confirm(title, message, label);
  if (!self || !yes) co_return;
  m_clearingAll = true;
  emit changed();
  const QList<CacheKind> failed = co_await m_service.clearMany();
  if (!self) co_return;
  // Runs even when some kinds failed, and before the generation rises, so a list rebuilt for it
  // already reads the new sizes.
  co_await loadSizes();
  if (!self) co_return;
  m_clearingAll = false;
  ++m_listGeneration;
  emit changed();
  if (!m_ports.showMessage) co_return;
  if (failed.isEmpty()) {
    m_ports.showMessage(AppLocalizationScope::instance().current().text(tx::settingsClearCacheCleared));
    co_return;
  }
  QStringList lines;
  for (CacheKind kind : failed) lines.append(failureText(kind));
  m_ports.showMessage(lines.join(QLatin1Char('\n')));
}
