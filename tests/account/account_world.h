/*
 * Lays a fixture over TestWorld in which a test plays both the server and the user. A test sets
 * backend replies built with ok and refused, opens a page, then presses and types through Qt's own
 * test events. Replies and timers move on only as drive or settle advances the fake clock and runs
 * the event loop, so one of them follows an action before its result is checked. An open dialog is
 * reached through panel and finished through answer.
 */
#pragma once

// A signed-in user for the account and security pages: dialogs and sheets
// are held as real panels until the test answers them, snack bars are
// recorded, and the helpers type, press and drive the fake clock.

#include "shell_actions/panel_harness.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

class AccountWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    HalvixOverlayPresenter::setInstance(&panels);
  }
  void TearDown() override {
    // The presenter points into this fixture, so it is cleared first; the pointer would otherwise
    // outlast the harness.
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data = QJsonValue()) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply refused(int status, const QString& message = QStringLiteral("Refused")) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
  }

  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  void settle() {
    // Six steps of 20 ms move the clock 120 ms in all, with events handled after each, so work
    // that one step queues can run in the next.
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
  }
  template <typename T = QWidget>
  static T* find(QWidget* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
  }
  static void type(HalvixTextField* field, const QString& text) {
    ASSERT_TRUE(field);
    auto* line = qobject_cast<QLineEdit*>(field->editor());
    ASSERT_TRUE(line);
    line->selectAll();
    line->del();
    QTest::keyClicks(line, text);
  }
  QWidget* panel() const {
    PanelHarness::Panel* p = panels.open();
    return p ? p->widget.get() : nullptr;
  }
  void answer(const QVariant& value) {
    PanelHarness::Panel* p = panels.open();
    ASSERT_TRUE(p);
    p->result.complete(value);
  }
  int sent(const QString& path) const { return int(backend.requestsTo(path).size()); }

  PanelHarness panels;
};
