// The call console from the keyboard: Tab reaches every control as a
// reader names it, where it is drawn, in the order the console reads (top
// to bottom, then left to right) with End call last; controls that hid
// themselves come back for Tab and stay while it moves among them; a sheet
// drawn again keeps the keyboard on the entry it was on.

#include "call_screens_world.h"

#include "support/access_tree.h"
#include "support/run_task.h"

#include "core/i18n/locale_controller.h"
#include "features/calls/services/call_current.h"

#include <QAccessible>
#include <QApplication>

namespace {

class CallKeyboardTest : public CallScreensWorld {
protected:
  // What Tab visits from the first stop until it comes round again.
  QList<QWidget*> tabChain() {
    QList<QWidget*> out;
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    QWidget* first = nullptr;
    for (int i = 0; i < 60; ++i) {
      QWidget* focus = QApplication::focusWidget();
      if (focus && focus == first) break;
      if (focus && !first) first = focus;
      if (focus && !out.contains(focus)) out.append(focus);
      QTest::keyClick(focus ? focus : window.get(), Qt::Key_Tab);
      settle(5);
    }
    // From the console's first control, wherever the focus started.
    const qsizetype start = std::max<qsizetype>(0, out.indexOf(find("call-console-minimize")));
    return out.mid(start) + out.mid(0, start);
  }
  QString describe(const QList<QWidget*>& chain) const {
    QStringList out;
    for (QWidget* w : chain) {
      const QRect r(w->mapTo(window.get(), QPoint()), w->size());
      out << QStringLiteral("%1@%2,%3").arg(w->objectName()).arg(r.center().x()).arg(r.center().y());
    }
    return out.join(", ");
  }
  static QString nameOf(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
  }
  bool shownControl(const char* key) const {
    QWidget* w = find(key);
    return w && w->isVisibleTo(window.get());
  }
};

TEST_F(CallKeyboardTest, TabReachesEveryControlByNameWhereItIsDrawnInReadingOrder) {
  videoCall();
  openConsole();
  settle(100);
  const QList<QWidget*> chain = tabChain();
  const std::string text = describe(chain).toStdString();
  QStringList keys, unnamed, misplaced;
  for (QWidget* w : chain) {
    keys << w->objectName();
    if (nameOf(w).trimmed().isEmpty()) unnamed << w->objectName();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    const QRect drawn(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (!iface || iface->rect() != drawn || drawn.isEmpty()) misplaced << w->objectName();
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
  EXPECT_TRUE(misplaced.isEmpty()) << misplaced.join(", ").toStdString();
  for (const char* key : {"call-console-minimize", "call-console-add-people", "call-console-switch-camera",
                          "call-console-effects", "call-console-more", "call-console-reactions", "call-console-camera",
                          "call-console-audio", "call-console-mic", "call-console-end"}) {
    if (!shownControl(key)) continue;
    EXPECT_TRUE(keys.contains(key)) << key << " not in: " << text;
  }
  // Reading order by the controls' centres: a control on the same line
  // (centres within half its height) comes after the one on its left.
  for (qsizetype i = 1; i < chain.size(); ++i) {
    const QRect a(chain[i - 1]->mapTo(window.get(), QPoint()), chain[i - 1]->size());
    const QRect b(chain[i]->mapTo(window.get(), QPoint()), chain[i]->size());
    const bool sameLine = std::abs(a.center().y() - b.center().y()) <= std::min(a.height(), b.height()) / 2;
    EXPECT_TRUE(sameLine ? a.center().x() < b.center().x() : a.center().y() < b.center().y()) << text;
  }
  EXPECT_EQ(keys.isEmpty() ? QString() : keys.last(), "call-console-end") << text;
}

TEST_F(CallKeyboardTest, HiddenControlsComeBackForTabAndStayWhileItMoves) {
  videoCall();
  openConsole();
  settle(100);
  clock.advance(HalvixCallConsoleController::hideAfter + Millis(400));
  settle(300);
  ASSERT_FALSE(shownControl("call-console-mic"));
  const QList<QWidget*> chain = tabChain();
  QStringList keys;
  for (QWidget* w : chain) keys << w->objectName();
  EXPECT_TRUE(keys.contains("call-console-mic")) << describe(chain).toStdString();
  EXPECT_TRUE(keys.contains("call-console-add-people")) << describe(chain).toStdString();

  // Each Tab starts the timer again; once the keyboard has left them, they
  // hide as before.
  for (int i = 0; i < 3; ++i) {
    clock.advance(HalvixCallConsoleController::hideAfter - Millis(1000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle(300);
    EXPECT_TRUE(shownControl("call-console-mic")) << i;
  }
  window->setFocusPolicy(Qt::StrongFocus);
  window->setFocus(Qt::OtherFocusReason);
  settle(50);
  clock.advance(HalvixCallConsoleController::hideAfter - Millis(1000));
  settle(300);
  EXPECT_TRUE(shownControl("call-console-mic")) << "the keyboard's leaving gives them the whole delay";
  clock.advance(Millis(1400));
  settle(300);
  EXPECT_FALSE(shownControl("call-console-mic"));
}

// A pause with the keyboard on a control neither hides the controls nor
// moves the keyboard: the next Space still presses what the user was on.
TEST_F(CallKeyboardTest, APauseOnAControlKeepsTheControlsAndTheKeyboardWhereTheyAre) {
  for (const char* key : {"call-console-mic", "call-console-end", "call-console-minimize"}) {
    SCOPED_TRACE(key);
    videoCall();
    openConsole();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Tab by Tab to the control, as the user does.
    window->setFocusPolicy(Qt::StrongFocus);
    window->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != key; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      settle(5);
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName(), key);
    for (int i = 0; i < 3; ++i) {
      clock.advance(HalvixCallConsoleController::hideAfter + Millis(400));
      settle(300);
    }
    EXPECT_TRUE(shownControl("call-console-mic"));
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), key);
    EXPECT_EQ(calls().phase(), CallPhase::inCall);
    EXPECT_TRUE(acts.isEmpty()) << acts.join(", ").toStdString();
    window.reset();
  }

  // A tap that hides the controls keeps the keyboard off End call; Tab
  // brings them back at the first control.
  videoCall();
  openConsole();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  find("call-console-mic")->setFocus(Qt::TabFocusReason);
  QTest::mouseClick(console, Qt::LeftButton, {}, QPoint(console->width() / 2, console->height() / 3));
  clock.advance(Millis(1000));
  settle(300);
  ASSERT_FALSE(shownControl("call-console-mic"));
  QWidget* focus = QApplication::focusWidget();
  EXPECT_FALSE(focus && focus->objectName() == "call-console-end");
  QTest::keyClick(focus ? focus : window.get(), Qt::Key_Space);
  settle(50);
  EXPECT_TRUE(acts.isEmpty()) << acts.join(", ").toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  settle(300);
  EXPECT_TRUE(shownControl("call-console-mic"));
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "call-console-minimize");
}

// The controls that turn something on and off are read with their state,
// by names in the reader's language.
TEST_F(CallKeyboardTest, TogglesTellTheirStateToAReader) {
  videoCall();
  openConsole();
  settle(100);
  const auto read = [&](const char* key) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(find(key));
    return iface ? std::pair{iface->text(QAccessible::Name), iface->state()} : std::pair{QString(), QAccessible::State()};
  };
  const auto [micName, micOn] = read("call-console-mic");
  EXPECT_EQ(micName, "Microphone");
  EXPECT_TRUE(micOn.checkable);
  EXPECT_TRUE(micOn.checked);
  EXPECT_TRUE(read("call-console-camera").second.checked);

  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  find("call-console-mic")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(find("call-console-mic"), Qt::Key_Space);
  settle(100);
  ASSERT_TRUE(CurrentCall::micMuted(&calls()));
  EXPECT_FALSE(read("call-console-mic").second.checked) << "muted";
  console->controller().calls().toggleMute();
  settle(100);
  EXPECT_TRUE(read("call-console-mic").second.checked);
  // The reader's press turns it as the key does.
  QAccessibleInterface* mic = QAccessible::queryAccessibleInterface(find("call-console-mic"));
  ASSERT_TRUE(mic && mic->actionInterface());
  mic->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  settle(100);
  EXPECT_TRUE(CurrentCall::micMuted(&calls()));

