#pragma once

// What the energy page shows: loading from the start and during every load,
// then the last analytics that loaded. A failed load keeps the previous ones
// and says it failed.

#include "features/energy/data/energy_repository.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>

class EnergyController final : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::seconds defaultWindow{86'400};

  explicit EnergyController(EnergyRepository repository = {}, QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  const EnergyAnalyticsPtr& analytics() const { return m_analytics; }
  bool hasData() const { return m_analytics && m_analytics->isNotEmpty(); }
  bool lastLoadFailed() const { return m_lastLoadFailed; }

  // Loads run side by side when asked to; the last to finish wins.
  QCoro::Task<> load(std::chrono::seconds window = defaultWindow);

Q_SIGNALS:
  void changed();
  void loadFailed();

private:
  EnergyRepository m_repository;
  bool m_loading = true;
  bool m_lastLoadFailed = false;
  EnergyAnalyticsPtr m_analytics;
};
