// The call pages as a user meets them: the voice-or-video choice, the
// incoming-call page, the people picker, the page after an unanswered call
// and the console; with pictures in the light, dark and Arabic looks.

#include "calls_ui_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/app_localization_scope.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/presentation/stage/call_chrome.h"
#include "features/calls/presentation/widgets/group_call_view.h"
#include "features/calls/presentation/screens/call_no_answer_screen.h"
#include "l10n/keys/call.h"
#include "l10n/keys/msg.h"
#include "features/messages/presentation/controller/thread_call_host.h"
#include "features/messages/presentation/screens/group_chat_screen.h"
#include "features/messages/presentation/widgets/call_surface_view.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/runtime/async.h"
#include "core/runtime/value_notifier.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shows the call widgets in real windows over one `CallSurfaceController` and checks what the user
// would see, press or type into. Tests set the call's state through `CallManager` and
// `CallPushBridge`, the controller passes the change on, and the views follow. Some of that
// happens at once and some only after the event loop or the test clock has moved, hence the short
// waits before widgets are looked up by object name. The manager and the bridge are shared
// instances, so a test that lends them a local object has to take it back before it returns.
class CallPagesTest : public CallsUiWorld {
protected:
  void SetUp() override {
    CallsUiWorld::SetUp();
    // Placing a call also posts a log entry, which needs an answer here; the dialog test counts
    // these posts.
    backend.on("POST", "/Call/logs", ok(record("new", "dana", 0)));
    surface = std::make_unique<CallSurfaceController>();
    CallSurfaceController::Ports ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    // Only "dana" has a profile. Any other id gets an empty map, which makes the surface fall back
    // to another name.
    ports.profileFor = [](const QString& id) {
      return id == "dana" ? QVariantMap{{"firstName", "Dana"}, {"lastName", "Ray"}} : QVariantMap();
    };
    // The ports go in before `start`, so the controller has them from its first reaction to a
    // call.
    surface->setPorts(std::move(ports));
    surface->start();
  }
  void TearDown() override {
    // The views in the window hold a plain pointer to the controller, so they must be destroyed
    // before it.
    window.reset();
    surface.reset();
    CallsUiWorld::TearDown();
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }

  std::unique_ptr<CallSurfaceController> surface;
  std::unique_ptr<QWidget> window;
  QStringList shown;
};

TEST_F(CallPagesTest, TheDialogPlacesTheCallChosenAndCancellingSendsNothing) {
  window = std::make_unique<QWidget>();
  window->resize(480, 640);
  auto* view = new CallSurfaceView(surface.get(), window.get());
  window->show();
  view->showCallTypeDialog("dana", "Fallback");
  ASSERT_TRUE(driveUntil(clock, [&] { return window->findChild<QWidget*>("call-type-voice") != nullptr; }));
  // The profile's name wins over the "Fallback" passed in by the caller.
  EXPECT_EQ(window->findChild<QLabel*>("call-type-title")->text(), "Call Dana Ray");
  click(window->findChild<QWidget*>("call-type-cancel"));
  (void)driveUntil(clock, [] { return false; }, 100);
  // The wait above has a condition that never holds, so it runs to its limit and gives a call
  // placed by mistake the time to reach the log.
  EXPECT_TRUE(backend.requestsTo("/Call/logs").isEmpty());

  view->showCallTypeDialog("dana", "Fallback");
  ASSERT_TRUE(driveUntil(clock, [&] { return window->findChild<QWidget*>("call-type-voice") != nullptr; }));
  click(window->findChild<QWidget*>("call-type-voice"));
  // No microphone can be opened in this world, so the choice is judged by the log entry and not by
  // a running call.
  ASSERT_TRUE(driveUntil(clock, [&] { return !backend.requestsTo("/Call/logs").isEmpty(); }));
  EXPECT_EQ(backend.requestsTo("/Call/logs").first().json().value("CallType"), "voice");

  view->showCallTypeDialog("dana", "Fallback");
  ASSERT_TRUE(driveUntil(clock, [&] { return window->findChild<QWidget*>("call-type-video") != nullptr; }));
  click(window->findChild<QWidget*>("call-type-video"));
  // The voice entry is still in the log, so the video call is the second one.
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/Call/logs").size() == 2; }));
  EXPECT_EQ(backend.requestsTo("/Call/logs").last().json().value("CallType"), "video");
}

