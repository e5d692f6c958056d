// The ringing call's stage, the page after an unanswered call, the call
// record bubble and the dialpad, offscreen, with pictures in the light, dark
// and Arabic looks under $HALVIX_SHOT_DIR/call_stage/.

#include "calls_ui/calls_ui_world.h"
#include "support/recording_clip_player.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/i18n/app_localization_scope.h"
#include "features/calls/presentation/screens/call_no_answer_screen.h"
#include "features/calls/presentation/stage/call_aurora_field.h"
#include "features/calls/presentation/stage/call_chrome.h"
#include "features/calls/presentation/stage/call_controls.h"
#include "features/calls/presentation/stage/call_design.h"
#include "features/calls/presentation/stage/call_stage.h"
#include "features/company/presentation/widgets/call_dialpad.h"
#include "features/messages/presentation/widgets/call_log_message.h"
#include "features/messages/presentation/widgets/call_surface_view.h"
#include "l10n/keys/call.h"
#include "platform/haptics.h"

#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Keeps each cue in a list that the fixture owns, so the list can still be read whatever happens
// to this object, which `Haptics` takes over.
class RecordingHaptics final : public Haptics {
public:
  explicit RecordingHaptics(std::vector<HapticCue>* played) : m_played(played) {}
  void play(HapticCue cue) override { m_played->push_back(cue); }

private:
  std::vector<HapticCue>* m_played;
};

// Sets up the haptics recorder and the picture folder around each test, and undoes the
// process-wide settings that would reach the next one.
class CallStageTest : public CallsUiWorld {
protected:
  void SetUp() override {
    CallsUiWorld::SetUp();
    shotArea = QStringLiteral("call_stage");
    Haptics::setInstance(std::make_unique<RecordingHaptics>(&haptics));
  }
  void TearDown() override {
    // Reduced motion is a global switch that a test may leave on, or leave on by failing halfway.
    // The recorder is dropped while the list it writes to still exists.
    HalvixMotion::setReduced(false);
    Haptics::setInstance(nullptr);
    CallsUiWorld::TearDown();
  }
  // Moves the app clock in 16 ms frames.
  void frames(int ms) {
    // Rounds up to whole frames: 700 ms takes 44 steps and moves the clock 704 ms, 500 ms takes 32
    // steps and moves it 512 ms. Checks on elapsed time need room for that.
    for (int t = 0; t < ms; t += 16) clock.advance(Millis(16));
  }
  static CallSurfaceController::Incoming incoming(bool video) {
    const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
    return {"dana", "Dana Ray", video ? t.text(tx::callUiIncomingVideoCallLine) : t.text(tx::callUiIncomingVoiceCallLine),
            video ? t.text(tx::callUiIncomingVideoCallLine) : t.text(tx::callUiIncomingVoiceCallLine), std::nullopt, false, video};
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }

  std::vector<HapticCue> haptics;
};

TEST_F(CallStageTest, TheApertureFollowsTheWidthAndEachCallerKeepsItsHue) {
  // The pairs fit 0.62 of the width held between 120 and 300: 400 gives 248, 180 would give 111.6
  // and is raised to 120, 600 would give 372 and is cut to 300. A width of 0 still gives a usable
  // size.
  const std::pair<double, double> widths[] = {{100, 120}, {180, 120}, {300, 186}, {400, 248}, {600, 300}, {0, 120}};
  for (const auto& [width, diameter] : widths)
    EXPECT_NEAR(CallMetrics::apertureFor(width), diameter, 0.01) << width;
  // An empty id has a fixed seed rather than failing. The others must fall in 0 to 359, a hue in
  // degrees, and come out the same each time.
  EXPECT_EQ(callSeedFor(""), 0);
  for (const QString id : {"dana", "0a1b2c3d-4e5f-6789-abcd-ef0123456789", "ü", "demo-friend"}) {
    const int seed = callSeedFor(id);
    EXPECT_GE(seed, 0);
    EXPECT_LT(seed, 360);
    EXPECT_EQ(callSeedFor(QString(id)), seed);
  }
  EXPECT_NE(callSeedFor("dana"), callSeedFor("eli"));
  // The corner marks meet 12 inside each corner of the square.
  const QList<QLineF> marks = CallAperture::cornerMarks(200);
  ASSERT_EQ(marks.size(), 8);
  for (const QPointF corner : {QPointF(12, 12), QPointF(188, 12), QPointF(12, 188), QPointF(188, 188)}) {
    int meeting = 0;
    // Counts only starting points, so the two marks of a corner must both be drawn outwards from
    // it. Eight lines with two at each of four corners leaves no stray one.
    for (const QLineF& line : marks) meeting += line.p1() == corner ? 1 : 0;
    EXPECT_EQ(meeting, 2) << corner.x() << "," << corner.y();
  }
  for (const QLineF& line : marks) EXPECT_DOUBLE_EQ(line.length(), 18);
}

