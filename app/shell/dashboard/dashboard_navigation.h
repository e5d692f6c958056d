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

  // The section the page of `route` at `context` belongs to: a tab, a
  // drawer destination or a page under one of them is its own section; any
  // other page (a device's schedule, a remote) belongs to the section of the
  // page it was opened from.
  static QString sectionOf(const QWidget* context, const QString& route);
  static bool isSectionRoute(const QString& route);
};
