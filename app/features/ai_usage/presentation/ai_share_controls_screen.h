#pragma once

// Who may use this computer's AI and within which limits, and the AIs that
// others share with the user: grant cards with Edit, Pause/Resume and Revoke
// (after asking), a sheet to add or change a grant, and the incoming shares
// with Use. Opened from the AI provider page.

#include "features/ai_usage/presentation/controller/ai_share_controls_controller.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class DashboardScaffold;
class QVBoxLayout;

class AiShareControlsScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "AiShareControlsScreen";

  explicit AiShareControlsScreen(QWidget* parent = nullptr);
  // On the given controller (the page owns it).
  explicit AiShareControlsScreen(AiShareControlsController* controller, QWidget* parent = nullptr);
  AiShareControlsController* controller() const { return m_controller; }

  // Other features open the page by its name.
  static void registerRoute();
  // Pushes the page above `from` and completes when it closes.
  static QCoro::Task<> open(QWidget* from);
  static QCoro::Task<> openWith(QWidget* from, AiShareControlsController* controller);

  QCoro::Task<> addOrEdit(std::optional<AiShareGrant> grant);
  QCoro::Task<> confirmRevoke(AiShareGrant grant);

private:
  void buildFrame();
  void scheduleRender();
  void render();
  QWidget* content();
  QWidget* grantCard(const AiShareGrant& grant);
  QWidget* incomingCard(const SharedProvider& share);
  void showNotice(AiShareControlsController::Notice kind, const QString& name);
  QCoro::Task<> openFallbackOrder();

  AiShareControlsController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  bool m_renderPending = false;
};
