#pragma once

// The outside apps the user authorised through the product's MCP server:
// when each was last used, which devices and scopes it holds, and revoke.

#include <QWidget>

class ConnectedAppsController;
class HalvixPageState;
class QueuedRebuild;
struct ConnectedApp;

class ConnectedAppsScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "ConnectedAppsScreen";
  explicit ConnectedAppsScreen(QWidget* parent = nullptr);
  static void registerRoute();

  ConnectedAppsController* controller() const { return m_controller; }

private:
  void render();
  QWidget* appCard(const ConnectedApp& app);

  ConnectedAppsController* m_controller = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
  HalvixPageState* m_state = nullptr;
  QWidget* m_refresh = nullptr;
};
