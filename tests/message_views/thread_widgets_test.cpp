// The small views around a conversation's bubbles, offscreen on the fake
// clock: the swipe to reply and its pulse, the entrance, the typing dots,
// the scroll-to-bottom button, the header with its subtitle and missed-call
// badge, and the pinned banner.

#include "features/messages/presentation/widgets/bubble_entrance.h"
#include "features/messages/presentation/widgets/chat_scroll_fab.h"
#include "features/messages/presentation/widgets/chat_thread_header.h"
#include "features/messages/presentation/widgets/missed_call_badge.h"
#include "features/messages/presentation/widgets/swipe_to_reply.h"
#include "features/messages/presentation/widgets/typing_dots.h"
#include "support/test_world.h"
#include "support/run_task.h"

#include "core/i18n/locale_controller.h"

#include "core/app_root/account_session.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/missed_call_service.h"
#include "core/shared/services/storage/preferences.h"
#include "l10n/keys/msg.h"
#include "platform/haptics.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// Notes each cue in a vector the fixture owns, because the installed instance itself is handed
// over as a unique_ptr and can't be read back easily. The vector must outlive the instance.
class CountingHaptics final : public Haptics {
public:
  explicit CountingHaptics(std::vector<HapticCue>* played) : m_played(played) {}
  void play(HapticCue cue) override { m_played->push_back(cue); }

private:
  std::vector<HapticCue>* m_played;
};

// The pointer at `at` of `frame` (which stays put), as `w` beneath it gets it.
void moveTo(QWidget* w, QWidget* frame, QPoint at) {
  // The point goes through the frame because `w` shifts while it is dragged: with `w` moved 70 to
  // the right, frame x 170 is x 100 in `w`. Taking `at` as a position in `w` would add the shift a
  // second time.
  const QPoint global = frame->mapToGlobal(at);
  // As in a real drag, a move names no button of its own and reports the left one as held.
  QMouseEvent move(QEvent::MouseMove, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  // Delivered synchronously, so the caller can read the drag offset on its next line.
  QCoreApplication::sendEvent(w, &move);
}

}  // namespace

// Gives each test a recorder for haptic cues and a window that is already on show. The window
// matters because a child counts as visible only while all its ancestors are shown.
class ThreadWidgets : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    Haptics::setInstance(std::make_unique<CountingHaptics>(&played));
    // Without a fade, the scroll button's `shown()` stands at its end value as soon as the
    // controller changes, with no clock to advance.
    ChatScrollToBottomFab::setShowHideDuration(Millis(0));
    window.resize(400, 300);
    window.show();
  }
  // TearDown runs before the fixture's members are destroyed, so the recorder is gone before the
  // vector it writes to.
  void TearDown() override { Haptics::setInstance(nullptr); }

  std::vector<HapticCue> played;
  QWidget window;
};

