/*
 * Checks the docked screening panel inside a real window layer: where it sits, when it hides, how
 * it grows, what a screen reader gets and what its buttons send. Calls and transcript lines are
 * fed straight into the app's shared controller, the host on the layer's overlay follows it, and
 * settle() lets the layout catch up before anything is measured. Button tests go through scripted
 * backend replies. As the controller is shared, it is dismissed before and after each test.
 */
#include "core/design_system/widgets/halvix_button.h"
#include "core/services/app_lock/app_lock.h"
#include "core/shared/navigation/app_layer.h"
#include "features/ai_calls/live/ai_call_live.h"
#include "features/ai_calls/presentation/widgets/ai_call_views.h"
#include "features/ai_calls/presentation/widgets/ai_screening_host.h"
#include "support/device_screen_world.h"
#include "support/look_shots.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class ScreeningPanelTest : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    // A pending cold start hides the panel just as a lock does, so it has to be off before a test
    // can expect to see it.
    AppLock::instance().coldStartPending().setValue(false);
    screening().dismiss();
  }
  void TearDown() override {
    // Dismissed while the world still stands, so that no call is left on the shared controller for
    // the next test.
    screening().dismiss();
    DeviceScreenWorld::TearDown();
  }
  static AiScreeningController& screening() { return AiCallLive::controller(); }

  // A page in the window's screening layer, with a control at its very
  // bottom (a bottom bar's, a composer's), and the host on the layer.
  QWidget* page(QSize size = QSize(1000, 700)) {
    auto* pageWidget = new QWidget;
    auto* column = new QVBoxLayout(pageWidget);
    // Without margins the button touches the page's lower edge, where a band laid over the page
    // would cover it first.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("A page above the panel")), 1);
    bottomControl = new QPushButton(QStringLiteral("Send"));
    column->addWidget(bottomControl);
    layer = host(new AppLayer(QStringLiteral("ai-call-screening-host"), pageWidget), size);
    // The host goes on the layer's overlay, beside the page rather than inside it. Tests use the
    // returned layer as their window.
    hostWidget = new AiScreeningHost(layer->overlay());
    settle();
    return layer;
  }
  // The panel itself, in the window's coordinates.
  QRect card() const {
    QWidget* overlay = hostWidget->overlay();
    return QRect(overlay->mapTo(layer, QPoint(0, 0)), overlay->size());
  }
  // Whether the page's bottom control lies wholly above the panel's band.
  bool controlClear() const {
    const QRect control(bottomControl->mapTo(layer, QPoint(0, 0)), bottomControl->size());
    // QRect::bottom() is the last row inside, so strictly less allows touching: a control ending
    // at row 639 is clear of a band starting at 640. The visible region must also be the whole
    // button, which catches one that is clipped though its position looks right.
    return control.bottom() < hostWidget->geometry().top() && bottomControl->visibleRegion().boundingRect() == bottomControl->rect();
  }
  void startScreening() {
    screening().onCallStarted(ScreenedCall{"c1", "inbound", "room-1"});
    // The tags are part of the words on purpose, to show that a caller's text is not taken as
    // markup.
    screening().onTranscript("c1", TranscriptSpeaker::callee, "Hi, it's Dana from the garage <b>about</b> your car.");
    screening().onTranscript("c1", TranscriptSpeaker::ai, "Thanks, Dana. What is it about?");
    settle();
  }
  // Looked up on each call, because a change of phase can replace the panel. Don't keep the
  // pointer across such a change except to compare it.
  AiScreeningPanel* panel() const { return hostWidget->overlay()->panel(); }
  QStringList shownLines() const {
    QStringList out;
    if (!panel()) return out;
    return panel()->transcript()->shownTexts();
  }
  static void click(QWidget* w) {
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }

  AiScreeningHost* hostWidget = nullptr;
  AppLayer* layer = nullptr;
  QPushButton* bottomControl = nullptr;
};

}  // namespace

