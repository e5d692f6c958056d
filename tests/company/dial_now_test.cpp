// The company page's live dialler between the signed-in account's call
// manager ("u1") and another's ("peer-b") on the fake call hub, with the
// real media engine on test capture and the managers' timers on the fake
// clock: what the keypad starts, the in-call controls as the call moves on,
// tones sent from the in-call keypad, the duration, hanging up, and a call
// ringing here when the dialler is used.

#include "../calls/calls_fixture.h"

#include "core/config/app_env.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/calls/services/call_manager.h"
#include "features/company/presentation/widgets/call_dialpad.h"
#include "features/company/presentation/widgets/company_dial_now_section.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/call_test_host.h"
#include "support/fake_call_hub.h"
#include "support/look_shots.h"
#include "support/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <chrono>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Opens the in-call keypad sheet it is handed, presses `keys` on it and
// dismisses it; notes what the sheet holds.
class DialKeypadPresenter : public HalvixOverlayPresenter {
public:
  QStringList keys;
  int opened = 0;
  bool hadNumber = true;
  bool hadCallKey = true;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++opened;
    std::unique_ptr<QWidget> panel(request.build([](const QVariant&) {}));
    auto* pad = panel->findChild<CallDialpad*>("company-dial-keypad-pad");
    hadNumber = pad && pad->findChild<QWidget*>("call-dialpad-number");
    hadCallKey = pad && pad->findChild<QWidget*>("call-dialpad-call");
    // A person's presses, each tone played out before the next.
    if (pad)
      for (const QString& key : keys) {
        pad->press(key);
        co_await QCoro::sleepFor(std::chrono::milliseconds(400));
      }
    co_return QVariant();
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

class DialNowTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  void SetUp() override {
    CallsFixture::SetUp();
    serveCallers(calls, [](const QString& user) { return QJsonObject{{"id", user}, {"firstName", user}}; });
    signIn("u1", FakeCallHub::jwtFor("u1"));
    a = &CallManager::instance();
    b = std::make_unique<CallManager>(
        std::make_unique<CallTestHost>("peer-b", FakeCallHub::jwtFor("peer-b"), AppEnv::apiBaseUrl()));
    a->initialize();
    b->initialize();
    ASSERT_TRUE(waitFor([&] { return a->hub().isConnected() && b->hub().isConnected(); }, 10000));
    HalvixOverlayPresenter::setInstance(&sheets);
    section = std::make_unique<CompanyDialNowSection>();
    section->resize(480, 640);
    section->show();
  }
  void TearDown() override {
    section.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    b.reset();
    CallsFixture::TearDown();
  }
  static bool connected(const CallManager& m) { return m.phase() == CallPhase::inCall; }
  int offersFrom(const QString& user) {
    int n = 0;
    for (const HubInvocation& i : calls.hub().invocations())
      if (i.target == "SendOffer" && calls.userOf(i.connection) == user) ++n;
    return n;
  }
  // The fake clock moves on in seconds, the hub pinged so that it stays up.
  void advance(int seconds) {
    for (int s = 0; s < seconds; ++s) {
      if (s % 5 == 0) calls.hub().ping();
      settle(10);
      clock.advance(Millis(1000));
    }
    settle(30);
  }

  FakeCallHub calls{backend};
  DialKeypadPresenter sheets;
  CallManager* a = nullptr;
  std::unique_ptr<CallManager> b;
  std::unique_ptr<CompanyDialNowSection> section;
};

