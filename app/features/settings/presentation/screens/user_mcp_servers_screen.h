#pragma once

// The MCP servers the user runs, whose tools join the assistant: status
// and tools of each, on and off, edit and disconnect, and connecting new
// ones up to the server-side maximum.

#include <QWidget>

#include <optional>

class HalvixPageState;
class QueuedRebuild;
class UserMcpServersController;
struct UserMcpServer;

class UserMcpServersScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "UserMcpServersScreen";
  explicit UserMcpServersScreen(QWidget* parent = nullptr);
  static void registerRoute();

  UserMcpServersController* controller() const { return m_controller; }
  // Opens the editor sheet for a new server (none) or the given one; loads
  // again when it saved.
  void openEditor(const std::optional<UserMcpServer>& server);

private:
  void render();
  QWidget* serverCard(const UserMcpServer& server);

  UserMcpServersController* m_controller = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
  HalvixPageState* m_state = nullptr;
  QWidget* m_fab = nullptr;
};
