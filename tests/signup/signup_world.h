#pragma once

// The app started signed out on the fake backend, driven through its real
// screens: snack bars are recorded, dialogs and sheets are routes of the
// navigator as in the app.

#include "auth/auth_test_support.h"
#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/i18n/locale_controller.h"
#include "core/shared/services/api/shared_network.h"
#include "core/theme/app_theme.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "shell/navigation/shell_design_ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSslConfiguration>
#include <QTest>

#include <functional>

class SignupWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    ShellDesignPorts::install();
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  void TearDown() override {
    app.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  bool driveUntil(const std::function<bool()>& done, int limitMs = kDriveLimitMs) {
    return ::driveUntil(clock, done, limitMs);
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      clock.advance(Millis(0));
      QCoreApplication::processEvents();
    }
  }

  // Starts the app; the splash opens the sign-in screen.
  void open() {
    app = std::make_unique<MyApp>();
    app->resize(900, 900);
    app->show();
    ASSERT_TRUE(driveUntil([&] { return nav()->currentName() == "/login"; }));
    settle();
  }
  // Pushes `name` over the current route and waits until it is on top.
  void push(const QString& name, const QVariant& arguments = {}) {
    QPointer<Navigator> n(nav());
    fireAndForget([](QPointer<Navigator> n, QString name, QVariant arguments) -> QCoro::Task<> {
      if (n) (void)co_await n->push(name, arguments);
    }(n, name, arguments), QStringLiteral("test.push"));
    ASSERT_TRUE(driveUntil([&] { return nav()->currentName() == name && top(); }));
    settle();
  }

  Navigator* nav() const { return app->navigator(); }
  // The page of the route on top.
  QWidget* top() const {
    const Route* route = nav()->currentRoute();
    return route ? route->page() : nullptr;
  }
  template <typename T>
  T* find(const char* name) const {
    QWidget* page = top();
    return page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  QLineEdit* editor(const char* field) const {
    auto* f = find<HalvixTextField>(field);
    return f ? qobject_cast<QLineEdit*>(f->editor()) : nullptr;
  }
  void type(const char* field, const QString& text) {
    QLineEdit* line = editor(field);
    ASSERT_TRUE(line) << field;
    line->selectAll();
    line->del();
    QTest::keyClicks(line, text);
  }
  void press(const char* name) {
    auto* button = find<HalvixButton>(name);
    ASSERT_TRUE(button) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  QString snackText() const { return snacks.lastText(); }

  // Saves the window as "<name>.png" under the shot folder's "auth".
  void shot(const QString& name) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("auth"));
    QDir().mkpath(dir.path());
    EXPECT_TRUE(app->grab().save(dir.filePath(name + ".png")));
  }
  // Saves the window as "<prefix>_<light|dark>_<en|ar>.png" under the shot
  // folder's "auth"; ends in Arabic and dark.
  void shoot(const QString& prefix) {
    for (const char* lang : {"en", "ar"}) {
      runTask(LocaleController::instance().setLocale(AppLocale(lang)));
      settle();
      for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
        runTask(AppTheme::setMode(mode));
        clock.advance(Millis(1000));
        settle();
        shot(QString("%1_%2_%3").arg(prefix, mode == HalvixThemeMode::light ? "light" : "dark", lang));
      }
    }
  }
  // Back to the system's language and look. The theme's blend runs on this
  // test's clock, so it ends here.
  void restoreLook() {
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    clock.advance(Millis(1000));
    settle();
  }

  static FakeReply ok(const QJsonValue& data = QJsonValue()) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply refused(int status, const char* message) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
  }
  // Makes the next requests fail in transport: the server's certificate is
  // no longer trusted (the settings put the trust back at the end).
  void breakTransport() {
    trusted = QSslConfiguration::defaultConfiguration();
    QSslConfiguration systemOnly = trusted;
    systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(systemOnly);
    SharedNetwork::manager().clearConnectionCache();
  }
  void mendTransport() {
    QSslConfiguration::setDefaultConfiguration(trusted);
    SharedNetwork::manager().clearConnectionCache();
  }

  QSslConfiguration trusted;
  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};