// The panel docks at the bottom centre and the page ends above its band:
// nothing of the page (its last control included) lies under it.
TEST_F(ScreeningPanelTest, ThePanelDocksUnderThePageCoveringNothingAndHidesUnderTheAppLock) {
  QWidget* window = page();
  EXPECT_FALSE(hostWidget->isVisibleTo(window));
  EXPECT_EQ(layer->child()->height(), window->height()) << "no band while no call is screened";
  startScreening();
  ASSERT_TRUE(hostWidget->isVisible());
  const QRect r = card();
  EXPECT_EQ(r.width(), AiScreeningHost::maxWidth);
  // Half the width added to the left edge gives the panel's centre, here 500 in a window 1000
  // wide.
  EXPECT_EQ(r.left() + r.width() / 2, window->width() / 2);
  EXPECT_EQ(r.bottom(), window->height() - 1) << "it meets the window's edge";
  // Page and band meet without a gap or an overlap: the page's last row is the one just above the
  // band's first.
  EXPECT_EQ(layer->child()->geometry().bottom(), hostWidget->geometry().top() - 1) << "the page ends where the band starts";
  EXPECT_TRUE(controlClear());
  const QStringList before = shownLines();
  ASSERT_EQ(before.size(), 2);
  // Comparing the end leaves room for whatever a shown line puts before the words.
  EXPECT_TRUE(before.first().endsWith("Hi, it's Dana from the garage <b>about</b> your car."))
      << "caller words are shown as they came, never as markup";

  AppLock& lock = AppLock::instance();
  // Each flag is raised alone and lowered again, so each one must hide the panel by itself and
  // bring it back with the same lines.
  for (ValueNotifier<bool>* n : {&lock.locked(), &lock.coldStartPending(), &lock.obscured()}) {
    n->setValue(true);
    settle();
    EXPECT_FALSE(hostWidget->isVisible());
    EXPECT_EQ(layer->child()->height(), window->height()) << "the page takes the band back";
    n->setValue(false);
    settle();
    EXPECT_TRUE(hostWidget->isVisible());
    EXPECT_EQ(shownLines(), before);
  }

  // A narrow window keeps the padding on both sides.
  window->resize(400, 700);
  settle();
  // Now the window is the limit rather than maxWidth: 400 less the padding on the left and on the
  // right.
  EXPECT_EQ(card().width(), 400 - 2 * AiScreeningHost::padding);
  EXPECT_TRUE(controlClear());
}

TEST_F(ScreeningPanelTest, NewLinesGrowThePanelInPlaceUpToItsHeightAndKeepTheNewestInSight) {
  QWidget* window = page(QSize(1000, 900));
  startScreening();
  // Kept to tell a panel that was updated in place from one that was built again.
  AiScreeningPanel* built = panel();
  const int twoLines = card().height();
  screening().onTranscript("c1", TranscriptSpeaker::callee, "It needs new brakes as well.");
  settle();
  EXPECT_EQ(panel(), built) << "a line changes nothing else of the panel";
  EXPECT_GT(card().height(), twoLines) << "the panel grows with its lines";
  EXPECT_EQ(card().bottom(), window->height() - 1);
  EXPECT_TRUE(controlClear());

  for (int i = 0; i < 240; ++i) screening().onTranscript("c1", TranscriptSpeaker::ai, QString("line %1").arg(i));
  settle();
  EXPECT_EQ(panel(), built);
  const QStringList shown = shownLines();
  ASSERT_EQ(shown.size(), AiCallLive::lineLimit);
  EXPECT_TRUE(shown.first().endsWith("line 40"));
  EXPECT_TRUE(shown.last().endsWith("line 239"));
  auto* scroll = panel()->findChild<QScrollArea*>("ai-call-live-lines");
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->height(), AiScreeningHost::transcriptHeight) << "at most this high, scrolled inside";
  // The scroll bar at its maximum means the newest line is in sight without the user scrolling.
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
  EXPECT_TRUE(controlClear());

  // A short window (large text, a small screen): the transcript gives way,
  // the panel keeps to its share and the page keeps the rest.
  for (int height : {533, 420, 300}) {
    // 533 and 420 are checked against the share, 300 is not: there the least transcript height may
    // take the panel past it. The buttons and the page's control must stay visible at all three.
    window->resize(853, height);
    settle();
    // Below two lines of words the transcript gives no more.
    if (height > 400) {
      // The share is cut to a whole number, so one pixel more is allowed for rounding.
      EXPECT_LE(hostWidget->height(), int(height * AiScreeningHost::maxShare) + 1) << height;
    }
    EXPECT_LT(scroll->height(), AiScreeningHost::transcriptHeight) << height;
    EXPECT_TRUE(panel()->takeOverButton()->visibleRegion().boundingRect() == panel()->takeOverButton()->rect())
        << "its buttons stay in the window at " << height;
    EXPECT_TRUE(controlClear()) << height;
  }

  // Anything else of the call builds the panel again.
  screening().onCallEnded("c1");
  settle();
  // A change of phase builds a new panel, and the lines must come over to it from the controller.
  EXPECT_NE(panel(), built);
  EXPECT_EQ(shownLines().size(), AiCallLive::lineLimit);
}

