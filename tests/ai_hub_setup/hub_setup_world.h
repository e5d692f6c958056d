/*
 * Gives the AI set-up tests a fixture that shows a page as the first route of a navigator and
 * notes where clicks on it lead. A test names the screens to replace with record, shows its page
 * with open, then clicks. The route factory resolves the pushed name through the route table, and
 * the recorder for that screen adds a line to pushed and hands back an empty widget. Waiting goes
 * through drive and settle, which work on the fake clock.
 */
#pragma once

// A signed-in user on a navigator that routes by the app's route table, with
// the pages the menus open replaced by recorders: each push is kept as
// "screen | route | arguments-or-input".

#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "shell/navigation/app_route_table.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

class HubSetupWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // The presenter instance is global but points at a member of this fixture, so TearDown has to
    // clear it before the fixture goes.
    HalvixOverlayPresenter::setInstance(&snacks);
    signIn();
  }
  void TearDown() override {
    // The pages go first, while the presenter and the base world are still there for their
    // destructors.
    nav.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  // Maps become compact JSON with sorted keys, so an expected line can be compared as plain text;
  // a number 4 becomes "4" and no arguments give an empty text.
  static QString argText(const QVariant& v) {
    if (!v.isValid()) return QString();
    if (v.typeId() == QMetaType::QVariantMap)
      return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
    return v.toString();
  }
  // The named screens open as recorders.
  void record(const QStringList& screens) {
    for (const QString& screen : screens)
      AppRoutes::setScreenBuilder(screen, [this, screen](const RouteTarget& target, Route& r) -> QWidget* {
        // The input carried by the route target wins; the route's own arguments count only when
        // there is none.
        pushed << screen + " | " + r.name() + " | " + argText(target.input.value_or(r.arguments()));
        return new QWidget;
      });
  }
  void open(std::function<QWidget*()> make) {
    // A second call destroys the earlier navigator with its pages, so widgets found before it must
    // not be used afterwards.
    nav = std::make_unique<Navigator>();
    nav->setRouteFactory([](const RouteSettings& settings) -> std::unique_ptr<Route> {
      if (auto target = AppRouteTable::named(settings)) return AppRoutes::build(*target);
      return nullptr;
    });
    nav->resize(480, 1400);
    nav->show();
    // The navigator and page factory are passed as parameters, which the coroutine frame keeps;
    // captures would die with the temporary lambda while the push is still pending.
    fireAndForget([](QPointer<Navigator> n, std::function<QWidget*()> page) -> QCoro::Task<> {
      if (!n) co_return;
      auto route = std::make_unique<Route>(RouteSettings{"root", {}}, [page](Route&) { return page(); });
      (void)co_await n->pushRoute(std::move(route));
    }(nav.get(), std::move(make)), "test.root");
    ASSERT_TRUE(drive([&] { return nav->currentRoute() && nav->currentRoute()->page(); }));
    settle();
  }
  // The page of the current route, not of the bottom one: after a push it is the pushed page, and
  // the first page again after the pop.
  QWidget* root() const { return nav && nav->currentRoute() ? nav->currentRoute()->page() : nullptr; }

  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  void settle() {
    // Six steps of 20 ms make 120 ms, with events handled between steps so that work started by
    // one step can finish in a later one.
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
  }
  template <typename T = QWidget>
  static T* visible(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    // Visibility is judged up to `root`, so a match still counts when `root` itself is hidden.
    // `root` is never a match for its own name.
    for (T* w : root->findChildren<T*>(name))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  // The shown widgets whose names start with `prefix`, top to bottom, by the part after it.
  static QStringList shownKeys(QWidget* root, const QString& prefix) {
    QList<QWidget*> found;
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->objectName().startsWith(prefix) && w->isVisibleTo(root)) found << w;
    // Only the height is compared, so two widgets on the same line have no promised order.
    std::sort(found.begin(), found.end(),
              [root](QWidget* a, QWidget* b) { return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y(); });
    QStringList keys;
    for (QWidget* w : found) keys << w->objectName().mid(prefix.size());
    return keys;
  }

  RecordingPresenter snacks;
  std::unique_ptr<Navigator> nav;
  QStringList pushed;
};