// The press is at x 100, so a move to x asks for an offset of x - 100, or 100 - x for one's own
// bubble. The offset never goes below 0 and stops at 88; the mark is at 64, inclusive.
TEST_F(ThreadWidgets, ASwipeRepliesPastItsMarkAndPulsesOncePerCrossing) {
  struct Case {
    const char* name;
    bool mine;
    bool enabled;
    std::vector<int> path;  // x positions after the press at 100
    // Measured in the bubble's own swipe direction, so one's own bubble pulled left from 100 to 30
    // reads 70 and not -70.
    qreal furthest;
    int pulses;
    bool replies;
  };
  // Two paths to trace: 130, 170, 150 gives offsets 30, 70, 50, which is one crossing but no
  // reply, since the release comes at 50, short of 64. 170, 140, 170 gives 70, 40, 70, so the mark
  // is crossed outwards twice, and the one release still replies once.
  const std::vector<Case> cases = {
      {"out to 70 and back to 50", false, true, {130, 170, 150}, 70, 1, false},
      {"released at exactly 64", false, true, {164}, 64, 1, true},
      {"stops at 88", false, true, {150, 300}, 88, 1, true},
      {"out, in and out again", false, true, {170, 140, 170}, 70, 2, true},
      {"another's bubble to the left", false, true, {60, 0}, 0, 0, false},
      {"one's own to the right", true, true, {200}, 0, 0, false},
      {"one's own to the left", true, true, {30}, 70, 1, true},
      {"dragging turned off", false, false, {200}, 0, 0, false},
  };
  for (const Case& c : cases) {
    // The recorder belongs to the fixture and would otherwise carry pulses over from the case
    // before.
    played.clear();
    int replies = 0;
    int clicks = 0;
    auto* bubble = new QPushButton(QStringLiteral("bubble"));
    QObject::connect(bubble, &QPushButton::clicked, bubble, [&clicks] { ++clicks; });
    // Declared after the counters its callbacks capture, so it is destroyed before them at the end
    // of each case; being younger than `window` too, it leaves its parent before that goes.
    SwipeToReply swipe(bubble, c.mine, [&replies] { ++replies; }, &window);
    swipe.setEnabledDrag(c.enabled);
    swipe.resize(300, 60);
    swipe.show();
    qreal furthest = 0;
    QTest::mousePress(bubble, Qt::LeftButton, {}, QPoint(100, 30));
    for (int x : c.path) {
      moveTo(bubble, &swipe, QPoint(x, 30));
      // Collected after each move, as the release sets the offset back to 0 and a path may end
      // short of its furthest point.
      furthest = std::max(furthest, swipe.dragOffset());
    }
    QTest::mouseRelease(bubble, Qt::LeftButton, {}, QPoint(c.path.back(), 30));
    EXPECT_EQ(furthest, c.furthest) << c.name;
    EXPECT_EQ(int(played.size()), c.pulses) << c.name;
    for (HapticCue cue : played) EXPECT_EQ(cue, HapticCue::medium) << c.name;
    EXPECT_EQ(replies, c.replies ? 1 : 0) << c.name;
    // The bubble jumps back; a swipe is not a click on it.
    EXPECT_EQ(swipe.dragOffset(), 0) << c.name;
    EXPECT_EQ(bubble->pos(), QPoint(0, 0)) << c.name;
    // Only a bubble that has really moved must swallow the click; for the cases that stay at 0
    // nothing is claimed about clicks.
    if (c.furthest > 0) {
      EXPECT_EQ(clicks, 0) << c.name;
    }
  }
}

// The swipe sees the mouse before the bubble does, so it must let through whatever is not a swipe:
// a plain click, and a drag of 10 across and 40 down.
TEST_F(ThreadWidgets, TapsAndUpAndDownDragsReachTheBubble) {
  int clicks = 0, replies = 0;
  auto* bubble = new QPushButton(QStringLiteral("bubble"));
  QObject::connect(bubble, &QPushButton::clicked, bubble, [&clicks] { ++clicks; });
  SwipeToReply swipe(bubble, false, [&replies] { ++replies; }, &window);
  swipe.resize(300, 60);
  swipe.show();
  QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(100, 30));
  // Mostly vertical: the list's scroll, not a swipe.
  QTest::mousePress(bubble, Qt::LeftButton, {}, QPoint(100, 10));
  moveTo(bubble, &swipe, QPoint(110, 50));
  QTest::mouseRelease(bubble, Qt::LeftButton, {}, QPoint(110, 50));
  // One click from the tap and one from the press and release around the vertical drag. A button
  // clicks only if the release falls inside it, so the second also shows that the bubble got both
  // events.
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(replies, 0);
  EXPECT_TRUE(played.empty());
}

