#pragma once

// The application's page stack inside the main window. Routes are opened by
// name through a factory (the route table) or as ready-made routes (dialogs,
// sheets); the pusher may await the route's result. Pages cover the routes
// below them once they are in; dialogs and sheets keep them visible.

#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator_observer.h"
#include "core/shared/navigation/route.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class RouteHost;

class Navigator : public QWidget, public AppNavigator {
  Q_OBJECT
public:
  // Null for a name the factory does not know.
  using RouteFactory = std::function<std::unique_ptr<Route>(const RouteSettings& settings)>;
  using RoutePredicate = std::function<bool(const Route& route)>;

  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  void setRouteFactory(RouteFactory factory) { m_factory = std::move(factory); }
  void setUnknownRouteFactory(RouteFactory factory) { m_unknown = std::move(factory); }
  void addObserver(std::unique_ptr<NavigatorObserver> observer);

  // The route for `settings`: the factory's, else the unknown-route one.
  std::unique_ptr<Route> routeFor(const RouteSettings& settings) const;

  // Each completes with the route's result once it leaves the stack (null
  // when it was removed without one, or the navigator went; a navigator
  // that is going opens nothing more).
  QCoro::Task<QVariant> push(const QString& name, QVariant arguments = QVariant());
  QCoro::Task<QVariant> pushRoute(std::unique_ptr<Route> route);
  // The new route takes the top route's place; the old one completes with `result`.
  QCoro::Task<QVariant> pushReplacement(const QString& name, QVariant arguments = QVariant(),
                                        QVariant result = QVariant());
  // Pushes, then removes the routes below it until one satisfies `until`.
  QCoro::Task<QVariant> pushAndRemoveUntil(const QString& name, const RoutePredicate& until,
                                           QVariant arguments = QVariant());
  // A dialog or sheet route showing what `builder` makes.
  QCoro::Task<QVariant> showDialog(Route::Builder builder, const QString& name = QString(),
                                   bool barrierDismissible = true);
  QCoro::Task<QVariant> showSheet(Route::Builder builder, const QString& name = QString(),
                                  bool barrierDismissible = true);

  // AppNavigator.
  void pushNamed(const QString& name, const QVariantMap& arguments = {}) override;
  void pushNamedAndRemoveAll(const QString& name, const QVariant& arguments = {}) override;
  void pushNamedWith(const QString& name, const QVariant& argument) override;
  void pushNamedAboveFirst(const QString& name, const QVariantMap& arguments = {}) override;

  // The first route never leaves by a pop.
  bool canPop() const { return m_stack.size() > 1; }
  // Pops the top route unconditionally; false when it is the first.
  bool pop(QVariant result = {});
  // Pops unless the top route's page refuses; true when it popped.
  QCoro::Task<bool> maybePop(QVariant result = QVariant());
  // Pops until the top route satisfies `until` (or is the first).
  void popUntil(const RoutePredicate& until);

  static RoutePredicate withName(const QString& name);
  static RoutePredicate none();

  const Route* currentRoute() const;
  QString currentName() const;
  QList<const Route*> routes() const;
  // True while a route fades in or out.
  bool isAnimating() const;

  // The navigator that holds `widget`, or null.
  static Navigator* of(const QWidget* widget);

Q_SIGNALS:
  void stackChanged();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void install(Route& route);
  void enter(Route& route);
  void leave(std::unique_ptr<Route> route, bool animate, QVariant result);
  void updateVisibility();
  void keysToTop();
  void complete(Route& route, QVariant result);
  void notify(const std::function<void(NavigatorObserver&)>& call);

  RouteFactory m_factory;
  RouteFactory m_unknown;
  std::vector<std::unique_ptr<Route>> m_stack;
  std::vector<QPointer<RouteHost>> m_behind;
  std::vector<std::unique_ptr<NavigatorObserver>> m_observers;
  bool m_closing = false;
};
