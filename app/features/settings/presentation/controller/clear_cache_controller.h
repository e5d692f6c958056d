#pragma once

// The clear-cache page's state: the last measured size of each kind, the
// kinds whose clear runs, and clearing everything after a confirmation.
// Every clear measures its kind again, whether it cleared or not, and says
// which kinds could not be cleared.

#include "features/settings/data/cache_maintenance_service.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct ClearCachePorts {
  CacheMaintenancePorts service;
  std::function<QCoro::Task<bool>(QString title, QString message, QString confirmLabel)> confirm;
  std::function<void(const QString& text)> showMessage;
};

class ClearCacheController final : public QObject {
  Q_OBJECT
public:
  explicit ClearCacheController(ClearCachePorts ports = {}, QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  bool isClearingAll() const { return m_clearingAll; }
  bool isBusy(CacheKind kind) const { return m_busy.contains(kind); }
  std::optional<qint64> sizeOf(CacheKind kind) const { return m_sizes.value(kind, std::nullopt); }
  // The known sizes added up; none when none is known.
  std::optional<qint64> total() const;
  // Raised whenever clear all finished, so what stands below the list is built anew.
  int listGeneration() const { return m_listGeneration; }

  QCoro::Task<> loadSizes();
  QCoro::Task<> clearOne(CacheKind kind);
  QCoro::Task<> clearAll();

  static QString failureText(CacheKind kind);

Q_SIGNALS:
  void changed();

private:
  ClearCachePorts m_ports;
  CacheMaintenanceService m_service;
  CacheMaintenanceService::Sizes m_sizes;
  bool m_loading = true;
  bool m_clearingAll = false;
  QSet<CacheKind> m_busy;
  int m_listGeneration = 0;
};