// `done` must be called exactly once, whether the animation runs out, the widget is destroyed
// during it, or there is no animation at all.
TEST_F(ThreadWidgets, AnEntranceEndsOnceWhateverEndsIt) {
  struct Case {
    const char* name;
    bool animate;
    bool reduced;
    bool removedMidway;
    int doneAtStart;
    int doneAfter;
  };
  const Case cases[] = {
      {"runs its 180 ms", true, false, false, 0, 1},
      {"removed during it", true, false, true, 0, 1},
      {"motion reduced", true, true, false, 1, 1},
  };
  for (const Case& c : cases) {
    // Set before the entrance is built, because with reduced motion `done` is already expected
    // when the constructor returns.
    HalvixMotion::setReduced(c.reduced);
    int done = 0;
    // Held by a unique_ptr although it has a parent, so that a case can destroy it midway; a
    // widget deleted early takes itself off its parent's list.
    auto entrance = std::make_unique<BubbleEntrance>(new QWidget, c.animate, [&done] { ++done; }, &window);
    entrance->resize(200, 50);
    EXPECT_EQ(done, c.doneAtStart) << c.name;
    // 96 of the 180 ms have passed, so progress must lie strictly between 0 and 1 and the child
    // still sits below its final place.
    clock.advance(Millis(96));
    if (!c.reduced) {
      EXPECT_GT(entrance->progress(), 0) << c.name;
      EXPECT_LT(entrance->progress(), 1) << c.name;
      EXPECT_GT(entrance->child()->y(), 0) << c.name;
    }
    if (c.removedMidway) entrance.reset();
    // The fake clock is now at 296 ms, well past the end. For the entrance removed midway this
    // also gives a leftover timer the chance to call `done` a second time.
    clock.advance(Millis(200));
    if (entrance) {
      EXPECT_EQ(entrance->progress(), 1) << c.name;
      EXPECT_EQ(entrance->child()->y(), 0) << c.name;
    }
    // Destroying an entrance that has already finished must not report again; after the midway
    // removal this does nothing.
    entrance.reset();
    EXPECT_EQ(done, c.doneAfter) << c.name;
  }
  // The setting is global to the process and would reach the tests that follow.
  HalvixMotion::setReduced(false);
}

// Opacity climbs from 0.35 to 1 in the first half of a dot's cycle and falls back in the second,
// with dot n running n/3 behind.
TEST_F(ThreadWidgets, TypingDotsPulseAThirdOfACycleApart) {
  struct Case {
    int dot;
    qreal phase;
    qreal opacity;
  };
  // Dot 0 at phase 0.9 is 0.2 of the way up: 0.35 + 0.65 * 0.2 = 0.48. Dot 1 at phase 0 stands at
  // -1/3, which wraps to 2/3 and is again 2/3 of the way up: 0.35 + 0.65 * 2/3 = 0.7833, the same
  // as 1 - 1.3/6.
  const Case cases[] = {
      {0, 0.0, 0.35}, {0, 0.25, 0.675}, {0, 0.5, 1.0}, {0, 0.9, 0.48}, {1, 1.0 / 3, 0.35},
      {1, 0.0, 1 - 1.3 / 6}, {2, 2.0 / 3, 0.35},
  };
  for (const Case& c : cases) EXPECT_NEAR(TypingDots::dotOpacity(c.dot, c.phase), c.opacity, 1e-9) << c.dot << " " << c.phase;
  TypingDots dots(Qt::black, 4, &window);
  EXPECT_EQ(dots.sizeHint(), QSize(16, 4));
  // 450 ms make half a cycle, so a whole one takes 900 ms.
  clock.advance(Millis(450));
  EXPECT_NEAR(dots.phase(), 0.5, 1e-9);
  // One full cycle more must land on the same phase; a phase that did not wrap would read 1.5.
  clock.advance(Millis(900));
  EXPECT_NEAR(dots.phase(), 0.5, 1e-9);
}

