/*
 * Builds a signed-in app around one 520 by 720 window for each test and takes it down again
 * afterwards. SetUp registers the messenger and navigator through static setters, so they are
 * shared state that TearDown has to clear. Between the two, a test scripts replies with ok and
 * failure, then moves the test clock with driveUntil or settle.
 */
#pragma once

// The world of the home screen's card tests and the energy tests: the fake
// backend with a signed-in user, the theme root, a snack bar over a window,
// a navigator stand-in that records where the app was sent, and shots.

#include "support/test_world.h"

#include "core/i18n/locale_controller.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

class RecordingAppNavigator final : public AppNavigator {
public:
  // Both kinds of push land in the same list and drop their arguments, so a test sees the order of
  // routes but not which kind was used.
  void pushNamed(const QString& route, const QVariantMap& = {}) override { pushed.append(route); }
  void pushNamedAndRemoveAll(const QString& route, const QVariant& = {}) override { pushed.append(route); }
  QStringList pushed;
};

class WidgetWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"));
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    window = std::make_unique<QWidget>();
    window->resize(520, 720);
    window->show();
    messenger = new InWindowMessenger(window.get());
    MessageService::setMessenger(messenger);
    AppNavigator::setKey(&navigator);
  }
  // The static pointers are cleared before window.reset() deletes the messenger, a child of the
  // window. A subclass that owns another child of the window in a unique_ptr must reset it before
  // calling this, or it is deleted twice.
  void TearDown() override {
    AppNavigator::setKey(nullptr);
    MessageService::setMessenger(nullptr);
    window.reset();
    themeRoot.reset();
    TestWorld::TearDown();
  }

  bool driveUntil(const std::function<bool()>& done, int limitMs = kDriveLimitMs) {
    return ::driveUntil(clock, done, limitMs);
  }
  // Ten steps of 30 ms move the test clock by 300 ms, with events run after each step. Whatever
  // runs on real time still needs QTest::qWait.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(30));
      QCoreApplication::processEvents();
    }
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static FakeReply failure(const QString& message, int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
  }

  static QDir shotDir(const char* area) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath(QLatin1String(area)));
    QDir().mkpath(dir.path());
    return dir;
  }
  // Without a locale this passes nullopt, so a language set by an earlier call is not kept.
  void setLook(HalvixThemeMode mode, const char* locale = nullptr) {
    runTask(AppTheme::setMode(mode));
    runTask(LocaleController::instance().setLocale(locale ? std::optional<AppLocale>(AppLocale(locale)) : std::nullopt));
    settle();
  }

  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<QWidget> window;
  InWindowMessenger* messenger = nullptr;
  RecordingAppNavigator navigator;
};
