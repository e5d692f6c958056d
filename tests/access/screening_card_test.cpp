// A screened call's card in the running program, on the pages it used to
// cover: it docks below the page, so no control of the page lies under it;
// its buttons follow the page's controls in Tab order; its transcript is
// text for a reader. The shots (access/screening_*.png, *_150 and *_200 at
// one and a half and twice the scale) show each page with the card.

#include "access_world.h"

#include "core/design_system/halvix_focus.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "features/ai_calls/live/ai_call_live.h"
#include "features/ai_calls/presentation/widgets/ai_screening_host.h"
#include "host_window.h"

#include <QAbstractItemView>
#include <QDir>
#include <QLineEdit>

#include <functional>
#include <memory>

namespace {

class ScreeningCardTest : public AccessWorld {
protected:
  void TearDown() override {
    AiCallLive::controller().dismiss();
    AccessWorld::TearDown();
    window.reset();
  }
  static qreal scale() {
    const qreal s = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    return s > 0 ? s : 1;
  }
  // In the program's own window, which holds the program as its content, or
  // with the program as the window.
  void signIn(bool inProgramWindow = false) {
    const QSize size(qRound(1280 / scale()), qRound(800 / scale()));
    if (inProgramWindow) {
      window = std::make_unique<HostWindow>();
      ASSERT_TRUE(window->Open(QStringLiteral("halvix"), QPoint(0, 0), size));
      app = std::make_unique<MyApp>();
      window->EmbedContent(app.get());
      window->ShowNormal();
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
      ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/login" && !nav()->isAnimating(); }));
      settle();
    } else {
      ASSERT_NO_FATAL_FAILURE(open(size));
    }
    auto* who = qobject_cast<QLineEdit*>(page()->findChild<HalvixTextField*>("login-identifier")->editor());
    auto* secret = qobject_cast<QLineEdit*>(page()->findChild<HalvixTextField*>("login-password")->editor());
    QTest::keyClicks(who, demo.printed("account"));
    QTest::keyClicks(secret, demo.printed("password"));
    QTest::keyClick(secret, Qt::Key_Return);
    // A loaded machine shows the dashboard's controls some turns after the page.
    ASSERT_TRUE(waitFor([&] {
      return nav()->currentName() == "/dashboard" && shell() && !nav()->isAnimating() && HalvixFocus::first(page());
    }));
    settle(600);
  }
  void screen() {
    AiScreeningController& c = AiCallLive::controller();
    c.onCallStarted(ScreenedCall{"c1", "inbound", "room-1"});
    c.onTranscript("c1", TranscriptSpeaker::callee, "Hi, it's Dana from the garage about your car.");
    c.onTranscript("c1", TranscriptSpeaker::ai, "Thanks, Dana. What is it about?");
    c.onTranscript("c1", TranscriptSpeaker::callee, "The brakes are done; it is ready from four.");
    settle(400);
  }
  std::unique_ptr<HostWindow> window;
  // What is on screen: the program's window, else the program.
  QWidget* screenTop() const { return window ? static_cast<QWidget*>(window.get()) : app.get(); }
  AiScreeningHost* card() const {
    return dynamic_cast<AiScreeningHost*>(app->findChild<QWidget*>(QStringLiteral("ai-screening-host")));
  }