// The controller decides about visibility and counts arrivals; the button only follows it. The
// steps therefore check the controller alone first, and the button joins once the controller is
// visible.
TEST_F(ThreadWidgets, TheScrollButtonShowsFarUpAndCountsWhatArrived) {
  ChatScrollFabController controller;
  int changes = 0;
  QObject::connect(&controller, &ChatScrollFabController::changed, &controller, [&changes] { ++changes; });
  struct Step {
    qreal distance;
    qreal viewport;
    bool visible;
    int changes;
  };
  // At a viewport of 600 the button needs more than 900: 901 shows it, 900 hides it. A viewport of
  // 0, as before the first layout, hides it at any distance. `changes` rises only when visibility
  // flips, so going from 5000 to 4000 leaves it at 3.
  const Step steps[] = {
      {901, 600, true, 1}, {900, 600, false, 2}, {2000, 0, false, 2}, {5000, 600, true, 3}, {4000, 600, true, 3},
  };
  for (const Step& s : steps) {
    controller.updateScroll(s.distance, s.viewport);
    EXPECT_EQ(controller.visible(), s.visible) << s.distance << " " << s.viewport;
    EXPECT_EQ(changes, s.changes) << s.distance << " " << s.viewport;
  }
  // These arrive while the last step has left the button visible, so they count as unseen; 99 is
  // the highest number the badge spells out.
  for (int i = 0; i < 99; ++i) controller.onNewMessageWhileAway();
  QWidget area;
  area.resize(300, 300);
  // Created before the button and as large as the area, so it lies under the button and receives
  // whatever the button lets through.
  auto* beneath = new QWidget(&area);
  beneath->setGeometry(area.rect());
  int taps = 0;
  // Owned by `area`, which is declared after the controller and the tap counter and so destroys
  // the button before either of them.
  auto* fab = new ChatScrollToBottomFab(&controller, [&taps] { ++taps; }, &area);
  fab->move(200, 200);
  area.show();
  EXPECT_EQ(fab->badgeText(), "99");
  controller.onNewMessageWhileAway();
  EXPECT_EQ(fab->badgeText(), "99+");
  // The widget is taller than its circle, with room for the badge above it, so the circle's centre
  // lies `kBadgeRoom` lower than half a diameter.
  const QPoint middle = fab->geometry().topLeft() + QPoint(ChatScrollToBottomFab::kDiameter / 2,
                                                           ChatScrollToBottomFab::kBadgeRoom + ChatScrollToBottomFab::kDiameter / 2);
  EXPECT_EQ(area.childAt(middle), fab);
  QTest::mouseClick(fab, Qt::LeftButton, {}, fab->mapFrom(&area, middle));
  EXPECT_EQ(taps, 1);
  // Back within 200 of the bottom: the count goes; hidden, taps reach the messages.
  controller.updateScroll(200, 600);
  // The 100 messages counted so far are taken as seen.
  EXPECT_EQ(controller.unseenCount(), 0);
  EXPECT_FALSE(controller.visible());
  EXPECT_EQ(fab->shown(), 0);
  // An invisible button left in place would still catch clicks; childAt shows that the point now
  // belongs to the widget below.
  EXPECT_EQ(area.childAt(middle), beneath);
  // Already hidden and with a count of 0, the controller has nothing to reset, so it must not
  // signal a change.
  const int before = changes;
  controller.reset();
  EXPECT_EQ(changes, before);
}

