/*
 * Builds the window that page assist tests run in and gives them the means to act on it. SetUp
 * prepares the backend's replies, then the navigator and the layers around it; open() then pushes
 * a page and waits until it is at rest. The button accessors start from the navigator's current
 * route, so they need an opened page and give other buttons after the next open(). Clicks and
 * shots let the interface settle, while enter() and leave() only send their event.
 */
#pragma once

// Framed pages on a navigator inside the window's layers, as the program
// lays them out: the glow's layer outside the page assist layer, which
// holds the panels. The AI platform's chat answers page questions.

#include "dashboard_widgets/widget_world.h"

#include "core/page_assist/page_assist_actions.h"
#include "core/page_assist/page_assist_panels.h"
#include "core/shared/navigation/app_layer.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/route.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

class PageAssistWorld : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    backend.on("POST", "/AiPlatform/chat",
               ok(QJsonObject{{"outcome", "Success"},
                              {"text", "Open **Add device**, then follow the steps. See [the guide](https://halvix.test/help)."}}));
    backend.on("GET", "/AiSelection", ok(QJsonObject{{"active", QJsonObject{{"source", "managed"}}}}));
    backend.on("GET", "/AiPlatform/credits", ok(QJsonObject{{"allowanceCredits", 100}, {"totalAvailable", 42}}));
    nav = new Navigator;
    root = std::make_unique<AppLayer>(QStringLiteral("ai-glow-overlay"), new AppLayer(QStringLiteral("page-assist"), nav));
    root->resize(900, 700);
    root->show();
    AppNavigator::setKey(nav);
  }
  void TearDown() override {
    // The global key is cleared first, so that nothing can reach the navigator through it while
    // the layers around it are being destroyed.
    AppNavigator::setKey(nullptr);
    root.reset();
    WidgetWorld::TearDown();
  }

  // Pushes a framed page of `route` whose body holds these labels.
  void open(const QString& route, QStringList labels = {QStringLiteral("Notifications"), QStringLiteral("Privacy"),
                                                        QStringLiteral("Language")}) {
    // The builder holds its own copies of route and labels, so it stays valid whenever the
    // navigator runs it.
    auto page = std::make_unique<Route>(RouteSettings{route, {}}, [route, labels](Route&) -> QWidget* {
      auto* body = new QWidget;
      auto* column = new QVBoxLayout(body);
      for (const QString& text : labels) column->addWidget(new QLabel(text));
      column->addStretch(1);
      DashboardScaffoldOptions o;
      o.title = route == QLatin1String("/dashboard/settings") ? QStringLiteral("Settings") : QString();
      o.currentRoute = route;
      o.body = body;
      o.hideBottomNav = true;
      return new DashboardScaffold(std::move(o));
    });
    // The lambda captures nothing and gets everything as parameters, because those are copied or
    // moved into the coroutine's frame. Captures would die with the temporary lambda at the end of
    // this statement, while the coroutine may still be suspended.
    fireAndForget([](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
      if (n) (void)co_await n->pushRoute(std::move(r));
    }(nav, std::move(page)), QStringLiteral("test.push"));
    // A failed ASSERT only returns from open(), so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_TRUE(driveUntil([&] { return nav->currentName() == route && !nav->isAnimating(); }));
    settle();
  }
  DashboardScaffold* scaffold() const {
    // The route's page may be the scaffold itself or a widget around it, so both are tried.
    QWidget* page = nav->currentRoute() ? nav->currentRoute()->page() : nullptr;
    if (auto* own = qobject_cast<DashboardScaffold*>(page)) return own;
    return page ? page->findChild<DashboardScaffold*>() : nullptr;
  }
  PageHelpButton* help() const { return scaffold()->assistActions()->helpButton(); }
  PageAiButton* ai() const { return scaffold()->assistActions()->aiButton(); }
  QWidget* panelLayer() const { return AppLayer::named(QStringLiteral("page-assist"))->overlay(); }
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  static void enter(QWidget* w) {
    // The event is sent straight to the widget, so hovering needs no real cursor.
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &e);
  }
  static void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
  }
  void shoot(QWidget* w, const QString& name) {
    ASSERT_TRUE(w);
    settle();
    ASSERT_TRUE(w->grab().save(shotDir("page_assist").filePath(name + ".png")));
  }
  // The whole window with its panels.
  void shootWindow(const QString& name) { shoot(root.get(), name); }

  Navigator* nav = nullptr;
  std::unique_ptr<AppLayer> root;
};
