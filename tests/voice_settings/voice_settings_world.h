/*
 * Gives page tests a navigator to open a page on, and helpers that move the test clock, look up
 * widgets by object name and click them. openPage() pushes an empty home and then the page, and
 * drive() and settle() advance the clock until the result is there. The lookups first carry out
 * pending deletions, so widgets dropped by a redraw are not found again.
 */
#pragma once

// The voice settings pages on a navigator over the fake backend and the
// test's own preferences, with snack bars recorded.

#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"
#include "support/voice_engine_fakes.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

class VoiceSettingsWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  void TearDown() override {
    // The pages go while the recorder is still installed, and the presenter is cleared before the
    // recorder itself is destroyed.
    nav.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data = QJsonObject{}) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply refused(int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Down"}}, status);
  }

  template <typename Page>
  Page* openPage(std::function<Page*()> make) {
    // Any earlier navigator is destroyed here with its pages, so pointers from a previous call
    // must not be used again.
    nav = std::make_unique<Navigator>();
    nav->resize(520, 1400);
    nav->show();
    // The coroutine takes everything as parameters, which its frame keeps. Captures would be lost
    // once this lambda goes out of scope.
    const auto push = [](QPointer<Navigator> n, QString name, std::function<QWidget*()> page) -> QCoro::Task<> {
      if (!n) co_return;
      auto route = std::make_unique<Route>(RouteSettings{name, {}}, [page](Route&) -> QWidget* { return page(); });
      (void)co_await n->pushRoute(std::move(route));
    };
    fireAndForget(push(nav.get(), QStringLiteral("home"), [] { return new QWidget; }), "test.home");
    fireAndForget(push(nav.get(), QStringLiteral("page"), [make] { return static_cast<QWidget*>(make()); }), "test.page");
    (void)drive([&] { return nav->currentRoute() && qobject_cast<Page*>(nav->currentRoute()->page()); });
    // Null if the page did not become the current route within the time limit.
    return nav->currentRoute() ? qobject_cast<Page*>(nav->currentRoute()->page()) : nullptr;
  }
  // Leaves the page under test.
  void leavePage() {
    nav->pop();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  void settle() {
    // Six rounds of 20 ms let work that starts further work finish, 120 ms of clock time in all.
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  template <typename T = QWidget>
  static T* find(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<T*> found = root->findChildren<T*>(name);
    return found.isEmpty() ? nullptr : found.first();
  }
  template <typename T = QWidget>
  static int count(QWidget* root, const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(root->findChildren<T*>(name).size());
  }
  static QStringList textsOf(QWidget* root, const QString& name) {
    QStringList out;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLabel* l : root->findChildren<QLabel*>(name)) out << l->text();
    return out;
  }
  static void click(QWidget* w) {
    // A missing widget fails the test but only returns from click(), so the caller runs on.
    ASSERT_TRUE(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
  }

  RecordingPresenter snacks;
  std::unique_ptr<Navigator> nav;
};