// Typing outranks presence, and with neither there is an empty subtitle.
TEST_F(ThreadWidgets, TheSubtitleSaysTypingBeforePresence) {
  const QDateTime now = clock.nowUtc();
  const DmPresence online{QStringLiteral("u2"), true, std::nullopt};
  // The current time is passed in to the function under test, so "just now" rests on the fake
  // clock and not on when the test runs.
  const DmPresence justNow{QStringLiteral("u2"), false, now.addSecs(-10)};
  struct Case {
    const char* name;
    std::optional<DmPresence> presence;
    bool typing;
    ChatThreadSubtitle expected;
    // False while typing even if the peer is online: `isOnline()` speaks for the subtitle's text,
    // which then isn't "Online".
    bool online;
  };
  const std::vector<Case> cases = {
      {"typing while online", online, true, {ChatThreadSubtitleKind::typing, "typing…"}, false},
      {"online", online, false, {ChatThreadSubtitleKind::presence, "Online"}, true},
      {"last seen", justNow, false, {ChatThreadSubtitleKind::presence, "Last seen just now"}, false},
      {"nothing known", std::nullopt, false, {}, false},
  };
  for (const Case& c : cases) {
    const ChatThreadSubtitle s = chatThreadSubtitle(c.presence, c.typing, now);
    EXPECT_EQ(s, c.expected) << c.name;
    EXPECT_EQ(s.isOnline(), c.online) << c.name;
  }
}

TEST_F(ThreadWidgets, TheHeaderKeepsItsButtonsWhateverTheName) {
  // The header takes functions instead of values and asks them again when this notifier changes.
  ValueNotifier<int> refresh;
  QString name = QStringLiteral("Dana");
  ChatThreadSubtitle subtitle{ChatThreadSubtitleKind::typing, "typing…"};
  QStringList log;
  ChatThreadHeaderOptions options;
  options.refresh = &refresh;
  // Captured by reference, so the test can change the name under a living header; the variables
  // are declared before the header and outlive it.
  options.displayName = [&name] { return name; };
  options.peerOnline = [] { return true; };
  options.subtitle = [&subtitle] { return subtitle; };
  options.onTitleTap = [&log] { log << "profile"; };
  options.onVoiceCall = [&log] { log << "voice"; };
  options.onVideoCall = [&log] { log << "video"; };
  ChatThreadHeader header(options, &window);
  header.resize(360, ChatThreadHeader::kHeight);
  header.show();
  // No menu actions were given, so there is no menu button either.
  EXPECT_EQ(header.findChild<QWidget*>("chat-thread-menu"), nullptr);
  auto* dots = header.findChild<TypingDots*>();
  ASSERT_NE(dots, nullptr);
  EXPECT_TRUE(dots->isVisible());
  auto* voice = header.findChild<QToolButton*>("chat-thread-voice-call");
  auto* video = header.findChild<QToolButton*>("chat-thread-video-call");
  ASSERT_TRUE(voice && video);
  EXPECT_EQ(voice->toolTip(), AppLocalizations::of(&header).text(tx::msgVoiceCall));

  // 200 capitals are far wider than the 360 px header, so the name has to give way to the buttons.
  name = QString(200, u'N');
  subtitle = {ChatThreadSubtitleKind::presence, "Last seen 5 min ago"};
  // Changing the variables tells the header nothing; the notifier does.
  refresh.setValue(1);
  // Lets a posted relayout run before the geometry is read.
  QCoreApplication::processEvents();
  // The dots are hidden rather than deleted, so the pointer found earlier is still good.
  EXPECT_FALSE(dots->isVisible());
  EXPECT_LE(video->geometry().right(), header.width());
  EXPECT_GE(voice->width(), 44);
  QTest::mouseClick(voice, Qt::LeftButton);
  QTest::mouseClick(video, Qt::LeftButton);
  auto* title = header.findChild<QWidget*>("chat-thread-title");
  ASSERT_NE(title, nullptr);
  // The title must end before the first button, or the two would compete for the same clicks.
  EXPECT_LE(title->geometry().right(), voice->geometry().left());
  QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(10, title->height() / 2));
  EXPECT_EQ(log, (QStringList{"voice", "video", "profile"}));

  options.menuActions = {{QString(), QStringLiteral("Mute"), [] {}, false}};
  ChatThreadHeader withMenu(options, &window);
  EXPECT_NE(withMenu.findChild<QToolButton*>("chat-thread-menu"), nullptr);

  // A conversation opened again shows the glyph pictures of the first, not
  // new ones for the pixmap cache to keep.
  ChatThreadHeader again(options, &window);
  for (const char* button : {"chat-thread-voice-call", "chat-thread-video-call", "chat-thread-menu"}) {
    auto* before = withMenu.findChild<QToolButton*>(button);
    auto* after = again.findChild<QToolButton*>(button);
    ASSERT_TRUE(before && after) << button;
    // Two pixmaps have the same cache key only if they share their contents, so equal keys show
    // that the second header drew nothing anew.
    EXPECT_EQ(after->icon().pixmap(after->iconSize()).cacheKey(), before->icon().pixmap(before->iconSize()).cacheKey())
        << button;
  }
}

