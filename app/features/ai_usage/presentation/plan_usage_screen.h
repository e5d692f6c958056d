#pragma once

// The plan-usage page of the managed AI: a short introduction over the
// usage windows view. It loads the windows and the credit balance together
// when it opens and again on each pull to refresh. Not the ledger page of
// this computer's tokens (ai_usage::AiUsageScreen).

#include "core/services/ai_platform/ai_platform_models.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class DashboardScaffold;
class QVBoxLayout;

namespace plan_usage {

class AiUsageScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "AiUsageScreen";

  explicit AiUsageScreen(QWidget* parent = nullptr);

  static QCoro::Task<> open(QWidget* from);
  static void registerRoute();

  bool isLoading() const { return m_loading; }
  QCoro::Task<> load();

private:
  void render();

  bool m_loading = true;
  AiUsageWindows m_windows;
  std::optional<AiPlatformCredits> m_credits;
  DashboardScaffold* m_scaffold = nullptr;
  QVBoxLayout* m_column = nullptr;
};

}  // namespace plan_usage
