/*
 * Extends the common test world with what tests of pages need: a signed-in user, a presenter that
 * catches sheets, and reply builders for the fake backend. A test typically scripts replies, opens
 * a widget, turns the event loop with drive() or settle(), and then looks at widgets by name. Time
 * is the fake clock's, so waiting in a test also moves the time the code sees.
 */
#pragma once

// A signed-in user for the privacy pages: the dialogs and sheets they open
// are held as real panels until the test answers them, snack bars are
// recorded, and the grant helpers build the server's grant lists.

#include "shell_actions/panel_harness.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/services/location/user_location_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

class PrivacyWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    HalvixOverlayPresenter::setInstance(&panels);
    // A default for pages that ask for connections; a test that needs some registers its own reply
    // on the same path.
    backend.on("GET", "/connections/list", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray()}}));
  }
  void TearDown() override {
    // The presenter holds a plain pointer to the panels member, so it is cleared before the
    // fixture goes away.
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  static QJsonObject grant(const QString& id, const QString& consumer, std::optional<QString> expires,
                           const QString& precision = QStringLiteral("exact"), const QString& name = {}) {
    QJsonObject g{{"id", id}, {"consumerKind", "user"}, {"consumerId", consumer}, {"precision", precision}};
    // No end means the key is absent, not null.
    if (expires) g.insert("expiresAtUtc", *expires);
    if (!name.isEmpty()) g.insert("displayName", name);
    return g;
  }
  static FakeReply grants(const QJsonArray& list) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", list}});
  }
  static FakeReply ok(const QJsonValue& data = QJsonValue()) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply failure() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, 500); }
  QString minutesFromNow(int minutes) const { return clock.nowUtc().addSecs(minutes * 60).toString(Qt::ISODateWithMs); }

  // Turns the event loop, moving the fake clock a little, until `done`.
  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  void settle() {
    // Six rounds of 20 ms move the clock by 120 ms, which tests with time limits must allow for.
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  static void click(QWidget* w) {
    // Fails the test on a missing widget but returns from this helper alone; the caller carries
    // on.
    ASSERT_TRUE(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
  }
  template <typename T = QWidget>
  static T* visible(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    for (T* w : root->findChildren<T*>(name))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  // The open panel's widget.
  QWidget* panel() const {
    PanelHarness::Panel* p = panels.open();
    return p ? p->widget.get() : nullptr;
  }
  void answer(bool yes) {
    PanelHarness::Panel* p = panels.open();
    ASSERT_TRUE(p);
    p->result.complete(QVariant(yes));
  }

  PanelHarness panels;
};