TEST_F(CallStageTest, WithMotionOffTheBreathAndTheAuroraStandStill) {
  QWidget window;
  window.resize(420, 720);
  auto* page = new IncomingCallPage(incoming(false), 420, {}, {}, &window);
  page->resize(window.size());
  window.show();
  auto* aperture = page->findChild<CallAperture*>("call-aperture");
  auto* aurora = page->findChild<CallAuroraField*>("call-aurora");
  ASSERT_TRUE(aperture && aurora);
  // At 420 wide the aperture is 260.4, nine tenths of it is 234.36, and the cut to a whole number
  // gives 234.
  EXPECT_EQ(aperture->squareSize(), int(0.9 * CallMetrics::apertureFor(420)));
  ASSERT_TRUE(aperture->isBreathing());
  ASSERT_TRUE(aurora->isTicking());

  // Half a breath in: the ring is halfway out and half faded.
  const int before = aurora->repaintsAsked();
  frames(700);
  // A breath lasts 1400 ms, so the 704 ms that pass bring the value to about 0.503.
  EXPECT_NEAR(aperture->breathValue(), 0.5, 0.05);
  frames(300);
  // 60 ticks a second, at most 30 repaints.
  const int repaints = aurora->repaintsAsked() - before;
  EXPECT_LE(repaints, 31);
  // The lower bound matters as much as the upper: a field that had stopped repainting would pass
  // the first check alone.
  EXPECT_GE(repaints, 25);
  EXPECT_NEAR(aurora->elapsedSeconds(), 1.0, 0.05);

  // Switched while the page is on screen: the widgets already built must follow the setting, not
  // just those made after it.
  HalvixMotion::setReduced(true);
  EXPECT_FALSE(aperture->isBreathing());
  EXPECT_EQ(aperture->breathValue(), 0);
  EXPECT_FALSE(aurora->isTicking());
  const double still = aurora->elapsedSeconds();
  const int quiet = aurora->repaintsAsked();
  frames(2000);
  // Compared exactly, since a stopped field must not take in any of the 2000 ms that pass.
  EXPECT_EQ(aurora->elapsedSeconds(), still);
  EXPECT_EQ(aurora->repaintsAsked(), quiet);

  // On again, the field goes on from where it stood.
  HalvixMotion::setReduced(false);
  EXPECT_TRUE(aperture->isBreathing());
  frames(500);
  // The standstill isn't made up for: about 1.0 s before it and 0.5 s after it give 1.5, not 3.5.
  EXPECT_NEAR(aurora->elapsedSeconds(), still + 0.5, 0.05);
}

