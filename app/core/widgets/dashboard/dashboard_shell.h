#pragma once

// The one page of the five main tabs. A tab's screen is made the first time
// the tab shows and then kept, with its state, while the shell lives;
// switching tabs happens in place, without a navigator transition. Each tab
// screen comes from the builder registered for its route; a tab whose screen
// is not built yet shows a placeholder page in the dashboard frame.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <functional>

class QStackedLayout;

class DashboardShell final : public QWidget {
  Q_OBJECT
public:
  static constexpr int tabCount = 5;
  explicit DashboardShell(const QString& initialRoute, QVariant routeArguments = {}, QWidget* parent = nullptr);

  static const QStringList& tabRoutes();
  // The route's tab; 0 for a route that is not a tab route.
  static int indexForRoute(const QString& route);
  static bool isTabRoute(const QString& route);
  // The nearest shell around `widget`, or null.
  static DashboardShell* of(const QWidget* widget);

  // Shows the route's tab (tab 0 for an unknown route); nothing when it shows already.
  void selectRoute(const QString& route);
  QString currentRoute() const { return tabRoutes().at(m_index); }
  int index() const { return m_index; }
  bool isBuilt(int index) const { return m_built.at(index) != nullptr; }
  QWidget* tabScreen(int index) const { return m_built.at(index); }
  // The arguments the shell's route was opened with; tab screens read them.
  QVariant routeArguments() const { return m_arguments; }

  // Makes the screen of one tab; an empty builder restores the placeholder.
  using TabBuilder = std::function<QWidget*(DashboardShell& shell)>;
  static void setTabBuilder(const QString& tabRoute, TabBuilder builder);
  static bool hasTabBuilder(const QString& tabRoute);
  // Registers the shell with the route table.
  static void registerRoute();

Q_SIGNALS:
  void currentRouteChanged(const QString& route);

private:
  void build(int index);

  int m_index = 0;
  QVariant m_arguments;
  QStackedLayout* m_stack = nullptr;
  std::array<QWidget*, tabCount> m_slots{};
  std::array<QWidget*, tabCount> m_built{};
};
