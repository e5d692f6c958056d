#pragma once

// A signed-in member for the support access pages: dialogs are held as real
// panels until the test answers them, snack bars are recorded, and the
// helpers build the backend's answers.

#include "shell_actions/panel_harness.h"
#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QWidget>

class SupportAccessWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    presenter.panels = &panels;
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data = QJsonValue()) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply failure(const QString& message = QStringLiteral("boom"), int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
  }
  static QJsonObject request(const QString& grantId, const QJsonValue& code, int seconds,
                             const QString& delivery = QStringLiteral("app")) {
    QJsonObject r{{"grantId", grantId}, {"codeDelivery", delivery}, {"requestedBy", "agent@halvix.test"},
                  {"reason", "Your camera keeps dropping"}, {"scopeDescription", "Look at your device list"},
                  {"expiresInSeconds", seconds}};
    if (!code.isUndefined()) r.insert("code", code);
    return r;
  }
  void pending(const QJsonArray& codes) {
    backend.on("GET", "/support/access/my-pending-code", ok(QJsonObject{{"codes", codes}}));
  }
  void live(const QJsonArray& sessions) {
    backend.on("GET", "/support/access/my-active", ok(QJsonObject{{"sessions", sessions}}));
  }
  QJsonObject session(const QString& grantId, std::optional<qint64> endsInMs) const {
    QJsonObject s{{"grantId", grantId}, {"supportEmail", "lena@support.halvix.test"}, {"reason", "Billing question"},
                  {"scopeDescription", "Read your invoices"}};
    if (endsInMs) s.insert("sessionExpiresUtc", clock.nowUtc().addMSecs(*endsInMs).toString(Qt::ISODateWithMs));
    return s;
  }

  // Every route of the member's support access stops answering.
  void goSilent() {
    for (const char* path : {"/support/access/my-pending-code", "/support/access/my-active"})
      backend.on("GET", path, FakeReply::never());
  }
  // Moves the clock past the REST client's deadlines until `done`.
  bool outwait(const std::function<bool()>& done) {
    return QTest::qWaitFor([&] {
      clock.advance(Millis(2000));
      QCoreApplication::processEvents();
      return done();
    }, kDriveLimitMs);
  }
  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  // Turns the event loop a little without moving the clock far.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(1));
      QCoreApplication::processEvents();
    }
  }
  // Answers the open dialog.
  void answer(bool yes) {
    PanelHarness::Panel* p = panels.open();
    ASSERT_TRUE(p);
    p->result.complete(QVariant(yes));
  }
  bool dialogOpen() { return drive([this] { return panels.open() != nullptr; }, 3000); }
  template <typename T = QWidget>
  static T* named(QWidget* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
  }

  PanelHarness panels;
  RecordingPresenter presenter;
};
