#pragma once

// Where a tap in the drawer or the bottom bar goes. Inside a dashboard shell
// a tab route switches the tab in place; otherwise the drawer replaces the
// page with a tab route and pushes any other route, while the bottom bar
// always starts a fresh stack. The page that is open is left alone.

#include <QString>
#include <QVariant>

class QWidget;

class DashboardNavigation {
public:
  // The arguments a route is opened with from the chrome ({"newChat": true}
  // for the AI chat room).
  static QVariant argumentsFor(const QString& route);
  static void fromDrawer(QWidget* context, const QString& currentRoute, const QString& route);
  static void fromBottomBar(QWidget* context, const QString& currentRoute, const QString& route);
};
