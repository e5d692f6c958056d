#include "core/shared/navigation/navigator.h"

#include "core/design_system/halvix_focus.h"
#include "core/runtime/memory_return.h"
#include "core/shared/navigation/route_host.h"
#include "core/shared/widgets/error_boundary.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <utility>

namespace {
QCoro::Task<> discardRouteResult(QCoro::Task<QVariant> task) { co_await std::move(task); }

// A route of the stack is fading in.
bool anyEntering(const std::vector<std::unique_ptr<Route>>& stack) {
  for (const auto& r : stack)
    if (auto* host = dynamic_cast<RouteHost*>(r->host()); host && host->isFading()) return true;
  return false;
}
}  // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("navigator"));
  // A focused widget that goes away (a row of controls rebuilt after a
  // choice) leaves the keys with nobody: they go back to the page on top,
  // so Escape still leaves it. Looked at once the change is over.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now) return;
      QTimer::singleShot(0, this, [this] {
        if (!QApplication::focusWidget() && isActiveWindow()) keysToTop();
      });
    });
  }
}

Navigator::~Navigator() {
  if (AppNavigator::key() == this) AppNavigator::setKey(nullptr);
  // Waiting pushers resume here, with no result, rather than on a later turn
  // of the event loop: at the program's end none comes, and their frames
  // would be left behind. The pages go first, so a pusher that checks its
  // page sees it gone; one that navigates again is refused.
  m_closing = true;
  std::vector<std::unique_ptr<Route>> stack = std::exchange(m_stack, {});
  m_behind.clear();
  std::vector<Completer<QVariant>> waiting;
  waiting.reserve(stack.size());
  for (auto& route : stack) waiting.push_back(route->m_result);
  std::vector<QPointer<RouteHost>> hosts;
  for (QObject* child : children())
    if (auto* host = dynamic_cast<RouteHost*>(child)) hosts.emplace_back(host);
  for (auto& host : hosts) delete host.data();
  stack.clear();
  for (auto& result : waiting) result.complete(QVariant());
}

void Navigator::addObserver(std::unique_ptr<NavigatorObserver> observer) {
  if (observer) m_observers.push_back(std::move(observer));
}

std::unique_ptr<Route> Navigator::routeFor(const RouteSettings& settings) const {
  std::unique_ptr<Route> route;
  if (m_factory) route = m_factory(settings);
  if (!route && m_unknown) route = m_unknown(settings);
  return route;
}

QCoro::Task<QVariant> Navigator::push(const QString& name, QVariant arguments) {
  if (m_closing) co_return QVariant();
  auto route = routeFor(RouteSettings{name, std::move(arguments)});
  if (!route) co_return QVariant();
  co_return co_await pushRoute(std::move(route));
}

QCoro::Task<QVariant> Navigator::pushRoute(std::unique_ptr<Route> route) {
  if (!route || m_closing) co_return QVariant();
  install(*route);  // a builder that throws gets the error screen as its page
  Route* raw = route.get();
  const Route* previous = m_stack.empty() ? nullptr : m_stack.back().get();
  auto future = raw->m_result.future();
  m_stack.push_back(std::move(route));
  enter(*raw);
  notify([&](NavigatorObserver& o) { o.didPush(*raw, previous); });
  Q_EMIT stackChanged();
  co_return co_await future;
}