// A reader gets the transcript as who said what.
TEST_F(ScreeningPanelTest, TheTranscriptReadsAsWhoSaidWhat) {
  page();
  startScreening();
  // Found by object name and held across the new line below: the same interface must report three
  // children afterwards, so the count can't be fixed when it is created.
  QAccessibleInterface* lines =
      QAccessible::queryAccessibleInterface(panel()->findChild<QWidget*>("ai-call-live-line-list"));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->childCount(), 2);
  EXPECT_EQ(lines->child(0)->text(QAccessible::Name), "Caller: Hi, it's Dana from the garage <b>about</b> your car.");
  EXPECT_EQ(lines->child(1)->text(QAccessible::Name), "Assistant: Thanks, Dana. What is it about?");
  // The newest line must count as on screen for the reader too, not just be present in the tree.
  EXPECT_FALSE(lines->child(1)->state().invisible || lines->child(1)->state().offscreen);
  screening().onTranscript("c1", TranscriptSpeaker::callee, "It is ready.");
  settle();
  EXPECT_EQ(lines->childCount(), 3);
}

TEST_F(ScreeningPanelTest, TakeOverAndHangUpThroughTheService) {
  page();
  // The reply accepts the take-over but says the assistant is not muted, which is what brings up
  // the notice checked below.
  backend.on("POST", "/api/AiCall/supervise", envelope(QJsonObject{{"aiMuted", false}}));
  backend.on("POST", "/api/AiCall/hangup", envelope(QJsonObject{}));
  startScreening();
  click(panel()->takeOverButton());
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::takenOver; }));
  settle();
  EXPECT_EQ(backend.requestsTo("/api/AiCall/supervise").size(), 1);
  EXPECT_NE(panel()->findChild<QWidget*>("ai-screening-not-silenced"), nullptr);

  // The panel is asked for again here, since the take-over changed the phase after the first
  // click.
  click(panel()->endButton());
  // The controller by itself stops at ended after a successful hang-up. Through the button it goes
  // on to idle, which hides the host.
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::idle; }));
  EXPECT_EQ(backend.requestsTo("/api/AiCall/hangup").size(), 1);
  settle();
  EXPECT_FALSE(hostWidget->isVisible());
}

