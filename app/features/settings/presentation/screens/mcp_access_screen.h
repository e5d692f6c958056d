#pragma once

// What AI assistants may reach through the product's MCP server: account
// resources, the user's own devices and the devices shared with others,
// each switch saving at once.

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class HalvixPageState;
class McpAccessController;
class QueuedRebuild;
struct McpSharePerson;
struct ResourceAccess;
struct ShareMcpRow;

class McpAccessScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "McpAccessScreen";
  explicit McpAccessScreen(QWidget* parent = nullptr);
  static void registerRoute();

  McpAccessController* controller() const { return m_controller; }

private:
  void render();
  QWidget* content();
  QWidget* deviceTile(const QString& name, bool canWrite, bool enabled, const QString& title,
                      std::function<void(bool)> onEnabled, std::function<void(bool)> onWrite, const QString& subtitle);
  QWidget* resourceTile(const ResourceAccess& resource);
  QWidget* personCard(const McpSharePerson& person, const QList<ShareMcpRow>& shares);

  McpAccessController* m_controller = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
  HalvixPageState* m_state = nullptr;
  QSet<QString> m_expanded;
  int m_scroll = 0;
  qsizetype m_shownRows = 0;  // rows of the list the last build made
};
