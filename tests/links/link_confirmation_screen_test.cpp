// The confirmation that a call link shows before anything starts, as drawn
// over the real app: cancelling starts nothing; a shot for a look.

#include "links_test_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/calls/services/call_manager.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "features/shortcuts/services/shortcut_runner.h"

#include <QDir>
#include <QLabel>
#include <QTest>

namespace {

// A QCoro task starts at once and goes on when its handle is dropped, so the test can pump events
// while the link waits for an answer. The link comes by value because the coroutine outlives the
// call; the flag behind done must outlive the handling.
QCoro::Task<> handleAndMark(QUrl link, bool* done) {
  co_await AppLinkService::instance().handleUri(link);
  *done = true;
}

class LinkConfirmationScreenTest : public TestWorld {
protected:
  // The window goes first, while the runner and the world it was built on still exist. The runner
  // is process-wide: left set, it would reach the next test.
  void TearDown() override {
    app.reset();
    ShortcutRunner::setInstance(nullptr);
    TestWorld::TearDown();
  }
  // A fatal assertion in here ends this function alone, so the caller wraps it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void openSignedIn() {
    signIn();
    app = std::make_unique<MyApp>();
    app->resize(900, 700);
    app->show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      turn(1);
      return app->navigator() && app->navigator()->currentName().startsWith("/dashboard");
    }, 8000));
  }
  // Timers on the test clock fire without real waiting, and what they post runs before the next
  // step. turn(20) is 20 x 50 = 1000 ms of that clock.
  void turn(int n = 10) {
    for (int i = 0; i < n; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  std::unique_ptr<MyApp> app;
};

TEST_F(LinkConfirmationScreenTest, ACallLinkAsksOverTheAppAndCancelStartsNothing) {
  signIn();
  app = std::make_unique<MyApp>();
  app->resize(900, 700);
  app->show();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    turn(1);
    return app->navigator() && app->navigator()->currentName() != "/" && !app->navigator()->currentName().isEmpty();
  }, 8000));
  QStringList shown;
  AppLinkPorts ports;
  ports.showMessage = [&](const QString& text) { shown.append(text); };
  AppLinkService::instance().setPorts(std::move(ports));  // the real dialog asks

  bool done = false;
  // Right-to-left letters in the id: isolated, they leave the sentence around them as it is.
  handleAndMark(QUrl(QString("halvix://call/") + QString::fromUtf8("%D7%A9%D7%9C%D7%95%D7%9D%20Lee") + "?video=true"), &done);
  HalvixButton* cancel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    turn(1);
    cancel = app->findChild<HalvixButton*>("halvix-dialog-cancel");
    return cancel && cancel->isVisible();
  }, 5000));
  turn(20);
  auto* body = app->findChild<QLabel*>("app-link-confirm-body");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text(), QString::fromUtf8("A link is asking Halvix to call “\u2068שלום Lee\u2069”. Only continue if you "
                                            "requested this."));
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("links"));
  // QPixmap::save makes no folders, so the path has to exist before the shot.
  QDir().mkpath(dir.path());
  EXPECT_TRUE(app->grab().save(dir.filePath("call_link_confirmation.png")));

  // Read before the click and compared after it: signing in may have initialized calls already, so
  // a fixed number would prove nothing about the link.
  const int initialized = CallManager::instance().initializeCount();
  QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    turn(1);
    // The flag is set once handleUri has finished. Checked sooner, the expectations below would
    // hold merely because the answer had not been handled yet.
    return done;
  }, 5000));
  EXPECT_TRUE(shown.isEmpty()) << "nothing was started, so nothing failed";
  EXPECT_EQ(CallManager::instance().initializeCount(), initialized);
  EXPECT_FALSE(CallManager::instance().isCallLive());
}

// A shortcut whose name carries a right-to-left override: the prompt shows
// the name isolated and without the override, so the warning reads as written.
TEST_F(LinkConfirmationScreenTest, AShortcutNameWithARightToLeftOverrideIsShownIsolated) {
  class OverridingRunner final : public ShortcutRunner {
  public:
    QCoro::Task<std::optional<ShortcutPreview>> preview(QString) override {
      // The name and the action both carry U+202E, so the search through the whole body also
      // catches an override that comes in with the action.
      co_return ShortcutPreview{QString::fromUtf8("\u202Elanimret.exe"), {QString::fromUtf8("Turn on \u202EHeater")}};
    }
  };
  ShortcutRunner::setInstance(std::make_unique<OverridingRunner>());
  ASSERT_NO_FATAL_FAILURE(openSignedIn());
  AppLinkService::instance().setPorts({});
  bool done = false;
  handleAndMark(QUrl("halvix://shortcut/run?id=s1"), &done);
  HalvixButton* cancel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    turn(1);
    cancel = app->findChild<HalvixButton*>("halvix-dialog-cancel");
    return cancel && cancel->isVisible();
  }, 5000));
  turn(20);
  auto* body = app->findChild<QLabel*>("app-link-confirm-body");
  ASSERT_TRUE(body);
  // With the override left in, "lanimret.exe" would be drawn as "exe.terminal". Without it the
  // letters keep their stored order, and the isolates U+2068 and U+2069 shut the name off from the
  // warning.
  EXPECT_FALSE(body->text().contains(QChar(0x202E)));
  EXPECT_TRUE(body->text().contains(QString::fromUtf8("“\u2068lanimret.exe\u2069”"))) << body->text().toStdString();
  EXPECT_TRUE(body->text().endsWith("Only continue if you requested this."));
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("links"));
  QDir().mkpath(dir.path());
  EXPECT_TRUE(app->grab().save(dir.filePath("shortcut_link_rtl_override.png")));
  QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    turn(1);
    return done;
  }, 5000));
}

}  // namespace