// The close button sits inside a banner that can itself be tapped, so its click must not travel on
// to the parent: that would log a "tap" right after "unpin".
TEST_F(ThreadWidgets, TheBannersCloseButtonOnlyUnpins) {
  QStringList log;
  PinnedMessageBanner banner(QString(300, u'x'), [&log] { log << "tap"; }, [&log] { log << "unpin"; }, &window);
  banner.resize(360, banner.sizeHint().height());
  banner.show();
  auto* close = banner.findChild<QToolButton*>("pinned-banner-unpin");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->toolTip(), AppLocalizations::of(&banner).text(tx::msgActionUnpin));
  QTest::mouseClick(close, Qt::LeftButton);
  QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(40, banner.height() / 2));
  EXPECT_EQ(log, (QStringList{"unpin", "tap"}));
}

// A long preview written left to right is cut at its own end, also on an
// Arabic page: the ellipsis stands after its last word, at the line's left.
TEST_F(ThreadWidgets, ALongPreviewIsCutAtItsOwnEndOnARightToLeftPage) {
  // The locale belongs to a singleton and is set by a task, which must have finished before the
  // banner is built.
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  PinnedMessageBanner banner(QString(200, u'M'), {}, {}, &window);
  banner.setLayoutDirection(Qt::RightToLeft);
  banner.resize(360, banner.sizeHint().height());
  banner.show();
  // Runs the event loop once so that layout and text are settled before the picture is taken.
  QTest::qWait(1);
  auto* text = banner.findChild<QWidget*>("pinned-banner-text");
  ASSERT_NE(text, nullptr);
  const QImage image = text->grab().toImage();
  // Put back ahead of the ink checks, because a failing ASSERT leaves the test at once and later
  // tests would then run in Arabic.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  // The tall capitals fill the upper half of the line; the dots of "…" do not.
  const auto ink = [&](int x0, int x1, int y0, int y1) {
    // Both ranges exclude their end. A pixel darker than gray 160 counts as ink, so the faint
    // edges of smoothed letters do not.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
    return n;
  };
  const auto inkInUpperHalf = [&](int x0, int x1) { return ink(x0, x1, 0, image.height() / 2); };
  // Walks in from the right over blank columns. If the last ink is in column 279, it stops at 280,
  // which makes `last` an exclusive bound.
  int last = image.width();  // just after the line's last inked column
  while (last > 0 && ink(last - 1, last, 0, image.height()) == 0) --last;
  // Bounded by `last`, so a blank picture ends with both at 0 and fails the next check instead of
  // reading outside the image.
  int first = 0;  // the line's first inked column
  while (first < last && ink(first, first + 1, 0, image.height()) == 0) ++first;
  // More than 16 columns, so the two strips of 8 examined below cannot overlap.
  ASSERT_GT(last - first, 16);
  // The rightmost 8 columns may have ink only in the lower half, as dots do, and the leftmost 8
  // must reach the upper half, as an M does. Cutting the text at its other end would swap the two.
  EXPECT_EQ(inkInUpperHalf(last - 8, last), 0) << "the line ends in the ellipsis";
  EXPECT_GT(inkInUpperHalf(first, first + 8), 0) << "and starts with the text";
}

