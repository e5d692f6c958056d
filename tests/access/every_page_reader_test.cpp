// Every page the route table knows, opened over the messages tab of a
// signed-in demo account, read as a screen reader reads the bus: each
// focusable or pressable object says what it is, copies of a row's control
// say which row they act on, and nothing of the page underneath says it is
// showing or has the keyboard. Run at one and a half times the scale
// (QT_SCALE_FACTOR=1.5, as ctest's test_access_scaled does) on a 1280 x 800
// screen, each page also brings its first and its last control into view,
// sign-in included.

#include "access_world.h"

#include "core/design_system/halvix_focus.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/page_assist/page_assist_actions.h"
#include "core/runtime/async.h"
#include "core/widgets/ai/ai_model_picker_sheet.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/keyboard_shortcuts_sheet.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/dashboard/presentation/widgets/dashboard_tiles.h"
#include "features/messages/presentation/controller/voice_note_preview_controller.h"
#include "features/messages/presentation/widgets/voice_note_review_sheet.h"
#include "shell/dashboard/appearance_sheets.h"
#include "shell/navigation/app_route_table.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QToolButton>

#include <functional>

namespace {

constexpr int slices = 6;

QStringList walkedRoutes() {
  QStringList routes;
  for (const QString& tab : DashboardShell::tabRoutes())
    if (tab != QStringLiteral("/dashboard")) routes << tab;
  // Sign-out ends the walk; the splash and the signed-out pages route away
  // on their own once a session exists.
  static const QSet<QString> skipped = {QStringLiteral("/"), QStringLiteral("/dashboard/logout"),
                                        QStringLiteral("/dashboard")};
  for (const NamedRoute& r : AppRouteTable::namedRoutes())
    if (!skipped.contains(r.name) && !routes.contains(r.name)) routes << r.name;
  return routes;
}

qreal scale() {
  const qreal s = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
  return s > 0 ? s : 1;
}

class EveryPageReaderTest : public AccessWorld, public ::testing::WithParamInterface<int> {
protected:
  // The screen the pages were read on, in the window's own pixels.
  static QSize screen() { return QSize(qRound(1280 / scale()), qRound(800 / scale())); }

