#pragma once

// The connectors page: the catalogue with the user's links, linking with a
// key or a browser sign-in, where each link may run, switching and unlinking.

#include <QWidget>

#include <optional>

class AiConnectorsController;
class QueuedRebuild;
class QVBoxLayout;
struct ConnectorCatalogItem;

class AiConnectorsScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "AiConnectorsScreen";
  explicit AiConnectorsScreen(QWidget* parent = nullptr);
  static void registerRoute();

  AiConnectorsController* controller() const { return m_controller; }

private:
  void render();
  QWidget* card(const ConnectorCatalogItem& connector);
  QWidget* capabilities(const ConnectorCatalogItem& connector);

  AiConnectorsController* m_controller = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QWidget* m_view = nullptr;
};