QCoro::Task<QVariant> Navigator::pushReplacement(const QString& name, QVariant arguments, QVariant result) {
  if (m_closing) co_return QVariant();
  auto route = routeFor(RouteSettings{name, std::move(arguments)});
  if (!route) co_return QVariant();
  install(*route);
  Route* raw = route.get();
  auto future = raw->m_result.future();
  std::unique_ptr<Route> old;
  if (!m_stack.empty()) {
    old = std::move(m_stack.back());
    m_stack.pop_back();
  }
  m_stack.push_back(std::move(route));
  enter(*raw);
  notify([&](NavigatorObserver& o) { o.didReplace(raw, old.get()); });
  Q_EMIT stackChanged();
  if (old) leave(std::move(old), false, std::move(result));
  co_return co_await future;
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(const QString& name, const RoutePredicate& until,
                                                    QVariant arguments) {
  if (m_closing) co_return QVariant();
  auto route = routeFor(RouteSettings{name, std::move(arguments)});
  if (!route) co_return QVariant();
  install(*route);
  Route* raw = route.get();
  const Route* previous = m_stack.empty() ? nullptr : m_stack.back().get();
  auto future = raw->m_result.future();
  m_stack.push_back(std::move(route));
  enter(*raw);
  notify([&](NavigatorObserver& o) { o.didPush(*raw, previous); });
  std::vector<std::unique_ptr<Route>> removed;
  while (m_stack.size() > 1) {
    auto& below = m_stack[m_stack.size() - 2];
    if (until && until(*below)) break;
    removed.push_back(std::move(below));
    m_stack.erase(m_stack.end() - 2);
    const Route* now = m_stack.size() > 1 ? m_stack[m_stack.size() - 2].get() : nullptr;
    notify([&](NavigatorObserver& o) { o.didRemove(*removed.back(), now); });
  }
  Q_EMIT stackChanged();
  for (auto& r : removed) leave(std::move(r), false, QVariant());
  co_return co_await future;
}

QCoro::Task<QVariant> Navigator::showDialog(Route::Builder builder, const QString& name, bool barrierDismissible) {
  auto route = std::make_unique<Route>(RouteSettings{name, {}}, std::move(builder), Route::Kind::dialog,
                                       RouteTransition::fade());
  route->setBarrierDismissible(barrierDismissible);
  co_return co_await pushRoute(std::move(route));
}

QCoro::Task<QVariant> Navigator::showSheet(Route::Builder builder, const QString& name, bool barrierDismissible) {
  auto route = std::make_unique<Route>(RouteSettings{name, {}}, std::move(builder), Route::Kind::sheet,
                                       RouteTransition::fade());
  route->setBarrierDismissible(barrierDismissible);
  co_return co_await pushRoute(std::move(route));
}

void Navigator::pushNamed(const QString& name, const QVariantMap& arguments) {
  fireAndForget(discardRouteResult(push(name, arguments.isEmpty() ? QVariant() : QVariant(arguments))),
                QStringLiteral("navigator.push"));
}

void Navigator::pushNamedAndRemoveAll(const QString& name, const QVariant& arguments) {
  fireAndForget(discardRouteResult(pushAndRemoveUntil(name, none(), arguments)), QStringLiteral("navigator.push"));
}

void Navigator::pushNamedWith(const QString& name, const QVariant& argument) {
  fireAndForget(discardRouteResult(push(name, argument)), QStringLiteral("navigator.push"));
}

void Navigator::pushNamedAboveFirst(const QString& name, const QVariantMap& arguments) {
  const Route* first = m_stack.empty() ? nullptr : m_stack.front().get();
  const RoutePredicate isFirst = [first](const Route& route) { return &route == first; };
  fireAndForget(discardRouteResult(pushAndRemoveUntil(name, isFirst, arguments.isEmpty() ? QVariant() : QVariant(arguments))),
                QStringLiteral("navigator.push"));
}

bool Navigator::pop(QVariant result) {
  if (!canPop()) return false;
  std::unique_ptr<Route> route = std::move(m_stack.back());
  m_stack.pop_back();
  updateVisibility();
  const Route* now = m_stack.back().get();
  notify([&](NavigatorObserver& o) { o.didPop(*route, now); });
  Q_EMIT stackChanged();
  leave(std::move(route), true, std::move(result));
  return true;
}

QCoro::Task<bool> Navigator::maybePop(QVariant result) {
  if (!canPop()) co_return false;
  Route* top = m_stack.back().get();
  if (top->m_willPop) {
    QPointer<Navigator> self(this);
    QPointer<RouteHost> host = top->m_host;
    auto ask = top->m_willPop;  // the route may leave while the page decides
    const bool allowed = co_await ask();
    if (!self || !host || host->route() != top || !allowed) co_return false;
    if (m_stack.back().get() != top) co_return false;
  }
  co_return pop(std::move(result));
}

void Navigator::popUntil(const RoutePredicate& until) {
  while (canPop() && !(until && until(*m_stack.back()))) pop();
}

Navigator::RoutePredicate Navigator::withName(const QString& name) {
  return [name](const Route& route) { return route.name() == name; };
}

Navigator::RoutePredicate Navigator::none() {
  return [](const Route&) { return false; };
}

const Route* Navigator::currentRoute() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }

QString Navigator::currentName() const { return m_stack.empty() ? QString() : m_stack.back()->name(); }

QList<const Route*> Navigator::routes() const {
  QList<const Route*> out;
  for (const auto& r : m_stack) out.append(r.get());
  return out;
}

bool Navigator::isAnimating() const {
  for (auto* child : children()) {
    if (auto* host = dynamic_cast<RouteHost*>(child); host && host->isFading()) return true;
  }
  return false;
}

Navigator* Navigator::of(const QWidget* widget) {
  for (auto* w = widget; w; w = w->parentWidget()) {
    if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return nav;
  }
  return nullptr;
}

void Navigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (auto* child : children()) {
    if (auto* host = dynamic_cast<RouteHost*>(child)) host->setGeometry(rect());
  }
}

