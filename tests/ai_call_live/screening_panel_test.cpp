#include "core/design_system/widgets/halvix_button.h"
#include "core/services/app_lock/app_lock.h"
#include "features/ai_calls/live/ai_call_live.h"
#include "features/ai_calls/presentation/widgets/ai_call_views.h"
#include "features/ai_calls/presentation/widgets/ai_screening_host.h"
#include "support/device_screen_world.h"
#include "support/look_shots.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ScreeningPanelTest : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    AppLock::instance().coldStartPending().setValue(false);
    screening().dismiss();
  }
  void TearDown() override {
    screening().dismiss();
    DeviceScreenWorld::TearDown();
  }
  static AiScreeningController& screening() { return AiCallLive::controller(); }

  // A page with the host over it, as the window's layer lays it.
  QWidget* page() {
    auto* window = host(new QWidget, QSize(1000, 700));
    auto* label = new QLabel(QStringLiteral("A page under the panel"), window);
    label->move(40, 40);
    hostWidget = new AiScreeningHost(window);
    settle();
    return window;
  }
  void startScreening() {
    screening().onCallStarted(ScreenedCall{"c1", "inbound", "room-1"});
    screening().onTranscript("c1", TranscriptSpeaker::callee, "Hi, it's Dana from the garage <b>about</b> your car.");
    screening().onTranscript("c1", TranscriptSpeaker::ai, "Thanks, Dana. What is it about?");
    settle();
  }
  AiScreeningPanel* panel() const { return hostWidget->overlay()->panel(); }
  QStringList shownLines() const {
    QStringList out;
    if (!panel()) return out;
    return panel()->transcript()->shownTexts();
  }
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }

  AiScreeningHost* hostWidget = nullptr;
};

}  // namespace

TEST_F(ScreeningPanelTest, ThePanelLiesAtTheBottomCentreAndHidesUnderTheAppLock) {
  QWidget* window = page();
  EXPECT_FALSE(hostWidget->isVisible());
  startScreening();
  ASSERT_TRUE(hostWidget->isVisible());
  const QRect r = hostWidget->geometry();
  EXPECT_EQ(r.width(), AiScreeningHost::maxWidth);
  EXPECT_EQ(r.left() + r.width() / 2, window->width() / 2);
  EXPECT_EQ(r.bottom(), window->height() - AiScreeningHost::padding - 1);
  const QStringList before = shownLines();
  ASSERT_EQ(before.size(), 2);
  EXPECT_TRUE(before.first().endsWith("Hi, it's Dana from the garage <b>about</b> your car."))
      << "caller words are shown as they came, never as markup";

  AppLock& lock = AppLock::instance();
  for (ValueNotifier<bool>* n : {&lock.locked(), &lock.coldStartPending(), &lock.obscured()}) {
    n->setValue(true);
    settle();
    EXPECT_FALSE(hostWidget->isVisible());
    n->setValue(false);
    settle();
    EXPECT_TRUE(hostWidget->isVisible());
    EXPECT_EQ(shownLines(), before);
  }

  // A narrow window keeps the padding on both sides.
  window->resize(400, 700);
  settle();
  EXPECT_EQ(hostWidget->geometry().width(), 400 - 2 * AiScreeningHost::padding);
}

TEST_F(ScreeningPanelTest, NewLinesGrowThePanelInPlaceUpToItsHeightAndKeepTheNewestInSight) {
  QWidget* window = page();
  startScreening();
  AiScreeningPanel* built = panel();
  const int twoLines = hostWidget->height();
  screening().onTranscript("c1", TranscriptSpeaker::callee, "It needs new brakes as well.");
  settle();
  EXPECT_EQ(panel(), built) << "a line changes nothing else of the panel";
  EXPECT_GT(hostWidget->height(), twoLines) << "the panel grows with its lines";
  EXPECT_EQ(hostWidget->geometry().bottom(), window->height() - AiScreeningHost::padding - 1);

  for (int i = 0; i < 240; ++i) screening().onTranscript("c1", TranscriptSpeaker::ai, QString("line %1").arg(i));
  settle();
  EXPECT_EQ(panel(), built);
  const QStringList shown = shownLines();
  ASSERT_EQ(shown.size(), AiCallLive::lineLimit);
  EXPECT_TRUE(shown.first().endsWith("line 40"));
  EXPECT_TRUE(shown.last().endsWith("line 239"));
  auto* scroll = panel()->findChild<QScrollArea*>("ai-call-live-lines");
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->height(), 220) << "at most 220 high, scrolled inside";
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
  EXPECT_GE(hostWidget->geometry().top(), AiScreeningHost::padding);

  // Anything else of the call builds the panel again.
  screening().onCallEnded("c1");
  settle();
  EXPECT_NE(panel(), built);
  EXPECT_EQ(shownLines().size(), AiCallLive::lineLimit);
}

TEST_F(ScreeningPanelTest, TakeOverAndHangUpThroughTheService) {
  page();
  backend.on("POST", "/api/AiCall/supervise", envelope(QJsonObject{{"aiMuted", false}}));
  backend.on("POST", "/api/AiCall/hangup", envelope(QJsonObject{}));
  startScreening();
  click(panel()->takeOverButton());
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::takenOver; }));
  settle();
  EXPECT_EQ(backend.requestsTo("/api/AiCall/supervise").size(), 1);
  EXPECT_NE(panel()->findChild<QWidget*>("ai-screening-not-silenced"), nullptr);

  click(panel()->endButton());
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::idle; }));
  EXPECT_EQ(backend.requestsTo("/api/AiCall/hangup").size(), 1);
  settle();
  EXPECT_FALSE(hostWidget->isVisible());
}

TEST_F(ScreeningPanelTest, AFailedHangUpKeepsThePanelAndAnEndedCallOnlyGoesAway) {
  page();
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
  const int asked = backend.requestsTo("/api/AiCall/hangup").size();
  click(panel()->endButton());
  EXPECT_EQ(screening().phase(), ScreeningPhase::idle);
  EXPECT_EQ(backend.requestsTo("/api/AiCall/hangup").size(), asked);
}

TEST_F(ScreeningPanelTest, Shots) {
  LookShots looks(clock);
  const auto make = [this](const std::function<void()>& state) {
    return [state] {
      auto* window = new QWidget;
      window->resize(900, 620);
      auto* label = new QLabel(QStringLiteral("Dashboard"), window);
      label->move(32, 32);
      new AiScreeningHost(window);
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
  looks.take("ai_call_live", "screening", make(screeningState), QSize(900, 620));
  backend.on("POST", "/api/AiCall/supervise", FakeReply::never());
  looks.take("ai_call_live", "taking_over", make([screeningState] {
    screeningState();
    fireAndForget([]() -> QCoro::Task<> { (void)co_await screening().takeOver(); }(), QStringLiteral("test"));
  }), QSize(900, 620));
  backend.on("POST", "/api/AiCall/hangup", failure(503));
  looks.take("ai_call_live", "ended_error", make([screeningState] {
    screeningState();
    fireAndForget([]() -> QCoro::Task<> { (void)co_await screening().hangUp(); }(), QStringLiteral("test"));
    (void)QTest::qWaitFor([] { return screening().error().has_value(); }, 5000);
    screening().onCallEnded("c1");
  }), QSize(900, 620));
}