  void signIn() {
    ASSERT_NO_FATAL_FAILURE(open(screen()));
    if (scale() > 1) expectReachable(QStringLiteral("/login"));
    auto* who = qobject_cast<QLineEdit*>(page()->findChild<HalvixTextField*>("login-identifier")->editor());
    auto* secret = qobject_cast<QLineEdit*>(page()->findChild<HalvixTextField*>("login-password")->editor());
    QTest::keyClicks(who, demo.printed("account"));
    QTest::keyClicks(secret, demo.printed("password"));
    QTest::keyClick(secret, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/dashboard" && shell() && !nav()->isAnimating(); }));
    settle(600);
    // Every tab built, ending on the inbox: what a page covers has lists in it.
    for (const QString& tab : DashboardShell::tabRoutes()) {
      shell()->selectRoute(tab);
      settle(500);
    }
    shell()->selectRoute(QStringLiteral("/dashboard/messages"));
    ASSERT_TRUE(waitFor([&] {
      auto* inbox = page()->findChild<QAbstractItemView*>(QStringLiteral("messages-inbox-list"));
      return inbox && inbox->isVisible() && inbox->model()->rowCount() > 0;
    }));
    settle(300);
  }

  // The page's first control, and from it Shift+Tab to its last, come into view.
  void expectReachable(const QString& route) {
    QWidget* top = page() ? page()->parentWidget() : nullptr;
    if (!top || !HalvixFocus::enter(top)) return;
    settle(60);
    for (bool last : {false, true}) {
      if (last) key(Qt::Key_Tab, Qt::ShiftModifier);
      QWidget* w = focused();
      if (!w || !top->isAncestorOf(w)) continue;
      const QRect shown = w->visibleRegion().boundingRect();
      const QRect inWindow(w->mapTo(app.get(), shown.topLeft()), shown.size());
      EXPECT_FALSE(shown.isEmpty() || !app->rect().contains(inWindow))
          << qPrintable(route) << ": the " << (last ? "last" : "first") << " control is out of sight: "
          << qPrintable(w->objectName()) << " (" << w->metaObject()->className() << ")";
    }
  }

  // The frame on screen now: a page may hold frames it does not show.
  DashboardScaffold* shownFrame() const {
    QWidget* top = page();
    if (!top) return nullptr;
    if (auto* own = qobject_cast<DashboardScaffold*>(top); own && own->isVisible()) return own;
    for (DashboardScaffold* f : top->findChildren<DashboardScaffold*>())
      if (f->isVisible()) return f;
    return nullptr;
  }
  // What a pop-up holds, read as the page's own controls are.
  static QString popUpFaults(const QString& what, QWidget* popUp) {
    if (!popUp) return what + QStringLiteral(": did not open\n");
    const AccessTree::Faults f = AccessTree::faults(popUp);
    return f.empty() ? QString() : what + QStringLiteral(":\n") + f.report();
  }
  // The page's guide and its assistant, each opened by its button and read.
  QStringList readAssistPanels(const QString& route) {
    QStringList out;
    DashboardScaffold* frame = shownFrame();
    if (!frame || !frame->assistActions()) return out;
    for (bool guide : {true, false}) {
      QToolButton* opener = guide ? static_cast<QToolButton*>(frame->assistActions()->helpButton())
                                  : static_cast<QToolButton*>(frame->assistActions()->aiButton());
      if (!opener || !opener->isVisible()) continue;
      opener->click();
      settle(300);
      QWidget* panel = guide ? frame->assistActions()->helpButton()->anchor().panel()
                             : frame->assistActions()->aiButton()->anchor().panel();
      const QString found = popUpFaults(route + (guide ? QStringLiteral(" guide") : QStringLiteral(" assistant")), panel);
      if (!found.isEmpty()) out << found;
      if (guide) frame->assistActions()->helpButton()->anchor().close();
      else frame->assistActions()->aiButton()->anchor().close();
      settle(100);
    }
    return out;
  }
};

TEST_P(EveryPageReaderTest, NamesEveryControlAndHidesThePageUnderneath) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  const QStringList routes = walkedRoutes();
  ASSERT_GT(routes.size(), 60);
  QStringList failures;
  for (int i = GetParam(); i < routes.size(); i += slices) {
    const QString& route = routes.at(i);
    nav()->pushNamed(route);
    // Routes that need what they were not given go back or elsewhere: read what is there.
    (void)waitFor([&] { return !nav()->isAnimating() && nav()->routes().size() > 1; }, 3000);
    settle(900);
    const AccessTree::Faults f = AccessTree::faults(app.get(), onScreen());
    if (!f.empty()) failures << route + QStringLiteral(" (") + nav()->currentName() + QStringLiteral("):\n") + f.report();
    if (scale() > 1) expectReachable(route);
    failures << readAssistPanels(route);
    nav()->popUntil(Navigator::withName(QStringLiteral("/dashboard")));
    if (nav()->currentName() != QStringLiteral("/dashboard")) nav()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/dashboard" && !nav()->isAnimating(); }))
        << "back home after " << qPrintable(route);
    settle(200);
  }
  EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(Slices, EveryPageReaderTest, ::testing::Range(0, slices));

// The home tab, and the app's own pop-ups over a page, each read as a page
// is: the drawer, the look and language sheets, the list of keys, a time
// and a day picker, the model picker, a voice note's review and a question
// that asks to confirm.
TEST_F(EveryPageReaderTest, NamesEveryControlOfThePopUps) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  QStringList failures;
  const auto topPopUp = [&]() -> QWidget* {
    return nav()->routes().size() > 1 && nav()->currentRoute() ? nav()->currentRoute()->page() : nullptr;
  };
  const auto read = [&](const QString& what, const std::function<void()>& open,
                        std::function<QWidget*()> popUp = {}) {
    if (!popUp) popUp = topPopUp;
    open();
    (void)waitFor([&] { return popUp() && !nav()->isAnimating(); }, 3000);
    settle(300);
    const QString found = popUpFaults(what, popUp());
    if (!found.isEmpty()) failures << found;
    if (DashboardScaffold* frame = shownFrame(); frame && frame->drawer()) frame->closeDrawer();
    nav()->popUntil(Navigator::withName(QStringLiteral("/dashboard")));
    ASSERT_TRUE(waitFor([&] { return nav()->routes().size() == 1 && !nav()->isAnimating(); })) << qPrintable(what);
    settle(200);
  };
  QWidget* here = page();
  // The home tab's frame, which holds the drawer.
  shell()->selectRoute(QStringLiteral("/dashboard"));
  settle(300);
  QWidget* tab = shell() ? shell()->tabScreen(shell()->index()) : nullptr;
  DashboardScaffold* home = qobject_cast<DashboardScaffold*>(tab);
  if (!home && tab) home = tab->findChild<DashboardScaffold*>();
  ASSERT_TRUE(home);
  // The home tab itself, which the routes above it cover, with its guide
  // and its assistant.
  if (const AccessTree::Faults f = AccessTree::faults(app.get(), onScreen()); !f.empty())
    failures << QStringLiteral("/dashboard:\n") + f.report();
  failures << readAssistPanels(QStringLiteral("/dashboard"));
  read(QStringLiteral("drawer"), [&] { home->openDrawer(); }, [&] { return home->drawer(); });
  read(QStringLiteral("look"), [&] { fireAndForget(AppearanceSheets::chooseTheme(here), QStringLiteral("test.look")); });
  read(QStringLiteral("language"), [&] { fireAndForget(AppearanceSheets::chooseLanguage(here), QStringLiteral("test.language")); });
  read(QStringLiteral("keys"), [&] { fireAndForget(KeyboardShortcutsSheet::open(here), QStringLiteral("test.keys")); });
  read(QStringLiteral("time"), [&] {
    fireAndForget([](QPointer<QWidget> at) -> QCoro::Task<> {
      if (!at) co_return;
      HalvixPickers::TimePick pick{QStringLiteral("Start"), QStringLiteral("Save"), QTime(7, 30)};
      (void)co_await HalvixPickers::pickTime(at, pick);
    }(here), QStringLiteral("test.time"));
  });
  read(QStringLiteral("day"), [&] {
    fireAndForget([](QPointer<QWidget> at) -> QCoro::Task<> {
      if (!at) co_return;
      HalvixPickers::DayPick pick{QStringLiteral("Day"), QStringLiteral("Save"), QDate(2026, 5, 14), {}, {}};
      (void)co_await HalvixPickers::pickDay(at, pick);
    }(here), QStringLiteral("test.day"));
  });
  read(QStringLiteral("models"), [&] {
    fireAndForget([](QPointer<QWidget> at) -> QCoro::Task<> {
      if (!at) co_return;
      AiModelChoice pinned{QStringLiteral("auto"), QStringLiteral("Auto"), {}, true, std::nullopt, true};
      AiModelChoice free{QStringLiteral("m1"), QStringLiteral("Model one"), QStringLiteral("cloud"), true};
      AiModelChoice locked{QStringLiteral("m2"), QStringLiteral("Model two"), QStringLiteral("cloud"), false,
                           QStringLiteral("needs_own_key")};
      QList<AiProviderGroup> groups{AiProviderGroup{QStringLiteral("p1"), QStringLiteral("Provider"), {free, locked}}};
      QList<AiModelChoice> top{pinned};
      (void)co_await showAiModelPicker(at, groups, top);
    }(here), QStringLiteral("test.models"));
  });
  AudioVoiceNotePreviewController voiceNote(QStringLiteral("/nowhere/voice-note.m4a"));
  read(QStringLiteral("voice note"), [&] {
    fireAndForget([](QPointer<QWidget> at, VoiceNotePreviewController* note) -> QCoro::Task<> {
      if (!at) co_return;
      (void)co_await showVoiceNoteReviewSheet(at, *note, QStringLiteral("Riley"));
    }(here, &voiceNote), QStringLiteral("test.voice_note"));
  });
  read(QStringLiteral("question"), [&] {
    fireAndForget([](QPointer<QWidget> at) -> QCoro::Task<> {
      if (!at) co_return;
      auto* body = new QLabel(QStringLiteral("The socket turns off for a moment."));
      (void)co_await HalvixDialog::show<bool>(at, QStringLiteral("Restart?"), body, QStringLiteral("Restart"));
    }(here), QStringLiteral("test.question"));
  });
  EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join(QLatin1Char('\n')));
}