TEST(CompanyDialDuration, MinutesThenHours) {
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {{0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3725, "01:02:05"}, {36000, "10:00:00"},
               {360000, "100:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(CompanyDialNowSection::formatDuration(c.seconds), c.text) << c.seconds;
}

TEST_F(DialNowTest, TypingAfterAClickOnTheDiallerReachesItsNumber) {
  // As a person types: a click on the dialler, then keys to whatever holds
  // the focus.
  QWidget window;
  auto* shown = new CompanyDialNowSection(nullptr, &window);
  window.resize(520, 620);
  shown->resize(520, 620);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* number = shown->findChild<QWidget*>("call-dialpad-number");
  ASSERT_TRUE(number);
  QTest::mouseClick(number, Qt::LeftButton);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus);
  QTest::keyClicks(focus, "peer-b");
  EXPECT_EQ(shown->dialpad()->number(), "peer-b");
}

TEST_F(DialNowTest, AVoiceCallRunsFromTheKeypadToHangingUp) {
  ASSERT_TRUE(section->dialpad());
  EXPECT_FALSE(section->dialpad()->callKeyEnabled());
  EXPECT_EQ(section->statusText(), "Dial a Halvix user id / number to start a live voice call.");
  // A user id is typed on the keypad.
  QTest::keyClicks(section.get(), "peer-b");
  EXPECT_EQ(section->dialpad()->number(), "peer-b");
  EXPECT_TRUE(section->dialpad()->callKeyEnabled());

  BackgroundTask<> start(section->dial("  peer-b "));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }, 10000));
  EXPECT_EQ(b->pendingOffer()->from, "u1");
  EXPECT_FALSE(b->pendingOffer()->video);
  EXPECT_EQ(a->peerUserId(), "peer-b");
  ASSERT_TRUE(start.wait());
  EXPECT_FALSE(section->isBusy());
  ASSERT_FALSE(section->dialpad());
  CompanyInCallControls* controls = section->controls();
  ASSERT_TRUE(controls);
  EXPECT_EQ(section->statusText(), a->statusMessage());
  // Still calling: no route to choose yet; mute waits for the microphone.
  EXPECT_FALSE(controls->speaker()->hasAction());
  EXPECT_EQ(controls->mute()->hasAction(), a->media().localStream.has_value());
  EXPECT_TRUE(controls->hangUp()->hasAction());

  BackgroundTask<> answer(b->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b); }, 15000));
  ASSERT_TRUE(waitFor([&] { return controls->keypad()->hasAction(); }, 5000));
  EXPECT_TRUE(controls->mute()->hasAction());
  EXPECT_TRUE(controls->speaker()->hasAction());
  EXPECT_EQ(controls->speaker()->label(), "Earpiece");
  controls->speaker()->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return controls->speaker()->label() == "Speaker"; }));
  controls->mute()->accessibleActivate();
  EXPECT_TRUE(CurrentCall::micMuted(a));
  EXPECT_EQ(controls->mute()->label(), "Unmute");
  controls->mute()->accessibleActivate();
  EXPECT_EQ(controls->mute()->label(), "Mute");

  QStringList heard;
  QObject guard;
  QObject::connect(CurrentCall::peerConnection(b.get()), &WebRtcPeerConnection::remoteDtmf, &guard,
                   [&heard](const QString& tone) { heard << tone; });
  sheets.keys = {"1", "2", "#"};
  controls->keypad()->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return heard.size() == 3; }, 5000)) << heard.join(",").toStdString();
  EXPECT_EQ(heard, (QStringList{"1", "2", "#"}));
  EXPECT_FALSE(sheets.hadNumber);
  EXPECT_FALSE(sheets.hadCallKey);

  advance(61);
  auto* duration = controls->findChild<QLabel*>("company-dial-duration");
  ASSERT_TRUE(duration);
  EXPECT_TRUE(duration->isVisibleTo(section.get()));
  EXPECT_TRUE(duration->text().startsWith("Duration: 01:0")) << duration->text().toStdString();

  controls->hangUp()->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle && b->phase() == CallPhase::idle; }, 10000));
  ASSERT_TRUE(section->dialpad());
  EXPECT_FALSE(section->controls());
  EXPECT_EQ(section->dialpad()->number(), "");
  EXPECT_EQ(section->statusText(), "Dial a Halvix user id / number to start a live voice call.");
}

TEST_F(DialNowTest, ControlsFollowThePhaseWithoutMediaAndTheDurationWaitsForASecond) {
  a->setCallState(CallPhase::connecting, "peer-b");
  CompanyInCallControls* controls = section->controls();
  ASSERT_TRUE(controls);
  EXPECT_FALSE(controls->speaker()->hasAction());
  a->setCallState(CallPhase::inCall, "peer-b");
  ASSERT_EQ(section->controls(), controls);
  // No microphone and no voice sender in this call.
  EXPECT_FALSE(controls->mute()->hasAction());
  EXPECT_FALSE(controls->keypad()->hasAction());
  EXPECT_TRUE(controls->speaker()->hasAction());
  EXPECT_FALSE(controls->findChild<QLabel*>("company-dial-duration")->isVisibleTo(section.get()));
  controls->keypad()->accessibleActivate();
  EXPECT_EQ(sheets.opened, 0);
  EXPECT_FALSE(controls->keypad()->isEnabled());
  EXPECT_EQ(controls->keypad()->accessibleState().name, "Keypad");
  a->setCallState(CallPhase::idle, QString());
  EXPECT_TRUE(section->dialpad());
  EXPECT_FALSE(section->controls());
}

TEST_F(DialNowTest, ARingingCallKeepsTheKeypadAndTheManagerRefusesTheDial) {
  BackgroundTask<> ring(b->startCall("u1", false));
  ASSERT_TRUE(waitFor([&] { return a->hasPendingIncomingOffer() && a->phase() == CallPhase::ringing; }, 10000));
  ASSERT_TRUE(section->dialpad());
  EXPECT_FALSE(section->controls());
  section->dialpad()->press("7");
  BackgroundTask<> dial(section->dial("peer-b"));
  ASSERT_TRUE(dial.wait());
  EXPECT_EQ(a->phase(), CallPhase::ringing);
  EXPECT_FALSE(section->isBusy());
  ASSERT_TRUE(section->dialpad());
  EXPECT_EQ(section->dialpad()->number(), "7");
  settle(200);
  EXPECT_EQ(offersFrom("u1"), 0);
  runTask(b->endCall());
}

TEST_F(DialNowTest, Shots) {
  BackgroundTask<> start(section->dial("peer-b"));
  ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }, 10000));
  BackgroundTask<> answer(b->acceptCall(false));
  ASSERT_TRUE(waitFor([&] { return connected(*a) && connected(*b) && a->call() && a->call()->canSendDtmf(); }, 15000));
  advance(75);
  section.reset();
  LookShots shots(clock);
  shots.take("company", "dial_in_call", [&] {
    auto* shown = new CompanyDialNowSection();
    return shown;
  }, QSize(520, 260),
             {.parts = {"company-dial-status", "company-dial-control-row", "company-dial-duration"}});
  shots.take("company", "dial_keypad", [&] {
    auto* shown = new CompanyDialNowSection();
    runTask(a->endCall());
    QTest::keyClicks(shown, "demo-friend");
    return shown;
  }, QSize(520, 620),
             {.parts = {"company-dial-status", "call-dialpad-number", "call-dialpad-keys", "call-dialpad-call"}, .ownTexts = {"demo-friend"}});
  shots.end();
}

}  // namespace
