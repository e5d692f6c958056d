#pragma once

// How much space each kind of cached data takes, clearing one kind or all
// of it, and the downloaded on-device models below. The settings page
// pushes it.

#include "features/settings/presentation/controller/clear_cache_controller.h"
#include "features/settings/presentation/controller/installed_models_controller.h"
#include "features/settings/presentation/widgets/installed_models_section.h"

#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QueuedRebuild;

class ClearCacheScreen final : public QWidget {
  Q_OBJECT
public:
  explicit ClearCacheScreen(ClearCachePorts ports = {}, InstalledModelsPorts modelPorts = {},
                            QWidget* parent = nullptr);
  ~ClearCacheScreen() override;
  static void registerRoute();

  ClearCacheController& controller() { return *m_controller; }
  InstalledModelsSection* modelsSection() const { return m_models; }

protected:
  bool event(QEvent* event) override;

private:
  // Makes the page's frame and content the first time it stands where it is
  // shown (given a parent or polished, whichever comes first).
  void ensureBuilt();
  void rebuild();
  QWidget* categoryTile(const CacheCategory& category, QWidget* parent);

  ClearCacheController* m_controller = nullptr;
  InstalledModelsPorts m_modelPorts;
  DashboardScaffold* m_scaffold = nullptr;
  QStackedWidget* m_body = nullptr;
  QScrollArea* m_list = nullptr;
  QWidget* m_top = nullptr;
  QVBoxLayout* m_column = nullptr;
  QPointer<InstalledModelsSection> m_models;
  int m_modelsGeneration = -1;
  QueuedRebuild* m_rebuild = nullptr;
  bool m_built = false;
};