TEST_F(ThreadWidgets, MissedCallsCountFromThePeerSinceLastCleared) {
  signIn();
  const QDateTime t0 = clock.nowUtc();
  const auto call = [](const char* peerId, const char* email, bool outgoing, const char* outcome, QDateTime at) {
    CallHistoryLog log;
    log.peerId = QString::fromUtf8(peerId);
    log.peerEmail = QString::fromUtf8(email);
    log.outgoing = outgoing;
    log.outcome = QString::fromUtf8(outcome);
    log.startedAt = at;
    return log;
  };
  // The padded, upper-case id must match calls from "u2". The badge exists before there are calls,
  // so its count has to follow the store.
  MissedCallBadge badge(QStringLiteral(" U2 "), QString(), true, 0, &window);
  EXPECT_EQ(badge.count(), 0);
  // Without missed calls the badge takes no room in a layout.
  EXPECT_EQ(badge.sizeHint(), QSize(0, 0));
  // Of these five only the first counts for the id u2: the second is outgoing, the third was
  // answered, and the last two come from other ids. The fourth shares the first one's e-mail
  // address, apart from case and a trailing space.
  CallHistoryStore::instance().add(call("u2", "dana@example.com", false, "missed", t0.addSecs(-60)));
  CallHistoryStore::instance().add(call("u2", "", true, "missed", t0.addSecs(-50)));
  CallHistoryStore::instance().add(call("u2", "", false, "connected", t0.addSecs(-40)));
  CallHistoryStore::instance().add(call("u3", "DANA@example.com ", false, "missed", t0.addSecs(-30)));
  CallHistoryStore::instance().add(call("u4", "", false, "missed", t0.addSecs(-20)));
  EXPECT_EQ(badge.count(), 1);
  EXPECT_EQ(badge.sizeHint(), QSize(18, 18));
  struct Case {
    const char* name;
    QString userId;
    QString email;
    int count;
  };
  auto& service = MissedCallService::instance();
  // The address finds the first and fourth call. Id and address together also give 2, not 3, since
  // the first call matches both and counts once. Two empty keys give 0, although some logged calls
  // have an empty address.
  const std::vector<Case> before = {
      {"by id", "u2", "", 1}, {"by e-mail, any case", "", " Dana@Example.com", 2}, {"either", "u2", "dana@example.com", 2},
      {"neither", "", "", 0}, {"someone else", "u9", "", 0},
  };
  for (const Case& c : before) EXPECT_EQ(service.missedCountFor(c.userId, c.email), c.count) << c.name;
  // Clears u2 up to 45 s before t0, which covers the call at -60; the one added next at +10 is
  // newer and counts again.
  service.clearFor(QStringLiteral("u2"), QString(), t0.addSecs(-45));
  CallHistoryStore::instance().add(call("u2", "", false, "missed", t0.addSecs(10)));
  // Nothing was cleared under the address, so it still finds the calls at -60 and -30. With both
  // keys the id's clearing also applies to the calls found by address: -60 drops out, -30 and +10
  // remain.
  const std::vector<Case> after = {
      {"by id, cleared before the newest", "u2", "", 1},
      {"by e-mail, not cleared", "", "dana@example.com", 2},
      {"id and e-mail: the later clearing holds", "u2", "dana@example.com", 2},
  };
  for (const Case& c : after) EXPECT_EQ(service.missedCountFor(c.userId, c.email), c.count) << c.name;
  // Later than the newest call at +10, so nothing is left and the badge hides.
  service.clearFor(QStringLiteral("u2"), QString(), t0.addSecs(20));
  EXPECT_EQ(badge.count(), 0);
  EXPECT_FALSE(badge.isVisibleTo(&window));
}