TEST_F(CallStageTest, OnlyAnHttpsPictureIsFetchedElseTheMonogramShows) {
  struct Case {
    const char* name;
    QString person;
    std::optional<QString> picture;
    bool fetched;
    QString monogram, initials;
  };
  // The monogram is one letter and the initials are those of the first and last word, so "ana
  // maria lopez" gives "A" and "AL", and a single word gives one letter. A letter followed by a
  // combining mark counts as one character and keeps its mark. A name with nothing but spaces
  // falls back to "?".
  const std::vector<Case> cases = {
      {"plain http", "dana ray", "http://example.com/dana.png", false, "D", "DR"},
      {"a file on this computer", "Dana", "file:///etc/passwd", false, "D", "D"},
      {"https, trimmed", "  eli  ", "  https://example.com/eli.png ", true, "E", "E"},
      {"a name of spaces", "   ", std::nullopt, false, "?", "?"},
      {"three words and extra spaces", "  ana   maria  lopez ", "", false, "A", "AL"},
      {"a letter with its mark", "e\u0301mile zola", "ftp://example.com/e.png", false, "E\u0301", "E\u0301Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stage's avatar and the page after an unanswered call get the same input, so both are
    // held to the same rule about which address may be fetched.
    CallApertureAvatar avatar(c.person, c.picture, 120);
    EXPECT_EQ(avatar.fetchesPicture(), c.fetched);
    EXPECT_FALSE(avatar.showsPicture()) << "the monogram shows while a picture loads";
    EXPECT_EQ(avatar.monogram(), c.monogram);
    CallNoAnswerScreen page(c.person, c.picture);
    EXPECT_EQ(page.fetchesPicture(), c.fetched);
    EXPECT_EQ(CallNoAnswerScreen::initials(c.person), c.initials);
  }
  backend.clearLog();
  (void)driveUntil(clock, [] { return false; }, 50);
  for (const RecordedRequest& r : backend.requests()) EXPECT_FALSE(r.path.contains("dana")) << r.path.toStdString();
}

TEST_F(CallStageTest, APillLetGoOffItDoesNothingAndATapPulsesAndActs) {
  QWidget window;
  window.resize(420, 120);
  int answered = 0, declined = 0;
  auto* pills = new CallAnswerPills([&] { ++answered; }, [&] { ++declined; }, true, 64, &window);
  pills->setGeometry(20, 20, 380, 64);
  window.show();
  CallPill* answer = pills->answer();
  // The `true` passed to the pills is what gives the answer pill its camera.
  EXPECT_EQ(answer->iconAsset(), "assets/icons/camera.svg");
  EXPECT_EQ(pills->decline()->color(), QColor(0xE1, 0x1D, 0x48));
  EXPECT_EQ(answer->label(), "Answer");

  QTest::mousePress(answer, Qt::LeftButton, {}, answer->rect().center());
  EXPECT_TRUE(answer->isPressed());
  // Sent by hand to say that the left button is still held during the move: a move names no button
  // of its own, and the held ones go in the next argument. The point lies 40 past the pill's right
  // edge.
  QMouseEvent away(QEvent::MouseMove, QPointF(answer->width() + 40, 10), answer->mapToGlobal(QPointF(answer->width() + 40, 10)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(answer, &away);
  QTest::mouseRelease(answer, Qt::LeftButton, {}, QPoint(answer->width() + 40, 10));
  EXPECT_FALSE(answer->isPressed());
  EXPECT_EQ(answered, 0);
  EXPECT_TRUE(haptics.empty());
  // Waits in real time, without moving the app clock, for the fill to come back from its pressed
  // colour.
  QTest::qWait(200);
  EXPECT_EQ(answer->currentFill(), answer->color()) << "back to its colour";

  click(answer);
  click(pills->decline());
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(declined, 1);
  // One cue for each completed tap. The press that was let go outside added none.
  EXPECT_EQ(haptics, (std::vector<HapticCue>{HapticCue::medium, HapticCue::medium}));
}

TEST_F(CallStageTest, CallAgainWaitsForTheMomentAndBackIsCancel) {
  std::vector<CallNoAnswerAction> chosen;
  CallNoAnswerScreen page("Dana Ray", std::nullopt);
  page.onChosen = [&](CallNoAnswerAction a) { chosen.push_back(a); };
  page.resize(420, 720);
  page.show();
  auto* again = page.findChild<HalvixButton*>("call-no-answer-again");
  ASSERT_TRUE(again);
  click(again);
  // One millisecond short of the 900 at which the button wakes. The two early clicks are dropped,
  // not kept for later: the list at the end holds a single `callAgain`.
  clock.advance(Millis(899));
  click(again);
  EXPECT_TRUE(chosen.empty()) << "too soon after the call";
  EXPECT_TRUE(again->isDisabled());
  clock.advance(Millis(1));
  EXPECT_TRUE(page.isReady());
  click(again);
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&page, &back);
  // Close and cancel both report `cancel`, as Escape does, so the seven choices hold it three
  // times. The page reports every press and doesn't stop after the first choice.
  for (const char* key : {"call-no-answer-close", "call-no-answer-message", "call-no-answer-voice", "call-no-answer-video",
                          "call-no-answer-cancel"})
    click(page.findChild<QWidget*>(key));
  EXPECT_EQ(chosen, (std::vector<CallNoAnswerAction>{CallNoAnswerAction::callAgain, CallNoAnswerAction::cancel,
                                                     CallNoAnswerAction::cancel, CallNoAnswerAction::message,
                                                     CallNoAnswerAction::voiceMessage, CallNoAnswerAction::videoMessage,
                                                     CallNoAnswerAction::cancel}));
}

TEST_F(CallStageTest, TheCallRecordReadsItsStatusDurationAndTime) {
  // Times read in UTC, whatever the machine's zone.
  const QByteArray zone = qgetenv("TZ");
  // Changing the variable isn't enough: the C library takes the zone up when `tzset` is called,
  // both here and when it is put back.
  qputenv("TZ", "UTC");
  tzset();
  // Times as American English writes them.
  const QLocale locale;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // A function called on the spot, so that leaving it early still reaches the lines below that
  // restore the locale and the zone for the tests that follow.
  [this] {
    const QDateTime now = clock.nowUtc();  // 2026-01-15 09:00, a Thursday
    const HalvixColors colors = hv();
    struct Case {
      const char* name;
      CallLogMessage::Call call;
      QColor accent, title;
      QString detail;
    };
    const auto call = [](bool incoming, const char* status, QDateTime at, std::optional<milliseconds> d) {
      return CallLogMessage::Call{incoming, false, QString::fromLatin1(status), at, d};
    };
    const QColor green = CallLogMessage::answeredGreen, red = CallLogMessage::failedRed;
    // The age is measured in elapsed time: 23 hours back is already the day before, yet it shows
    // "10:00 AM", while 25 hours back shows "Yesterday". Within the week comes the weekday, then
    // the date, with the year once it differs. 600 ms count as no duration and turn an ended call
    // red, and 11109 s read "3h 5m". Only the lowercase "missed" colours the title, and an unknown
    // status reads "Call".
    const std::vector<Case> cases = {
        {"under a second", call(true, "ended", now.addSecs(-3600), milliseconds(600)), red, colors.text, "Incoming • 8:00 AM"},
        {"61 seconds", call(false, "connected", now.addSecs(-23 * 3600), milliseconds(61000)), green, colors.text,
         "Outgoing • 10:00 AM • 1m 1s"},
        {"hours drop the seconds", call(true, "ended", now.addSecs(-25 * 3600), milliseconds((3 * 3600 + 5 * 60 + 9) * 1000)),
         green, colors.text, "Incoming • Yesterday • 3h 5m"},
        {"three days", call(true, "missed", now.addDays(-3), std::nullopt), red, red, "Missed • Monday"},
        {"a capital M", call(true, "Missed", now.addDays(-10), std::nullopt), red, colors.text, "Missed • Jan 5"},
        {"another year", call(false, "declined", QDateTime(QDate(2025, 11, 2), QTime(8, 0), Qt::UTC), std::nullopt), red,
         colors.text, "Declined • Nov 2, 2025"},
        {"cancelled", call(false, "cancelled", now.addSecs(-60), milliseconds(5000)), red, colors.text,
         "Cancelled • 8:59 AM • 5s"},
        {"a clock ahead", call(true, "pending", now.addSecs(3 * 3600), std::nullopt), red, colors.text, "Call • 12:00 PM"},
        {"days ahead", call(true, "connected", now.addDays(2), milliseconds(2000)), green, colors.text, "Incoming • Saturday • 2s"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(CallLogMessage::accentOf(c.call), c.accent);
      EXPECT_EQ(CallLogMessage::titleColorOf(c.call, colors), c.title);
      EXPECT_EQ(CallLogMessage::detailText(c.call, now), c.detail);
    }
  }();
  QLocale::setDefault(locale);
  // An unset zone is removed again rather than set to an empty text, which the C library may read
  // as UTC instead of the machine's own zone.
  if (zone.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", zone);
  tzset();
}

TEST_F(CallStageTest, EachKeyPlaysItsOwnToneMadeOnce) {
  ClipPlayerLog log;
  // Installed before the pad is built, so that the player the pad makes is one that reports here.
  log.install();
  QStringList digits, called;
  CallDialpad::Options options;
  options.onDigit = [&](const QString& key) { digits << key; };
  options.onCall = [&](const QString& number) { called << number; };
  options.callLabel = "Call";
  CallDialpad pad(options);
  pad.show();
  auto* callKey = pad.findChild<QWidget*>("call-dialpad-call");
  auto* backspace = pad.findChild<QWidget*>("call-dialpad-backspace");
  ASSERT_TRUE(callKey && backspace);
  // With no number typed there is nothing to call or take back, so both start disabled, and the
  // click on backspace below must not even pulse.
  EXPECT_FALSE(callKey->isEnabled());
  EXPECT_FALSE(backspace->isEnabled());
  click(backspace);
  EXPECT_TRUE(haptics.empty()) << "nothing to take back";

  for (const char* key : {"1", "2", "#", "1"}) click(pad.findChild<QWidget*>(QStringLiteral("call-dialpad-key-") + key));
  click(backspace);
  // The four keys make "12#1", and the two backspaces leave "12#" and then "12". Taking a digit
  // back doesn't report to `onDigit`, which still holds all four presses.
  EXPECT_EQ(pad.number(), "12#");
  click(backspace);
  EXPECT_EQ(pad.number(), "12");
  EXPECT_EQ(digits, (QStringList{"1", "2", "#", "1"}));
  EXPECT_EQ(pad.tonesBuilt(), 3) << "the second 1 reuses its tone";
  // Four keys and two backspaces. Read before the call key is clicked, so that press isn't in the
  // count.
  EXPECT_EQ(haptics.size(), 6u);
  EXPECT_EQ(pad.findChild<QWidget*>("call-dialpad-key-5")->accessibleName(), "Dial 5");
  click(callKey);
  EXPECT_EQ(called, QStringList{"12"});

  // Each press stops the tone before it, on the one "dialpadTone" player.
  QStringList steps;
  QList<QByteArray> clips;
  for (const ClipPlayerEvent& e : log.events()) {
    EXPECT_EQ(e.player, "dialpadTone");
    steps << e.what;
    if (e.what == "play") clips << e.clip;
  }
  // Only the first eight events, a stop and a play for each of the four keys, are held to an
  // order. The check on `clips` then makes sure that nothing else was played.
  EXPECT_EQ(steps.mid(0, 8), (QStringList{"stop", "play", "stop", "play", "stop", "play", "stop", "play"}));
  ASSERT_EQ(clips.size(), 4);
  // Presses one and four are the same key and must give the same bytes; the second key must
  // differ, or the test would pass with one tone for all.
  EXPECT_EQ(clips.at(0), clips.at(3));
  EXPECT_NE(clips.at(0), clips.at(1));
  EXPECT_EQ(log.created(), 1);

  CallDialpad::Options off = options;
  off.callEnabled = false;
  CallDialpad locked(off);
  // Typed without a click, so there is a number to call and only `callEnabled` can be what keeps
  // the key disabled.
  locked.press("7");
  EXPECT_FALSE(locked.findChild<QWidget*>("call-dialpad-call")->isEnabled());
  // With no `onCall`, calling off and no label, the pad leaves out the call key and the number
  // line altogether instead of disabling them.
  CallDialpad keypad(CallDialpad::Options{[](const QString&) {}, {}, false, {}, true});
  EXPECT_FALSE(keypad.findChild<QWidget*>("call-dialpad-call"));
  EXPECT_FALSE(keypad.findChild<QWidget*>("call-dialpad-number"));
}

TEST_F(CallStageTest, AToneIsTheTwoFrequenciesOfItsKeyFadedAtBothEnds) {
  struct Case {
    const char* key;
    int low, high;
  };
  for (const Case& c : std::vector<Case>{{"1", 697, 1209}, {"5", 770, 1336}, {"9", 852, 1477}, {"*", 941, 1209}, {"0", 941, 1336},
                                         {"#", 941, 1477}}) {
    SCOPED_TRACE(c.key);
    // The result may be empty; comparing it whole makes a missing pair fail here rather than be
    // read.
    ASSERT_EQ(CallDialpad::dtmfFrequencies(c.key), std::pair(c.low, c.high));
    const QByteArray wav = CallDialpad::buildDtmfWav(c.low, c.high);
    // A 44-byte header and 1280 samples of two bytes: 44 + 2560 = 2604. At 8000 samples a second
    // that is 160 ms.
    ASSERT_EQ(wav.size(), 2604);
    EXPECT_EQ(wav.left(4), "RIFF");
    // Byte 24 of a WAV header holds the sample rate, little-endian whatever the machine.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 8000u);
    const auto sample = [&wav](int i) { return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i); };
    const auto expected = [&c](int i, double fade) {
      // Halving the sum of the two sines keeps it within -1 to 1, and the 0.8 then keeps the
      // loudest sample under 26214, well inside 16 bits.
      const double v = (std::sin(2 * std::numbers::pi * c.low * i / 8000) + std::sin(2 * std::numbers::pi * c.high * i / 8000)) / 2;
      return v * fade * 0.8 * 32767;
    };
    EXPECT_EQ(sample(0), 0);
    // The fade runs over 40 samples, or 5 ms, at each end: sample 20 is at 20/40, sample 640 at
    // full strength, and the last one, 1279, at 1/40. The tolerance of 1 allows for either way of
    // making a whole number.
    EXPECT_NEAR(sample(20), expected(20, 0.5), 1.0);
    EXPECT_NEAR(sample(640), expected(640, 1.0), 1.0);
    EXPECT_NEAR(sample(1279), expected(1279, 1.0 / 40), 1.0);
  }
  // Keys the pad doesn't have give no pair, and so does an empty key.
  EXPECT_FALSE(CallDialpad::dtmfFrequencies("A"));
  EXPECT_FALSE(CallDialpad::dtmfFrequencies(""));
}

TEST_F(CallStageTest, Pictures) {
  for (const bool video : {false, true})
    shots(video ? "ringing_video" : "ringing_voice", [&] { return new IncomingCallPage(incoming(video), 420, {}, {}); },
          QSize(420, 720), {.parts = {"call-brand-line", "call-stage-centre", "call-answer-pills"}});
  // The maker is a function, not a widget, so that a new page can be built for each look.
  shots("no_answer", [] { return new CallNoAnswerScreen("Dana Ray", std::nullopt); }, QSize(420, 720),
        {.parts = {"call-no-answer-close", "call-no-answer-name", "call-no-answer-status", "call-no-answer-voice",
                   "call-no-answer-again"}});
  shots("call_records", [this] {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    const QDateTime now = clock.nowUtc();
    // Ages and durations chosen to show the different forms: minutes and hours ago give a time, 26
    // hours "Yesterday", three days a weekday, nine a date, 400 a date with its year. 754 s read
    // "12m 34s" and 3725 s read "1h 2m".
    const CallLogMessage::Call calls[] = {
        {true, false, "missed", now.addSecs(-20 * 60), std::nullopt},
        {false, true, "connected", now.addSecs(-2 * 3600), milliseconds(754000)},
        {true, false, "declined", now.addSecs(-26 * 3600), std::nullopt},
        {false, false, "cancelled", now.addDays(-3), std::nullopt},
        {true, false, "ended", now.addDays(-9), milliseconds(3725000)},
        {false, false, "pending", now.addDays(-400), std::nullopt},
    };
    for (const auto& call : calls) {
      auto* bubble = new CallLogMessage(page);
      bubble->setCall(call);
      column->addWidget(bubble);
    }
    // Takes up the spare height, so the bubbles keep their own size at the top.
    column->addStretch(1);
    return page;
  }, QSize(420, 560), {.parts = {"call-log-message"}});
  shots("dialpad", [] {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    auto* pad = new CallDialpad(CallDialpad::Options{{}, [](const QString&) {}, true, "Call", true}, page);
    // Fills in "01765" before the picture is taken, which also brings the call key and backspace
    // out of their disabled state. `onDigit` is empty here, and a press works without it.
    for (const char* key : {"0", "1", "7", "6", "5"}) pad->press(key);
    column->addWidget(pad);
    column->addStretch(1);
    return page;
  }, QSize(420, 560), {.parts = {"call-dialpad-number", "call-dialpad-keys", "call-dialpad-call", "call-dialpad-backspace"}});
}

}  // namespace
