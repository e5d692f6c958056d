#pragma once

// A power strip's sockets with one switch each, switched over the local
// network: a spinner while the strip is asked, its failure in the error
// colour (opening the page again retries), or a card per socket.

#include <QVariant>
#include <QWidget>

class DashboardScaffold;
class ExtensionDetailController;
class QVBoxLayout;

class ExtensionDetailScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  // Starts reading the strip once the page is shown.
  explicit ExtensionDetailScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);
  ExtensionDetailController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }

private:
  void render();

  ExtensionDetailController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_shown = nullptr;
  QString m_shownKey;
};
