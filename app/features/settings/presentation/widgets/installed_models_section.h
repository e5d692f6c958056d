#pragma once

// The downloaded on-device models at the foot of the clear-cache page, each
// with its size and a delete button. It reads the catalogue through a model
// scope of its own and probes the model folders when made and after each
// delete.

#include "features/settings/presentation/controller/installed_models_controller.h"

#include <QWidget>

class QVBoxLayout;
class QueuedRebuild;

class InstalledModelsSection final : public QWidget {
  Q_OBJECT
public:
  explicit InstalledModelsSection(InstalledModelsPorts ports = {}, QWidget* parent = nullptr);
  ~InstalledModelsSection() override;

  InstalledModelsController& controller() { return *m_controller; }

private:
  void rebuild();
  QWidget* hint(const QString& text);
  QWidget* tile(const InstalledModelRow& row);

  InstalledModelsController* m_controller = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_content = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
};