void Navigator::install(Route& route) {
  auto* host = new RouteHost(this, &route);
  host->setGeometry(rect());
  route.m_host = host;
  route.m_navigator = this;
  // A screen that throws while building shows the error screen in its place.
  QWidget* page = nullptr;
  if (route.m_builder) {
    Route* built = &route;
    page = ErrorBoundary::build([built](QWidget*) { return built->m_builder(*built); });
  }
  route.m_page = page;
  host->setPage(page);
  Route* raw = &route;
  auto dismiss = [this, raw] {
    if (currentRoute() != raw) return;
    fireAndForget(
        [](QPointer<Navigator> nav) -> QCoro::Task<> {
          if (nav) co_await nav->maybePop();
        }(this),
        QStringLiteral("navigator.dismiss"));
  };
  host->onBarrierTapped = [raw, dismiss] {
    if (raw->barrierDismissible()) dismiss();
  };
  host->onEscape = dismiss;
}

void Navigator::enter(Route& route) {
  RouteHost* host = route.m_host;
  if (!host) return;
  // The keyboard moves to the new route's first control and comes back on
  // the way back to where it was.
  QWidget* focused = QApplication::focusWidget();
  route.m_focusBefore = focused && isAncestorOf(focused) && !host->isAncestorOf(focused) ? focused : nullptr;
  route.m_focusBeforeName = route.m_focusBefore ? route.m_focusBefore->objectName() : QString();
  host->show();
  host->raise();
  if (!route.isOpaque()) host->setFocus(Qt::OtherFocusReason);
  // Once the page has shown its parts.
  HalvixFocus::enterWhenShown(route.m_page ? route.m_page.data() : static_cast<QWidget*>(host));
  const Millis in = route.m_transition.in;
  if (in.count() > 0) {
    QPointer<Navigator> self(this);
    host->fade(0.0, 1.0, in, [self] {
      if (self) self->updateVisibility();
    });
  }
  updateVisibility();
}

void Navigator::leave(std::unique_ptr<Route> route, bool animate, QVariant result) {
  QPointer<RouteHost> host = route->m_host;
  if (QWidget* back = route->m_focusBefore; back && back->isVisible() && back->isEnabled()) {
    back->setFocus(Qt::OtherFocusReason);
  } else if (animate && !route->m_focusBeforeName.isEmpty()) {
    // Popped, over a page that was made anew while this one stood on it (a
    // list reloaded, a language changed): its control of the same name takes the keys.
    const Route* under = m_stack.empty() ? nullptr : m_stack.back().get();
    QWidget* page = under && under->m_host ? static_cast<QWidget*>(under->m_host.data()) : nullptr;
    if (page && page != route->m_host.data())
      for (QWidget* w : page->findChildren<QWidget*>(route->m_focusBeforeName))
        if (HalvixFocus::canTake(w)) {
          w->setFocus(Qt::OtherFocusReason);
          break;
        }
  }
  if (host) {
    host->detach();
    if (animate && route->m_transition.out.count() > 0) {
      host->raise();
      QPointer<Navigator> self(this);
      host->fade(1.0, 0.0, route->m_transition.out, [self, host] {
        if (host) {
          host->hide();
          host->deleteLater();
        }
        // Pages that left meanwhile go with it.
        if (self) self->updateVisibility();
      });
    } else if (anyEntering(m_stack)) {
      // Stays under the route that is fading in, then goes.
      m_behind.push_back(host);
    } else {
      host->hide();
      host->deleteLater();
    }
  }
  complete(*route, std::move(result));
  // The page's memory, once it is gone.
  MemoryReturn::soon();
}

void Navigator::updateVisibility() {
  if (!anyEntering(m_stack)) {
    for (auto& host : m_behind) {
      if (!host) continue;
      host->hide();
      host->deleteLater();
    }
    m_behind.clear();
  }
  bool covered = false;
  for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
    RouteHost* host = (*it)->m_host;
    if (!host) continue;
    host->setVisible(!covered);
    if ((*it)->isOpaque() && !host->isFading()) covered = true;
  }
  keysToTop();
}

// Keys go to the page on top once the one that had them is covered or gone,
// so Escape and Tab reach it without a click first.
void Navigator::keysToTop() {
  const Route* top = currentRoute();
  RouteHost* host = top && top->isOpaque() ? top->m_host.data() : nullptr;
  // The window's own: a window the system activates late has none for the
  // application, yet the control a page gave the keyboard to is there.
  QWidget* focused = window()->focusWidget();
  if (host && host->isVisible() && (!focused || (isAncestorOf(focused) && !host->isAncestorOf(focused))))
    host->setFocus(Qt::OtherFocusReason);
}

void Navigator::complete(Route& route, QVariant result) {
  // Last step of every change: the pusher may resume here and navigate again.
  route.m_result.complete(std::move(result));
}

void Navigator::notify(const std::function<void(NavigatorObserver&)>& call) {
  for (auto& o : m_observers) call(*o);
}