// Clearings are stored per account, so they must survive a restart for u1 and mean nothing to u7.
TEST_F(ThreadWidgets, ClearedMissedCallsStayClearedAfterARestartForThatAccountOnly) {
  const QDateTime t0 = clock.nowUtc();
  CallHistoryLog missed;
  missed.peerId = QStringLiteral("u2");
  missed.peerEmail = QStringLiteral("dana@example.com");
  missed.outcome = QStringLiteral("missed");
  // Local time here against UTC in the clearing: the two must be compared as moments, not as clock
  // readings.
  missed.startedAt = t0.addSecs(-60).toLocalTime();
  signIn(QStringLiteral("u1"));
  CallHistoryStore::instance().add(missed);
  ASSERT_EQ(MissedCallService::instance().missedCountFor("u2", ""), 1);
  MissedCallService::instance().clearFor(" U2 ", "dana@example.com", t0);
  const QString key = MissedCallService::kClearedKeyPrefix + "u1";
  // One entry for the id and one for the address, both trimmed and in lower case, with the time in
  // milliseconds since the epoch. `arg` fills in both places marked %1.
  EXPECT_EQ(Preferences::instance().getString(key),
            QStringLiteral(R"({"dana@example.com":%1,"u2":%1})").arg(t0.toMSecsSinceEpoch()));

  restartApp();
  signIn(QStringLiteral("u1"));
  ASSERT_EQ(AccountSession::current().userId(), "u1");
  // The same call is added again after the restart, so a count of 0 can only come from the stored
  // clearing.
  CallHistoryStore::instance().add(missed);
  EXPECT_EQ(MissedCallService::instance().missedCountFor("", "Dana@example.com"), 0);
  MissedCallBadge badge(QStringLiteral("u2"), QString(), true, 0, &window);
  EXPECT_EQ(badge.count(), 0);

  // Another account on this computer still has the call to look at.
  signIn(QStringLiteral("u7"));
  ASSERT_EQ(AccountSession::current().userId(), "u7");
  CallHistoryStore::instance().add(missed);
  EXPECT_EQ(MissedCallService::instance().missedCountFor("u2", ""), 1);
  // Counting for an account must not write a clearing for it.
  EXPECT_FALSE(Preferences::instance().contains(MissedCallService::kClearedKeyPrefix + "u7"));
}

// A stored value that can't be used must neither break the sign-in nor hide a call: the call is
// then counted as if nothing had been cleared.
TEST_F(ThreadWidgets, StoredClearedTimesAreReadLeniently) {
  const QDateTime t0 = clock.nowUtc();
  const qint64 ms = t0.toMSecsSinceEpoch();
  struct Case {
    QString stored;
    int count;  // of the one missed call from u2, a minute ago
  };
  // A count of 0 means the stored time was accepted, as it lies 60 s after the call. Whole
  // milliseconds are accepted as a number or as a string; a fraction, a word, an array or broken
  // JSON leaves the call counted.
  const Case cases[] = {
      {QStringLiteral(R"({"u2":"%1"})").arg(ms), 0},
      {QStringLiteral(R"({"u2":%1})").arg(ms), 0},
      {QStringLiteral(R"({"u2":%1.5})").arg(ms), 1},
      {QStringLiteral(R"({"u2":"soon"})"), 1},
      {QStringLiteral("[1]"), 1},
      {QStringLiteral("{broken"), 1},
  };
  for (const Case& c : cases) {
    // Written before the restart, so that the services started afterwards find it when u1 signs
    // in.
    Preferences::instance().setString(MissedCallService::kClearedKeyPrefix + "u1", c.stored);
    restartApp();
    signIn(QStringLiteral("u1"));
    CallHistoryLog missed;
    missed.peerId = QStringLiteral("u2");
    missed.outcome = QStringLiteral("missed");
    missed.startedAt = t0.addSecs(-60).toLocalTime();
    CallHistoryStore::instance().add(missed);
    EXPECT_EQ(MissedCallService::instance().missedCountFor("u2", ""), c.count) << c.stored.toStdString();
  }
}