  // The page's controls that lie (in part) in `band` of the window; with
  // `keptClearOnly`, those of what bars keep clear of (the bottom bar, the
  // composer).
  QStringList controlsUnder(const QRect& band, bool keptClearOnly = false) const {
    const auto keptClear = [](QWidget* w) {
      for (QWidget* p = w; p; p = p->parentWidget())
        if (HalvixSnackbar::keepsClear(p)) return true;
      return false;
    };
    QStringList covered;
    for (QWidget* w : HalvixFocus::controlsIn(page()->parentWidget())) {
      if (!HalvixFocus::canTake(w)) continue;
      if (keptClearOnly && !keptClear(w)) continue;
      const QRect shown = w->visibleRegion().boundingRect();
      if (shown.isEmpty()) continue;
      if (QRect(w->mapTo(screenTop(), shown.topLeft()), shown.size()).intersects(band))
        covered << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
    }
    return covered;
  }
  void shot(const QString& name) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("access"));
    QDir().mkpath(dir.path());
    const QString suffix = scale() > 1 ? QStringLiteral("_%1").arg(qRound(scale() * 100)) : QString();
    EXPECT_TRUE(screenTop()->grab().save(dir.filePath(name + suffix + QStringLiteral(".png"))));
  }
  void openThread() {
    shell()->selectRoute(QStringLiteral("/dashboard/messages"));
    QAbstractItemView* inbox = nullptr;
    ASSERT_TRUE(waitFor([&] {
      inbox = page()->findChild<QAbstractItemView*>(QStringLiteral("messages-inbox-list"));
      return inbox && inbox->isVisible() && inbox->model()->rowCount() > 0;
    }));
    inbox->setFocus(Qt::TabFocusReason);
    inbox->setCurrentIndex(inbox->model()->index(0, 0));
    QTest::keyClick(inbox, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page()->findChild<QWidget*>("composer-input") && !nav()->isAnimating(); }));
    settle(800);
  }

  // The card shows, covers no control of the page, is on the page's Tab way
  // and reads as who said what; the page as it looks goes to a shot.
  void expectCoversNothing(const QString& name) {
    AiScreeningHost* host = card();
    ASSERT_TRUE(host && host->isVisible()) << qPrintable(name);
    const QRect band(host->mapTo(app.get(), QPoint(0, 0)), host->size());
    QWidget* top = page()->parentWidget();
    const QStringList covered = controlsUnder(band);
    EXPECT_TRUE(covered.isEmpty()) << qPrintable(name) << " has controls under the card: " << qPrintable(covered.join(", "));
    for (const char* button : {"ai-screening-take-over", "ai-screening-end"}) {
      HalvixFocus::enter(top);
      EXPECT_TRUE(tabTo(named(QString::fromLatin1(button)), 160)) << qPrintable(name) << ": Tab to " << button;
      auto* b = app->findChild<QWidget*>(QString::fromLatin1(button));
      ASSERT_TRUE(b);
      EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << qPrintable(name) << ": " << button << " is whole in the window";
    }
    // Past the card (and a notice's buttons, if one shows) the keyboard goes
    // back to the page.
    ASSERT_TRUE(focused() && named("ai-screening-end")(focused()));
    key(Qt::Key_Tab);
    for (int i = 0; i < 2 && focused() && within(QStringLiteral("snack-bar"))(focused()); ++i) key(Qt::Key_Tab);
    EXPECT_TRUE(focused() && top->isAncestorOf(focused())) << qPrintable(name) << ": " << qPrintable(focusedName());
    // Shift+Tab from the page's first control (where Tab came to) goes back
    // the same way: the notice (if one shows), the card, and past it the
    // page's last control.
    QWidget* firstControl = focused();
    ASSERT_TRUE(firstControl);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    for (int i = 0; i < 2 && focused() && within(QStringLiteral("snack-bar"))(focused()); ++i) key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(focused() && named("ai-screening-end")(focused())) << qPrintable(name) << ": Shift+Tab from "
                                                                  << qPrintable(firstControl->objectName()) << " reached "
                                                                  << qPrintable(focusedName());
    EXPECT_TRUE(tabTo(named("ai-screening-take-over"), 3, true)) << qPrintable(name) << ": " << qPrintable(focusedName());
    EXPECT_TRUE(tabTo([&](QWidget* w) { return top->isAncestorOf(w); }, 4, true)) << qPrintable(name) << ": " << qPrintable(focusedName());
    EXPECT_NE(focused(), firstControl) << qPrintable(name) << ": the page's last control";
    // The page keeps room for what it shows: a thread, a few lines of its
    // messages above a whole voice button; the card itself, two lines of words.
    if (auto* list = page()->findChild<QAbstractItemView*>(QStringLiteral("thread-message-list"))) {
      EXPECT_GE(list->viewport()->visibleRegion().boundingRect().height(), 4 * list->fontMetrics().height())
          << qPrintable(name) << ": the messages have no room";
      auto* voice = page()->findChild<QWidget*>(QStringLiteral("composer-mic"));
      ASSERT_TRUE(voice);
      EXPECT_EQ(voice->visibleRegion().boundingRect(), voice->rect()) << qPrintable(name) << ": the voice button is cut";
    }
    auto* words = host->findChild<QWidget*>("ai-call-live-lines");
    ASSERT_TRUE(words);
    EXPECT_GE(words->height(), 2 * words->fontMetrics().height()) << qPrintable(name);
    QAccessibleInterface* lines =
        QAccessible::queryAccessibleInterface(host->findChild<QWidget*>("ai-call-live-line-list"));
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->childCount(), 3);
    EXPECT_EQ(lines->child(2)->text(QAccessible::Name), "Caller: The brakes are done; it is ready from four.");
    shot(QStringLiteral("screening_") + name);
  }
  // A message shows whole in the window and floats over the page, which
  // keeps its place; it covers nothing of the bottom bar or the composer,
  // stands above the card if one shows and never over the control that has
  // the keyboard. Both the design system's short one and the app's notice
  // with an action; the page as it looks goes to a shot.
  void expectMessagesCoverNothing(const QString& name) {
    const QString text = QStringLiteral("The schedule was saved for the living room lamp.");
    struct Kind {
      const char* shot;
      const char* widget;
      std::function<void()> show;
      std::function<void()> close;
    };
    const Kind kinds[] = {
        {"message_", "halvix-snackbar-layer", [&] { HalvixSnackbar::show(page(), text); }, [] {}},
        {"notice_", "snack-bar", [&] { MessageService::show(text, MessageOptions{SnackBarAction{QStringLiteral("Open"), [] {}}}); },
         [] { MessageService::messenger()->removeAll(); }},
    };
    for (const Kind& kind : kinds) {
      const QString what = QString::fromLatin1(kind.shot) + name;
      QWidget* top = page()->parentWidget();
      const QRect pageAt(top->mapTo(screenTop(), QPoint(0, 0)), top->size());
      kind.show();
      settle(200);
      QWidget* bar = screenTop()->findChild<QWidget*>(QString::fromLatin1(kind.widget));
      ASSERT_TRUE(bar && bar->isVisible()) << qPrintable(what);
      const QRect placed(bar->mapTo(screenTop(), QPoint(0, 0)), bar->size());
      EXPECT_TRUE(screenTop()->rect().contains(placed)) << qPrintable(what);
      EXPECT_EQ(QRect(top->mapTo(screenTop(), QPoint(0, 0)), top->size()), pageAt)
          << qPrintable(what) << ": the page keeps its place";
      const QStringList covered = controlsUnder(placed, true);
      EXPECT_TRUE(covered.isEmpty()) << qPrintable(what) << " has controls under it: " << qPrintable(covered.join(", "));
      if (AiScreeningHost* host = card(); host && host->isVisible()) {
        EXPECT_LT(placed.bottom(), host->mapTo(screenTop(), QPoint(0, 0)).y()) << qPrintable(what) << ": it stands above the card";
      }
      if (auto* cross = bar->findChild<QWidget*>(QStringLiteral("snack-bar-dismiss"))) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(cross)->text(QAccessible::Name), "Close");
        // Its buttons are on the page's Tab way, after the card's, and past
        // them the keyboard goes back to the page; Shift+Tab from there comes
        // back to the cross. A notice of the demo's own that takes the bar
        // meanwhile (one without buttons) spoils a walk: it is walked again.
        QStringList faults;
        // On the way, no control that takes the keyboard is hidden under the
        // bar where there is room for the bar above it; in a list, its
        // current row (the list may run on under it).
        const auto reachedAction = [&](QWidget* w) {
          const QRect control = HalvixSnackbar::keyboardRect(screenTop(), w);
          const QRect under = control.intersected(QRect(bar->mapTo(screenTop(), QPoint(0, 0)), bar->size()));
          const bool roomAbove = control.top() - 8 - bar->height() >= 0;
          if (!bar->isAncestorOf(w) && !under.isEmpty() && roomAbove &&
              2 * qint64(under.width()) * under.height() > qint64(control.width()) * control.height())
            faults << QStringLiteral("under the bar with the keyboard: ") + w->objectName();
          return named(QStringLiteral("snack-bar-action"))(w);
        };
        for (int walk = 0; walk < 3; ++walk) {
          if (MessageService::messenger()->text() != text) kind.show();
          settle(100);
          faults.clear();
          HalvixFocus::enter(top);
          if (!tabTo(reachedAction, 160)) faults << QStringLiteral("Tab to the action: ") + focusedName();
          key(Qt::Key_Tab);
          if (focused() != cross) faults << QStringLiteral("Tab to the cross: ") + focusedName();
          key(Qt::Key_Tab);
          if (!focused() || !top->isAncestorOf(focused())) faults << QStringLiteral("Tab past the cross: ") + focusedName();
          key(Qt::Key_Tab, Qt::ShiftModifier);
          if (focused() != cross) faults << QStringLiteral("Shift+Tab back to the cross: ") + focusedName();
          if (MessageService::messenger()->text() == text) break;
        }
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(what) << ": " << qPrintable(faults.join(QStringLiteral("; ")));
      }
      shot(what);
      // The demo's own notices may come meanwhile: they are closed too.
      EXPECT_TRUE(waitFor([&] {
        kind.close();
        return !bar->isVisible();
      }, 8000)) << qPrintable(what);
    }
  }
  // The page reaches `bottom` of the window: it has its height back.
  bool pageEndsAt(int bottom) const {
    QWidget* top = page()->parentWidget();
    return top->mapTo(screenTop(), QPoint(0, top->height())).y() == bottom;
  }
  void go(const QString& route) {
    nav()->pushNamed(route);
    ASSERT_TRUE(waitFor([&] { return nav()->currentName() == route && !nav()->isAnimating(); }));
    settle(900);
  }
};