TEST_F(CallPagesTest, TheSurfaceShowsTheIncomingPageThenTheConsole) {
  window = std::make_unique<QWidget>();
  window->resize(420, 720);
  auto* view = new CallSurfaceView(surface.get(), window.get());
  window->show();
  EXPECT_FALSE(view->isVisible());
  CallManager::instance().setPendingIncoming(PendingCallOffer{false, "dana", "c1"});
  EXPECT_FALSE(view->isVisible()) << "a one-to-one offer waits for the overlay's request";
  CallPushBridge::requestIncomingCallPage();
  // Checked with no wait in between: the view has to appear within the request itself.
  ASSERT_TRUE(view->isVisible());
  ASSERT_TRUE(view->findChild<QWidget*>("incoming-call-page"));
  auto* identity = view->findChild<CallIdentityBlock*>("call-identity");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->name(), "Dana Ray");
  EXPECT_EQ(identity->status(), "Incoming voice call...");
  // This world has no microphone to answer with: the user is told.
  click(view->findChild<QWidget*>("call-answer"));
  ASSERT_TRUE(driveUntil(clock, [&] { return !shown.isEmpty(); }));
  // The surface puts its own words in front of the manager's error text.
  EXPECT_EQ(shown.first(), "Failed to answer call: no microphone can be opened");

  // A failed answer keeps the offer ringing, so it is withdrawn by hand before the running call is
  // set.
  CallManager::instance().setPendingIncoming(std::nullopt);
  CallManager::instance().setCallState(CallPhase::inCall, "dana", false);
  QTest::qWait(10);
  ASSERT_TRUE(view->findChild<QWidget*>("call-console"));
  click(view->findChild<QAbstractButton*>("call-console-minimize"));
  QTest::qWait(10);
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(surface->isCallMinimized());

  // Expanded again; going back minimises it too.
  CallPushBridge::markCallPageVisible(true);
  QTest::qWait(10);
  ASSERT_TRUE(view->isVisible());
  // Sent to the view itself, so Escape has to work without a button of the console being pressed.
  QTest::keyClick(view, Qt::Key_Escape);
  QTest::qWait(10);
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(surface->isCallMinimized());
  EXPECT_TRUE(CallPushBridge::minimizedNotifier().value());
}

TEST_F(CallPagesTest, AClickMeantForACallThatJustEndedLandsOnNothing) {
  window = std::make_unique<QWidget>();
  window->resize(420, 720);
  // Created before the view, so it lies under it and gets a click only when nothing of the call
  // covers the spot.
  auto* beneath = new QPushButton("Open", window.get());
  beneath->setGeometry(window->rect());
  int opened = 0;
  QObject::connect(beneath, &QPushButton::clicked, window.get(), [&opened] { ++opened; });
  auto* view = new CallSurfaceView(surface.get(), window.get());
  window->show();
  // Centred in the 420 wide window and 80 above its bottom edge, where the console's End call
  // button is.
  const QPoint endCallSpot(210, 640);
  const auto clickThere = [&] {
    // Looks up the topmost visible widget at the spot, as a real click would. Sending the click
    // straight to the button would bypass the cover under test.
    QWidget* target = window->childAt(endCallSpot);
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), endCallSpot));
  };
  CallManager::instance().setCallState(CallPhase::inCall, "dana", false);
  QTest::qWait(10);
  ASSERT_TRUE(view->findChild<QWidget*>("call-console"));
  // The far side hangs up a moment before the user presses End call.
  CallManager::instance().setCallState(CallPhase::idle, {}, false, QStringLiteral("Call ended by remote"));
  QTest::qWait(10);
  // The console is already gone while the view still covers the window; that empty area is what
  // swallows the click.
  EXPECT_FALSE(view->findChild<QWidget*>("call-console"));
  clickThere();
  EXPECT_EQ(opened, 0) << "the click went through to the conversation";
  // The guard runs on the test clock, so real waiting would not end it. The event loop then gets a
  // turn to hide the view.
  clock.advance(CallSurfaceView::clickGuard);
  QTest::qWait(10);
  EXPECT_FALSE(view->isVisible());
  clickThere();
  EXPECT_EQ(opened, 1);
}

