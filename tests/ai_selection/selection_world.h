/*
 * Gives the selection tests a signed-in world in which messages are recorded and a page can be
 * opened, driven and closed like in the app. Setup installs a recording presenter and an in-window
 * messenger as globals, and teardown takes them out again in reverse. A test scripts the backend
 * first, opens a page over a blank home page, then moves the fake clock with drive or settle until
 * the page is ready. The static helpers then look up widgets by object name, read their texts and
 * click them.
 */
#pragma once

// A signed-in account on the TLS fake backend, with snack bars and the
// app's messages recorded and pages opened on a navigator so a test can
// watch them close.

#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/config/build_settings.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/ordered_json.h"
#include "core/shared/widgets/in_window_messenger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

class SelectionWorld : public TestWorld {
protected:
  // The base setup comes first because signing in relies on the world it builds. The presenter and
  // the messenger are installed as raw pointers to objects this fixture holds, so they must be
  // taken out again before those objects go.
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&snacks);
    signIn(QStringLiteral("u1"));
    messengerHost = std::make_unique<QWidget>();
    messenger = new InWindowMessenger(messengerHost.get());
    MessageService::setMessenger(messenger);
  }
  // The navigator goes first, so its pages are destroyed while the messenger and presenter they
  // may still use are in place. The messenger is unset before its host widget is deleted, since
  // otherwise the global pointer would dangle.
  void TearDown() override {
    nav.reset();
    MessageService::setMessenger(nullptr);
    messengerHost.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data = QJsonObject{}) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply refused(int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Down"}}, status);
  }
  // The bodies sent to `path` with `method`, as their bytes.
  QStringList bodiesTo(const QString& path, const QString& method) const {
    // The method filter separates a page's reads from its writes when both go to the same path.
    QStringList out;
    for (const RecordedRequest& r : backend.requestsTo(path))
      if (r.method == method) out << QString::fromUtf8(r.body);
    return out;
  }

  // Nothing listens on the API's port from now on: requests fail in transport.
  void cutNetwork() {
    // Starting from the current values keeps the other overrides, as setOverrides receives the
    // full set. AppEnv is reset afterwards so the new address is picked up.
    QJsonObject values = settings->values();
    values.insert("apiBaseUrl", "https://127.0.0.1:1");
    BuildSettings::instance().setOverrides(values);
    AppEnv::reset();
  }

  template <typename Page>
  Page* openPage(std::function<Page*()> make) {
    // A previous navigator is replaced here, so a page pointer from an earlier call is no longer
    // valid.
    nav = std::make_unique<Navigator>();
    nav->resize(520, 1400);
    nav->show();
    // A page beneath, so the page under test can pop.
    const auto push = [](QPointer<Navigator> n, QString name, std::function<QWidget*()> page) -> QCoro::Task<> {
      // The navigator may be gone by the time the coroutine runs, and QPointer then reads as null.
      // What the coroutine needs arrives as by-value parameters, which its frame copies.
      if (!n) co_return;
      auto route = std::make_unique<Route>(RouteSettings{name, {}}, [page](Route&) -> QWidget* { return page(); });
      (void)co_await n->pushRoute(std::move(route));
    };
    // Home is pushed before the page, and neither push is awaited here. The wait below ends once
    // the top route holds a widget of the requested type.
    fireAndForget(push(nav.get(), QStringLiteral("home"), [] { return new QWidget; }), "test.home");
    fireAndForget(push(nav.get(), QStringLiteral("page"), [make] { return static_cast<QWidget*>(make()); }), "test.page");
    (void)drive([&] { return nav->currentRoute() && qobject_cast<Page*>(nav->currentRoute()->page()); });
    // Returns null if the page did not appear in time, so a test should assert on the result
    // before using it.
    return nav->currentRoute() ? qobject_cast<Page*>(nav->currentRoute()->page()) : nullptr;
  }
  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  // Six steps of 20 ms move the fake clock 120 ms, with events handled after each step so that
  // timers started by one step can fire in the next. Widgets marked with deleteLater are then
  // deleted explicitly.
  void settle() {
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Pending deletions are carried out first, so a widget that has just been replaced is not found
  // under the same name. The root itself is not searched, just its descendants, and the first
  // match wins.
  template <typename T = QWidget>
  static T* find(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<T*> found = root->findChildren<T*>(name);
    return found.isEmpty() ? nullptr : found.first();
  }
  static QStringList textsOf(QWidget* root, const QString& name) {
    QStringList out;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLabel* l : root->findChildren<QLabel*>(name)) out << l->text();
    return out;
  }
  // The assertion leaves this helper and not the calling test, which continues after a null widget
  // has been reported.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
  }

  RecordingPresenter snacks;
  std::unique_ptr<Navigator> nav;
  std::unique_ptr<QWidget> messengerHost;
  // Owned by messengerHost as its parent, so it is not deleted separately.
  InWindowMessenger* messenger = nullptr;
};