TEST_F(ScreeningCardTest, TheCardCoversNoControlOfAnyPageAndIsOnItsTabWay) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_NO_FATAL_FAILURE(screen());
  ASSERT_NO_FATAL_FAILURE(expectCoversNothing(QStringLiteral("dashboard")));

  ASSERT_NO_FATAL_FAILURE(openThread());
  ASSERT_NO_FATAL_FAILURE(expectCoversNothing(QStringLiteral("thread")));
  nav()->popUntil(Navigator::withName(QStringLiteral("/dashboard")));
  settle(300);

  for (const auto& [route, name] : {std::pair{"/dashboard/ai-room", "ai_room"}, std::pair{"/dashboard/ai-rooms", "chat_history"},
                                    std::pair{"/dashboard/support", "support"},
                                    std::pair{"/dashboard/configuration", "device_settings"}}) {
    ASSERT_NO_FATAL_FAILURE(go(QString::fromLatin1(route)));
    ASSERT_NO_FATAL_FAILURE(expectCoversNothing(QString::fromLatin1(name)));
    nav()->popUntil(Navigator::withName(QStringLiteral("/dashboard")));
    settle(300);
  }
}

// A message floats over the page, which keeps its place (on the dashboard
// it stands above the bottom bar; in a thread, above the composer), and
// above the card while a call is screened. Once the card goes, the page has
// its height back.
TEST_F(ScreeningCardTest, AMessageFloatsOverThePageAndCoversNoneOfItsBarsNorTheCard) {
  ASSERT_NO_FATAL_FAILURE(signIn(true));
  // A few seconds after the client first connects, the demo's Sam relays a
  // message, announced on the bar the notices below show on: it is awaited
  // and put away first, so that it cannot take the bar from one of them in
  // the middle of its checks (on a busy machine it came just then).
  ASSERT_TRUE(waitFor([] {
    InWindowMessenger* bar = MessageService::messenger();
    return bar && bar->text().startsWith(QStringLiteral("Relayed message"));
  }, 30000));
  MessageService::messenger()->removeAll();
  ASSERT_NO_FATAL_FAILURE(expectMessagesCoverNothing(QStringLiteral("dashboard")));
  ASSERT_NO_FATAL_FAILURE(openThread());
  ASSERT_NO_FATAL_FAILURE(expectMessagesCoverNothing(QStringLiteral("thread")));
  ASSERT_NO_FATAL_FAILURE(screen());
  ASSERT_NO_FATAL_FAILURE(expectMessagesCoverNothing(QStringLiteral("thread_screened")));
  const int cardTop = card()->mapTo(screenTop(), QPoint(0, 0)).y();
  EXPECT_TRUE(waitFor([&] { return pageEndsAt(cardTop); })) << "the messages went, the card stays";
  AiCallLive::controller().dismiss();
  EXPECT_TRUE(waitFor([&] { return pageEndsAt(screenTop()->height()); }));
}

}  // namespace
