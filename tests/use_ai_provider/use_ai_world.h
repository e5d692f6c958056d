/*
 * Prepares the shared state the AI provider tests start from and the small tools they drive it
 * with. SetUp answers the provider routes through the fake backend, and a test then replaces
 * single answers with answer(), setHosts() or backend.on() before the code under test asks for
 * them. Time is the fixture's own clock: drive() runs until a condition holds, and settle() lets
 * short timers and queued events finish. Widgets are looked up by object name with find() and
 * pressed with click(). TearDown takes the navigator down first, while the backend and the
 * presenter its pages may use still exist.
 */
#pragma once

// A signed-in account on the TLS fake backend with the AI provider routes
// answered as a healthy account's would, snack bars recorded, and pages
// opened on a navigator so they can be closed mid-flight.

#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/services/ai_host_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

class UseAiWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // The presenter is installed as a plain pointer to a member of this fixture, so TearDown has
    // to clear it before the fixture goes.
    HalvixOverlayPresenter::setInstance(&snacks);
    signIn();
    answer("/AiProvider/config", QJsonObject{{"provider", "halvix"}, {"providerName", "Halvix AI"}});
    setHosts(QJsonArray{});
    backend.on("PUT", "/AiProvider/config", ok());
    backend.on("POST", "/AiProvider/test", ok(QJsonObject{{"ok", true}, {"sample", "Hello!"}}));
  }
  void TearDown() override {
    nav.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  // Wraps data in the success envelope the routes here reply with, for example
  // {"success":true,"data":{"ok":true}}. Without an argument the data is an empty object.
  static FakeReply ok(const QJsonValue& data = QJsonObject{}) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // Sends both signs of failure together: an error status and success set to false with a message.
  static FakeReply failure(int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Down"}}, status);
  }
  void answer(const char* path, const QJsonObject& data) { backend.on("GET", QString::fromLatin1(path), ok(data)); }
  // The host list travels one level down, under "value" inside data, and not as a bare array.
  void setHosts(const QJsonArray& hosts) { answer("/AiProvider/hosts", QJsonObject{{"value", hosts}}); }
  static QJsonObject engine(const char* id, const QStringList& models, const char* kind = "engine") {
    return QJsonObject{{"id", id}, {"status", "running"}, {"kind", kind}, {"models", QJsonArray::fromStringList(models)}};
  }
  static QJsonObject host(const QString& id, const QString& name, const QString& os, bool online,
                          const QJsonArray& engines = {}, const QStringList& loaded = {}) {
    return QJsonObject{{"deviceId", id}, {"name", name}, {"os", os}, {"online", online}, {"backends", engines},
                       {"loadedModels", QJsonArray::fromStringList(loaded)}};
  }
  static void setThisDevice(const QString& id) {
    Preferences::instance().setString(QLatin1String(AiHostService::deviceIdKey), id);
  }
  // Returns the bodies in the order recorded, keeping one method, because a single path can serve
  // GET, POST and DELETE. An empty list means that no such request was sent.
  QStringList bodiesTo(const QString& path, const QString& method) const {
    QStringList out;
    for (const RecordedRequest& r : backend.requestsTo(path))
      if (r.method == method) out << QString::fromUtf8(r.body);
    return out;
  }

  // The page on a navigator, so a test can pop it.
  template <typename Page>
  Page* openPage(std::function<Page*()> make) {
    nav = std::make_unique<Navigator>();
    nav->resize(480, 1600);
    nav->show();
    // The navigator and the page maker are passed as parameters, not captured. The lambda object
    // is gone when this statement ends, while its coroutine may still be suspended, and parameters
    // live in the coroutine's own frame. The QPointer covers a navigator that is deleted early.
    fireAndForget([](QPointer<Navigator> n, std::function<Page*()> page) -> QCoro::Task<> {
      if (!n) co_return;
      auto route = std::make_unique<Route>(RouteSettings{"page", {}}, [page](Route&) -> QWidget* { return page(); });
      (void)co_await n->pushRoute(std::move(route));
    }(nav.get(), std::move(make)), "test.page");
    (void)drive([&] { return nav->currentRoute() && nav->currentRoute()->page(); });
    // Gives null when no route appeared within the limit, and also when the page is of another
    // type than the one asked for.
    return nav->currentRoute() ? qobject_cast<Page*>(nav->currentRoute()->page()) : nullptr;
  }
  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  void settle() {
    // Six rounds of 20 ms move the clock by 120 ms. Going in small steps lets an event handled in
    // one round start a timer that fires in a later one, which a single jump of 120 ms could miss.
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  static void click(QWidget* w) {
    // This returns from click() alone: with a null widget the failure is recorded and the calling
    // test carries on.
    ASSERT_TRUE(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
  }
  template <typename T = QWidget>
  static T* find(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    // Redrawn parts go with deleteLater; let them go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<T*> found = root->findChildren<T*>(name);
    return found.isEmpty() ? nullptr : found.first();
  }

  RecordingPresenter snacks;
  std::unique_ptr<Navigator> nav;
};