TEST_F(ScreeningPanelTest, AFailedHangUpKeepsThePanelAndAnEndedCallOnlyGoesAway) {
  page();
  // The failing reply must leave the call on screen with its message and the button enabled for
  // another try.
  backend.on("POST", "/api/AiCall/hangup", failure(503));
  startScreening();
  click(panel()->endButton());
  ASSERT_TRUE(waitFor([] { return screening().error().has_value(); }));
  settle();
  EXPECT_EQ(screening().phase(), ScreeningPhase::screening);
  ASSERT_TRUE(hostWidget->isVisible());
  auto* error = panel()->findChild<QLabel*>("ai-screening-error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), AiScreeningController::hangUpFailedMessage());
  EXPECT_FALSE(panel()->endButton()->isDisabled());

  screening().onCallEnded("c1");
  settle();
  // Counted after the failed attempt, so the check below covers just the click on the ended call:
  // it dismisses the panel and sends nothing.
  const int asked = backend.requestsTo("/api/AiCall/hangup").size();
  click(panel()->endButton());
  EXPECT_EQ(screening().phase(), ScreeningPhase::idle);
  EXPECT_EQ(backend.requestsTo("/api/AiCall/hangup").size(), asked);
}

TEST_F(ScreeningPanelTest, Shots) {
  LookShots looks(clock);
  const auto make = [this](const std::function<void()>& state) {
    // The state step is copied into the builder, because the builder runs later, when the argument
    // may be gone.
    return [state] {
      auto* pageWidget = new QWidget;
      auto* label = new QLabel(QStringLiteral("Dashboard"), pageWidget);
      label->move(32, 32);
      auto* window = new AppLayer(QStringLiteral("ai-call-screening-host"), pageWidget);
      window->resize(900, 620);
      new AiScreeningHost(window->overlay());
      // Runs once the host is in place, so the panel is brought up by the same controller changes
      // as in the app.
      state();
      return window;
    };
  };
  const auto screeningState = [] {
    screening().onCallStarted(ScreenedCall{"c1", "inbound", "room-1"});
    screening().onTranscript("c1", TranscriptSpeaker::callee, "Hi, it's Dana from the garage about your car.");
    screening().onTranscript("c1", TranscriptSpeaker::ai, "Thanks, Dana. What is it about?");
    screening().onTranscript("c1", TranscriptSpeaker::callee, "The brakes are done; it is ready from four.");
  };
  // The page behind the panel and what the caller and the assistant said are the test's own.
  const QSet<QString> said{"Dashboard", "Hi, it's Dana from the garage about your car.", "Thanks, Dana. What is it about?",
                           "The brakes are done; it is ready from four."};
  const Shows panelShows{.parts = {"ai-screening-title", "ai-call-live-transcript", "ai-screening-take-over", "ai-screening-end"},
                         .ownTexts = said};
  looks.take("ai_call_live", "screening", make(screeningState), QSize(900, 620), panelShows);
  // A reply that doesn't come holds the controller in the taking-over phase while the picture is
  // taken.
  backend.on("POST", "/api/AiCall/supervise", FakeReply::never());
  looks.take("ai_call_live", "taking_over", make([screeningState] {
    screeningState();
    // Started without waiting, since the picture needs the state before the outcome.
    fireAndForget([]() -> QCoro::Task<> { (void)co_await screening().takeOver(); }(), QStringLiteral("test"));
  }), QSize(900, 620), panelShows);
  backend.on("POST", "/api/AiCall/hangup", failure(503));
  looks.take("ai_call_live", "ended_error", make([screeningState] {
    // The order matters: the hang-up fails first, the wait lets its message arrive, and then the
    // call ends. The picture needs both, the ended call and the error that outlives it.
    screeningState();
    fireAndForget([]() -> QCoro::Task<> { (void)co_await screening().hangUp(); }(), QStringLiteral("test"));
    (void)QTest::qWaitFor([] { return screening().error().has_value(); }, 5000);
    screening().onCallEnded("c1");
  }), QSize(900, 620),
             {.parts = {"ai-screening-title", "ai-call-live-transcript", "ai-screening-error", "ai-screening-take-over",
                        "ai-screening-end"},
              .ownTexts = said});
}
