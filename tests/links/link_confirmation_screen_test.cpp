// The confirmation that a call link shows before anything starts, as drawn
// over the real app: cancelling starts nothing; a shot for a look.

#include "links_test_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/services/calls/call_manager.h"
#include "core/shared/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"

#include <QDir>
#include <QLabel>
#include <QTest>

namespace {

QCoro::Task<> handleAndMark(QUrl link, bool* done) {
  co_await AppLinkService::instance().handleUri(link);
  *done = true;
}

class LinkConfirmationScreenTest : public TestWorld {
protected:
  void TearDown() override {
    app.reset();
    TestWorld::TearDown();
  }
  void turn(int n = 10) {
    for (int i = 0; i < n; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  std::unique_ptr<MyApp> app;
};

TEST_F(LinkConfirmationScreenTest, ACallLinkAsksOverTheAppAndCancelStartsNothing) {
  app = std::make_unique<MyApp>();
  app->resize(900, 700);
  app->show();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    turn(1);
    return app->navigator() && app->navigator()->currentName() == "/login";
  }, 8000));
  QStringList shown;
  AppLinkPorts ports;
  ports.showMessage = [&](const QString& text) { shown.append(text); };
  AppLinkService::instance().setPorts(std::move(ports));  // the real dialog asks

  bool done = false;
  handleAndMark(QUrl("halvix://call/Ann%20Lee?video=true"), &done);
  HalvixButton* cancel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    turn(1);
    cancel = app->findChild<HalvixButton*>("halvix-dialog-cancel");
    return cancel && cancel->isVisible();
  }, 5000));
  turn(20);
  auto* body = app->findChild<QLabel*>("app-link-confirm-body");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text(), "A link is asking Halvix to call “Ann Lee”. Only continue if you requested this.");
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("links"));
  QDir().mkpath(dir.path());
  EXPECT_TRUE(app->grab().save(dir.filePath("call_link_confirmation.png")));

  QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    turn(1);
    return done;
  }, 5000));
  EXPECT_TRUE(shown.isEmpty()) << "nothing was started, so nothing failed";
  EXPECT_EQ(CallManager::instance().initializeCount(), 0);
}

}  // namespace