  window.reset();
  runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("de"))));
  videoCall();
  openConsole();
  settle(100);
  EXPECT_EQ(read("call-console-mic").first, "Mikrofon");
  EXPECT_NE(read("ai-one-to-one-assistant").first, "AI assistant");
  EXPECT_FALSE(read("ai-one-to-one-assistant").first.isEmpty());
  window.reset();
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// The page around the call holds the keys while the call shows (it hears
// Back): Tab from there brings the hidden controls back as well, and the
// keyboard goes to the first of them.
TEST_F(CallKeyboardTest, TabFromThePageHoldingTheCallBringsTheControlsBack) {
  videoCall();
  openConsole();
  window->setFocusPolicy(Qt::StrongFocus);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->setFocus(Qt::OtherFocusReason);
  clock.advance(HalvixCallConsoleController::hideAfter + Millis(400));
  settle(300);
  ASSERT_FALSE(shownControl("call-console-mic"));
  ASSERT_EQ(QApplication::focusWidget(), window.get());
  QTest::keyClick(window.get(), Qt::Key_Tab);
  settle(300);
  EXPECT_TRUE(shownControl("call-console-mic"));
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus && console->isAncestorOf(focus));
  EXPECT_EQ(focus->objectName(), "call-console-minimize");
}

// A sheet draws its entries anew with each change of the call and with
// its own toggles: the keyboard stays on the entry it was on, in the sheet.
TEST_F(CallKeyboardTest, ASheetDrawnAgainKeepsTheKeyboardOnItsEntry) {
  const auto focusedName = [] {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(nobody)");
  };
  voiceCall();
  openConsole();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  click(find("call-console-audio"));
  ASSERT_TRUE(driveUntil(clock, [&] { return shown("call-audio-sheet"); }));
  find("call-audio-mute-output")->setFocus(Qt::TabFocusReason);
  for (const bool muted : {true, false}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(calls().devices().outputMuted(), muted);
    EXPECT_EQ(focusedName(), "call-audio-mute-output") << "after the tile's toggle to " << muted;
  }

  // The same when the call changes under an open sheet.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(driveUntil(clock, [&] { return !shown("call-audio-sheet"); }));
  click(find("call-console-more"));
  ASSERT_TRUE(driveUntil(clock, [&] { return shown("call-more-sheet"); }));
  find("call-more-mic-mode")->setFocus(Qt::TabFocusReason);
  CallMediaState media = calls().media();
  media.remoteScreenSharing = true;
  calls().setMediaState(media);
  settle();
  EXPECT_EQ(focusedName(), "call-more-mic-mode");
  EXPECT_TRUE(find("call-more-sheet")->isAncestorOf(QApplication::focusWidget()));
  EXPECT_TRUE(acts.isEmpty()) << acts.join(", ").toStdString();
}

}  // namespace
