#pragma once

// The page of the hub switcher, pushed directly under the name
// "/dashboard/hub-switcher" (not in the route table): the dashboard frame
// around a HubSwitcherList that reloads when pulled.

#include <QWidget>

class HubSwitcherList;

class HubSwitcherScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "/dashboard/hub-switcher";

  explicit HubSwitcherScreen(QWidget* parent = nullptr);
  // Registers the page by its name, which the settings page's row pushes.
  static void registerEntry();

  HubSwitcherList* list() const { return m_list; }

private:
  HubSwitcherList* m_list = nullptr;
};
