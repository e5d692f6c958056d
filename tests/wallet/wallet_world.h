#pragma once

// The wallet tests' world: the fake backend over TLS with user u1 signed
// in, the backend's envelope, a navigator over the app's route table, and
// a presenter that keeps sheets open for the test to look at and tap.

#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "shell/navigation/app_route_table.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

// Builds each sheet's panel and keeps it until the panel closes itself.
class HeldSheets final : public HalvixOverlayPresenter {
public:
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++presented;
    Completer<QVariant> done;
    panel.reset(request.build([done](const QVariant& v) mutable { done.complete(v); }));
    panel->show();
    closeNow = [done]() mutable { done.complete(QVariant()); };
    open = true;
    const QVariant result = co_await done.future();
    open = false;
    co_return result;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override {
    auto* label = bar->findChild<QLabel*>("halvix-snackbar-message");
    snacks.append(label ? label->text() : QString());
    delete bar;
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return panel ? panel->findChild<T*>(name) : nullptr;
  }
  std::unique_ptr<QWidget> panel;
  std::function<void()> closeNow;  // a tap outside the sheet
  QStringList snacks;
  int presented = 0;
  bool open = false;  // a sheet is waiting for its answer
};

class WalletWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&sheets);
    signIn(QStringLiteral("u1"));
  }
  void TearDown() override {
    nav.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data = QJsonObject{}) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static QJsonObject balance(const char* code, qint64 minor) {
    return QJsonObject{{"currencyIso", code}, {"amountMinor", minor}};
  }
  void wallets(const QJsonArray& list) { backend.on("GET", "/wallet/u1", ok(QJsonObject{{"wallets", list}})); }
  void history(const char* code, const QJsonArray& rows) {
    backend.on("GET", QStringLiteral("/wallet/u1/%1/transactions").arg(QLatin1String(code)),
               ok(QJsonObject{{"transactions", rows}}));
  }

  bool drive(const std::function<bool()>& done, Millis step = Millis(5)) {
    return ::driveUntil(clock, done, kDriveLimitMs, step);
  }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(30));
      QCoreApplication::processEvents();
    }
  }

  // A navigator over the app's route table, `first` as its only page.
  Navigator* navigator(const QString& first) {
    nav = std::make_unique<Navigator>();
    nav->setRouteFactory([](const RouteSettings& settings) -> std::unique_ptr<Route> {
      if (auto target = AppRouteTable::named(settings)) return AppRoutes::build(*target);
      if (auto target = AppRouteTable::generate(settings)) return AppRoutes::build(*target);
      return nullptr;
    });
    nav->setUnknownRouteFactory([](const RouteSettings& settings) { return AppRoutes::build(AppRouteTable::unknown(settings)); });
    nav->resize(480, 800);
    nav->show();
    nav->pushNamed(first);
    settle();
    return nav.get();
  }
  QStringList stack() const {
    QStringList names;
    for (const Route* r : nav->routes()) names << r->settings().name;
    return names;
  }
  template <typename T = QWidget>
  T* onTop(const QString& name) const {
    const auto all = nav->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return nullptr;
  }
  static void tap(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }

  HeldSheets sheets;
  std::unique_ptr<Navigator> nav;
};
