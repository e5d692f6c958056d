#pragma once

// Device screens against the fake backend: a signed-in fresh world with the
// app theme running, snack bars recorded, the device hub on the backend, and
// helpers to host a screen offscreen, wait for the network and take shots.

#include "support/fake_hub.h"
#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"

#include <QDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

class DeviceScreenWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    // The look every shot is taken in, whatever an earlier test chose.
    runTask(AppTheme::setDesign(HalvixDesign::tidal));
    runTask(AppTheme::setPalette(HalvixPalette::tidal));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
    presenter.panels = &HalvixOverlayPresenter::inWindow();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    MessageService::setMessenger(nullptr);
    hosted.reset();
    settle();
    HalvixOverlayPresenter::setInstance(nullptr);
    themeRoot.reset();
    TestWorld::TearDown();
  }

  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply failure(int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Request failed"}}, status);
  }
  // Turns the event loop (real time, the clock stands still) until `done`.
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  // Lets queued work and loopback traffic through.
  static void settle(int ms = 30) { QTest::qWait(ms); }

  // Theme changes blend in over the clock.
  void settleTheme() {
    clock.advance(Millis(1000));
    settle(60);
  }

  // Shows `screen` offscreen at the size, as the only window.
  template <typename Screen>
  Screen* host(Screen* screen, QSize size = QSize(1000, 760)) {
    MessageService::setMessenger(nullptr);
    hosted.reset(screen);
    screen->resize(size);
    screen->show();
    MessageService::setMessenger(new InWindowMessenger(screen));
    return screen;
  }

  template <typename T>
  static T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
  }

  // Light and dark of the current design, then a right-to-left language in
  // light: Persian unless `rtlLanguage` names another ("ar").
  void shots(const QString& area, const QString& name, QWidget* window, const std::function<void()>& restyled = {},
             const QString& rtlLanguage = QStringLiteral("fa")) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath(area));
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      if (restyled) restyled();
      EXPECT_TRUE(window->grab().save(dir.filePath(
          QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"))));
    }
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale(rtlLanguage)));
    window->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    if (restyled) restyled();
    EXPECT_TRUE(window->grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, rtlLanguage))));
    runTask(LocaleController::instance().setLocale(std::nullopt));
    window->setLayoutDirection(Qt::LeftToRight);
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }

  FakeHub deviceHub{backend, QStringLiteral("/SignalRConnectionHub")};
  RecordingPresenter presenter;
  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<QWidget> hosted;
};