// The keys go with the call while it shows and come back to the control
// they were on when it is minimised or ends, not to whatever is next in the
// window.
TEST_F(CallPagesTest, TheKeysComeBackWhenTheCallIsMinimisedOrEnds) {
  window = std::make_unique<QWidget>();
  window->resize(420, 720);
  // A second control that could take the focus, so that a return to `before` can be told from a
  // mere fall to some other button.
  auto* first = new QPushButton("first", window.get());
  auto* before = new QPushButton("before", window.get());
  before->move(0, 40);
  auto* view = new CallSurfaceView(surface.get(), window.get());
  view->resize(window->size());
  window->show();
  window->activateWindow();
  // Qt reports a focus widget only for an active window; without this the focus checks below would
  // have nothing to compare.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // The order matters: the first pass leaves the call running but minimised, and the second starts
  // from there. That is why the page may have to be shown again below.
  for (bool ends : {false, true}) {
    SCOPED_TRACE(ends ? "ends" : "minimised");
    before->setFocus(Qt::TabFocusReason);
    CallManager::instance().setCallState(CallPhase::inCall, "dana", false);
    if (!view->isVisible()) CallPushBridge::markCallPageVisible(true);
    QTest::qWait(10);
    ASSERT_TRUE(view->findChild<QWidget*>("call-console"));
    ASSERT_TRUE(view->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == view) << "the call has the keys";
    if (ends) {
      CallManager::instance().setCallState(CallPhase::idle, "dana", false);
    } else {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QTest::qWait(10);
    // Checked before the click guard has run out: the keys return at once, even while an ended
    // call's area is still covering the window.
    EXPECT_EQ(QApplication::focusWidget(), before);
    // An ended call's area stays a moment against a late click.
    clock.advance(CallSurfaceView::clickGuard);
    QTest::qWait(10);
    ASSERT_FALSE(view->isVisible());
  }
  (void)first;
}

// A call placed from a group's page (or from its info above it) shows on
// that page, and when it ends the user is back in the group, not in the
// inbox; Escape on the call minimises it and leaves the group as it was.
TEST_F(CallPagesTest, AGroupsPageHoldsTheCallPlacedFromItAndIsThereWhenItEnds) {
  Navigator nav;
  nav.resize(700, 520);
  nav.show();
  ChangeNotifier callChanged;
  // The host takes a `ChangeNotifier`, so the controller's signal is forwarded into one.
  QObject::connect(surface.get(), &CallSurfaceController::changed, &callChanged, &ChangeNotifier::notifyListeners);
  auto host = std::make_shared<ThreadCallHost>();
  host->changed = &callChanged;
  // Any live call counts as this group's here, whoever the peer is; the test is about the page and
  // not about matching threads.
  host->holdsThread = [this] { return surface->showsLiveCall(); };
  host->makePage = [this]() -> QWidget* { return new CallSurfaceView(surface.get(), nullptr); };
  int minimised = 0;
  // Counts as well as minimises, to show that Escape on the group's page goes through the host,
  // and only once.
  host->minimize = [this, &minimised] {
    ++minimised;
    surface->minimizeCall();
  };
  GroupChatScreen* group = nullptr;
  const auto push = [&nav](const QString& name, Route::Builder build) {
    auto route = std::make_unique<Route>(RouteSettings{name, {}}, std::move(build));
    // The navigator and the route are parameters and not captures: a coroutine keeps its
    // parameters in its own frame, while the captures of this temporary lambda would be gone after
    // the statement. The `QPointer` turns null if the navigator is destroyed before the body runs.
    fireAndForget([](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
      if (n) (void)co_await n->pushRoute(std::move(r));
    }(&nav, std::move(route)), "test.push");
  };
  // The inbox has a call surface of its own, so the call has another place it could show; the test
  // expects the group's page to win.
  push("inbox", [this](Route&) {
    auto* page = new QWidget;
    new CallSurfaceView(surface.get(), page);
    return page;
  });
  push("group", [&](Route&) {
    GroupChat g;
    g.id = "g1";
    g.name = "Weekend trip";
    // Handed out through the captured `group`, which stays null until the navigator builds this
    // route.
    group = new GroupChatScreen(g, nullptr, false);
    group->setCallHost(host);
    return group;
  });
  push("info", [](Route&) { return new QWidget; });
  ASSERT_TRUE(driveUntil(clock, [&] { return nav.currentName() == "info"; }));

  CallManager::instance().setCallState(CallPhase::calling, "dana", false);
  // The call begins with "info" on top, so the navigator has to come back to the page beneath it
  // by itself.
  ASSERT_TRUE(driveUntil(clock, [&] { return nav.currentName() == "group"; })) << nav.currentName().toStdString();
  ASSERT_TRUE(group->callPage());
  EXPECT_TRUE(group->callPage()->isVisible()) << "the call stands in for the group";
  QTest::keyClick(group, Qt::Key_Escape);
  EXPECT_EQ(minimised, 1);
  // Minimising takes the call's page off the group and does not just hide it, so the pointer goes
  // back to null.
  ASSERT_TRUE(driveUntil(clock, [&] { return !group->callPage(); }));
  EXPECT_FALSE(CallPushBridge::isCallPageVisible());
  // Opened again from the picture-in-picture: back on the group's page,
  // which is then the call's page (no Messages page is opened over it).
  CallPushBridge::expandCall();
  ASSERT_TRUE(driveUntil(clock, [&] { return group->callPage() && group->callPage()->isVisible(); }));
  EXPECT_TRUE(CallPushBridge::isCallPageVisible());

  CallManager::instance().setCallState(CallPhase::idle, {}, false, QStringLiteral("Call ended"));
  ASSERT_TRUE(driveUntil(clock, [&] { return !group->callPage(); }));
  EXPECT_EQ(nav.currentName(), "group") << "the group the call was placed from";
  // The composer being visible shows that the conversation itself is back, not only its route
  // name.
  EXPECT_TRUE(group->composer()->isVisible());
}

// A group call whose transport has no streams yet.
class SilentTransport : public GroupCallTransport {
public:
  // Nobody has a picture, so whatever the tiles show must come from the list of participants.
  std::optional<CallMediaStream> remoteStreamFor(const QString&) const override { return std::nullopt; }
  std::optional<CallMediaStream> remoteScreenStreamFor(const QString&) const override { return std::nullopt; }
};

TEST_F(CallPagesTest, AGroupCallShowsEachParticipantByName) {
  window = std::make_unique<QWidget>();
  window->resize(420, 720);
  auto* view = new CallSurfaceView(surface.get(), window.get());
  window->show();
  SilentTransport transport;
  CallManager::instance().setCallState(CallPhase::inCall, {}, false);
  // The manager is given the address of a local, so it must be set back to null before this scope
  // ends.
  CallManager::instance().groups().setGroupCall(&transport, {"dana", "0a1b2c3d4e5f"});
  // One camera renderer for each remote participant: two here, although the view has three tiles,
  // because "You" is not among them.
  ASSERT_TRUE(driveUntil(clock, [&] { return surface->groupCameraRenderers().size() == 2; }));
  QTest::qWait(10);
  auto* group = view->findChild<GroupCallView*>("group-call-view");
  ASSERT_TRUE(group);
  QStringList names;
  for (const GroupTileSpec& tile : group->tiles()) names << tile.name;
  // The id without a profile is shown as "Guest" and its first six characters: "0a1b2c3d4e5f"
  // becomes "Guest 0a1b2c".
  EXPECT_EQ(names, (QStringList{"You", "Dana Ray", "Guest 0a1b2c"}));
  CallManager::instance().groups().setGroupCall(nullptr, {});
  CallManager::instance().setCallState(CallPhase::idle, {});
}

// A sheet opened over a group call (its people) keeps the keys while the
// call changes beneath it: Escape is then the sheet's, not the call's.
TEST_F(CallPagesTest, ASheetOverAGroupCallKeepsTheKeysWhileTheCallChanges) {
  window = std::make_unique<QWidget>();
  window->resize(420, 720);
  auto* view = new CallSurfaceView(surface.get(), window.get());
  view->resize(window->size());
  // The Messages screen's own surface, under the page that shows the call.
  auto* covered = new QWidget(window.get());
  // Follows the same controller as the visible view but sits in a hidden parent, so it must not
  // pull the keys to itself when the call changes.
  new CallSurfaceView(surface.get(), covered);
  // A plain line edit is enough to play the sheet, as only its place above the call and its focus
  // matter.
  auto* sheet = new QLineEdit(window.get());
  window->show();
  covered->hide();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  SilentTransport transport;
  CallManager::instance().setCallState(CallPhase::inCall, {}, false);
  CallManager::instance().groups().setGroupCall(&transport, {"dana"});
  ASSERT_TRUE(driveUntil(clock, [&] { return surface->groupCameraRenderers().size() == 1; }));
  QTest::qWait(10);
  ASSERT_TRUE(view->findChild<GroupCallView*>("group-call-view"));
  EXPECT_TRUE(view->hasFocus()) << "the call takes the keys when it comes";
  sheet->raise();
  sheet->setFocus(Qt::PopupFocusReason);
  // Going from one participant to two makes the call view change while the sheet has the focus,
  // which is when the keys could be taken back.
  CallManager::instance().groups().setGroupCall(&transport, {"dana", "0a1b2c3d4e5f"});
  ASSERT_TRUE(driveUntil(clock, [&] { return surface->groupCameraRenderers().size() == 2; }));
  QTest::qWait(10);
  EXPECT_EQ(QApplication::focusWidget(), sheet);
  CallManager::instance().groups().setGroupCall(nullptr, {});
  CallManager::instance().setCallState(CallPhase::idle, {});
}

TEST_F(CallPagesTest, ThePickerReturnsTheTickedPeopleInOrder) {
  QVariant result;
  AddPeoplePanel panel({{"ann", "Ann"}, {"bo", "Bo"}, {"cy", "Cy"}}, [&](const QVariant& v) { result = v; });
  auto* add = panel.findChild<QPushButton*>("add-people-add");
  EXPECT_FALSE(add->isEnabled());
  // Ticked against the order of the rows: "cy" is listed last but ticked first, and the result
  // below keeps the order of ticking.
  panel.findChild<QCheckBox*>("add-people-row-cy")->setChecked(true);
  panel.findChild<QCheckBox*>("add-people-row-ann")->setChecked(true);
  EXPECT_EQ(add->text(), "Add (2)");
  // `click` does nothing on a disabled button, so a result also proves that ticking a row enabled
  // it.
  add->click();
  EXPECT_EQ(result.toStringList(), (QStringList{"cy", "ann"}));

  // With nobody to offer, the panel says so and its button stays disabled.
  AddPeoplePanel empty({}, [](const QVariant&) {});
  EXPECT_EQ(empty.findChild<QLabel*>("add-people-none")->text(), "No more connections to add");
  EXPECT_FALSE(empty.findChild<QPushButton*>("add-people-add")->isEnabled());
}

TEST_F(CallPagesTest, Pictures) {
  // The page of an offer as the surface reads it, in the language of each look.
  CallManager::instance().setPendingIncoming(PendingCallOffer{false, "dana", "c1"});
  const Shows ringing{.parts = {"call-brand-line", "call-stage-centre", "call-answer-pills"}};
  // The builder reads `incoming()` when it runs, so the offer must stay pending until all of these
  // pictures are taken; it is withdrawn only afterwards.
  shots("incoming_call_voice", [&] { return new IncomingCallPage(*surface->incoming(), 420, {}, {}); },
        QSize(420, 720), ringing);
  CallManager::instance().setPendingIncoming(std::nullopt);
  shots("incoming_group_video", [&] {
    // Looked up inside the builder, so the texts follow the language in force when the page is
    // made.
    const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
    CallSurfaceController::Incoming group{"eli", "Eli Park", t.text(tx::msgIncomingGroupVideoCall),
                                          t.text(tx::callUiIncomingVideoCallLine), std::nullopt, true, true};
    // Built from a hand-made description, so this page needs no group invite in the manager.
    return new IncomingCallPage(group, 420, {}, {});
  }, QSize(420, 720), ringing);
  shots("call_type_dialog", [] {
    auto* page = new QWidget;
    // The page has no layout, so the panel is moved and sized by hand.
    auto* panel = new CallTypePanel("Dana Ray", [](const QVariant&) {}, page);
    panel->move(20, 40);
    panel->adjustSize();
    return page;
  }, QSize(420, 260),
        {.parts = {"call-type-title", "call-type-how", "call-type-cancel", "call-type-voice", "call-type-video"}});
  shots("add_people", [] { return new AddPeoplePanel({{"ann", "Ann Lee"}, {"bo", "Bo Chen"}}, [](const QVariant&) {}); },
        QSize(420, 260), {.parts = {"add-people-add", "add-people-row-ann", "add-people-row-bo"}});
  shots("call_no_answer", [] { return new CallNoAnswerScreen("Dana Ray", std::nullopt); }, QSize(420, 720),
        {.parts = {"call-no-answer-close", "call-no-answer-name", "call-no-answer-status", "call-no-answer-voice",
                   "call-no-answer-again"}});
  shots("call_console", [&] {
    // The console is handed the addresses of the controller's renderers and not copies, so it may
    // not outlive `surface`.
    return new HalvixCallConsole(&surface->localRenderer(), &surface->remoteRenderer(), &surface->screenRenderer(),
                                 "Dana Ray", std::nullopt, {});
  }, QSize(420, 720),
        {.parts = {"call-console-name", "call-console-status", "call-console-avatar", "call-console-controls",
                   "call-console-end"}});
}

}  // namespace