// The pages a home tile opens with its device (a socket's settings, a
// cover, a voice hub, a remote), which the routes alone open without one:
// each tile pressed with Enter, each kind of page read once.
TEST_F(EveryPageReaderTest, NamesEveryControlOfTheDevicePagesTheHomeTilesOpen) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  shell()->selectRoute(QStringLiteral("/dashboard"));
  settle(300);
  QWidget* tab = shell()->tabScreen(shell()->index());
  auto* home = qobject_cast<DashboardScreen*>(tab);
  if (!home && tab) home = tab->findChild<DashboardScreen*>();
  ASSERT_TRUE(home && home->grid());
  DashboardTileGrid* grid = home->grid();
  ASSERT_GT(grid->tileCount(), 0);
  QStringList failures;
  QSet<QString> read;
  for (int i = 0; i < grid->tileCount(); ++i) {
    if (!grid->focusTile(i)) continue;
    key(Qt::Key_Return);
    (void)waitFor([&] { return nav()->routes().size() > 1 && !nav()->isAnimating(); }, 3000);
    const QString route = nav()->currentName();
    if (nav()->routes().size() > 1 && !read.contains(route)) {
      read << route;
      settle(900);
      const AccessTree::Faults f = AccessTree::faults(app.get(), onScreen());
      if (!f.empty()) failures << route + QStringLiteral(" (tile ") + QString::number(i) + QStringLiteral("):\n") + f.report();
      failures << readAssistPanels(route);
    }
    nav()->popUntil(Navigator::withName(QStringLiteral("/dashboard")));
    ASSERT_TRUE(waitFor([&] { return nav()->routes().size() == 1 && !nav()->isAnimating(); })) << qPrintable(route);
    settle(200);
  }
  EXPECT_GE(read.size(), 3) << qPrintable(QStringList(read.values()).join(QLatin1Char(' ')));
  EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join(QLatin1Char('\n')));
}

}  // namespace
