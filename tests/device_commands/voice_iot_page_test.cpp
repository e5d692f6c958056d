// The voice control page offscreen with a scripted recogniser and voice: the
// button's states, a blank result, a close while a command runs, an answer
// that could not be spoken; and its pictures.

#include "device_commands_world.h"

#include "support/look_shots.h"

#include "core/runtime/async.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "features/edge_ai/voice_iot/voice_iot_page.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "shell/navigation/shell_design_ports.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// What the page's recogniser and voice did, shared with the fakes.
struct Script {
  // Filled by ScriptedStt::listen() and called by hear(). It is empty until a tap has started
  // listening, and a stop does not clear it.
  SttResultListener listener;
  int listens = 0;
  int stops = 0;
  QStringList spoken;
  // Read anew by every speak(). The tests set 0 to get an answer marked with 🔇 and 1 to get it
  // plain.
  std::optional<int> speakResult = 1;
  bool ready = true;
};

// Holds the Script by shared pointer, so the counts and the listener can still be read after the
// page has destroyed its engine.
class ScriptedStt final : public SttEngine {
public:
  ScriptedStt(SttEngineKind kind, std::shared_ptr<Script> s) : m_kind(kind), m_s(std::move(s)) {}
  SttEngineKind kind() const override { return m_kind; }
  QCoro::Task<SttReadiness> prepare(QString) override {
    // The flag is looked up at each call, so a test can turn it off after a page was opened. The
    // reason text is empty when ready.
    const bool ready = m_s->ready;
    co_return SttReadiness{ready, ready ? QString() : QStringLiteral("No microphone.")};
  }
  // Returns at once without a result. The words come later, when hear() calls the saved listener,
  // which leaves the page in its listening state for as long as a test likes.
  QCoro::Task<> listen(QString, QStringList, SttResultListener listener) override {
    ++m_s->listens;
    m_s->listener = std::move(listener);
    co_return;
  }
  // Counts the call and does not report a final result, so nothing heard before a stop reaches the
  // page as a command.
  void stop() override { ++m_s->stops; }

private:
  SttEngineKind m_kind;
  std::shared_ptr<Script> m_s;
};

class ScriptedVoice final : public SystemSpeechHandle {
public:
  explicit ScriptedVoice(std::shared_ptr<Script> s) : m_s(std::move(s)) {}
  QCoro::Task<> setLanguage(QString) override { co_return; }
  QCoro::Task<> setVoice(QVariantMap) override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> setPitch(double) override { co_return; }
  // The text is recorded before the result is known, so spoken also holds answers that the page
  // then marks as not spoken.
  QCoro::Task<std::optional<int>> speak(QString text) override {
    m_s->spoken.append(text);
    const std::optional<int> result = m_s->speakResult;
    co_return result;
  }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<QVariant> getVoices() override { co_return QVariant(); }
  QCoro::Task<> awaitSpeakCompletion(bool) override { co_return; }

private:
  std::shared_ptr<Script> m_s;
};

}  // namespace

// A tap makes the page call listen(), hear() hands words to the saved listener, the command lands
// in routed, and the answer shows up both in the label and in script->spoken.
class VoiceIotPageTest : public DeviceCommandsWorld {
protected:
  void SetUp() override {
    DeviceCommandsWorld::SetUp();
    ShellDesignPorts::install();
    // One device with one socket is enough to resolve the phrases: “turn on the kettle” is
    // recorded as "d3/s3 on".
    serve({deviceJson("d3", "Kitchen", {socketJson("s3", "Kettle")})});
  }
  void TearDown() override {
    page.reset();
    DeviceCommandsWorld::TearDown();
  }

  VoiceIotParts parts() {
    VoiceIotParts p;
    // The factories capture this pointer and not the fixture. Each page gets a new recogniser and
    // voice, but all write to the same Script, so counts carry on from one page to the next.
    const std::shared_ptr<Script> s = script;
    p.stt = [s] {
      return std::make_unique<VoiceSttService>([s](SttEngineKind kind) { return std::make_unique<ScriptedStt>(kind, s); });
    };
    p.voice = [s] { return std::make_unique<ScriptedVoice>(s); };
    return p;
  }
  void open() {
    page = std::make_unique<VoiceIotPage>(parts());
    page->resize(480, 760);
    page->show();
    settle();
  }
  // The condition is never true, so this runs events for the whole limit and drops the result. It
  // gives queued work time to finish when there is no state to wait for.
  void settle() { (void)driveUntil(clock, [] { return false; }, 30); }
  template <typename T = QWidget>
  T* find(const char* name) const {
    return page->findChild<T*>(QString::fromLatin1(name));
  }
  void tap() {
    auto* mic = find<QAbstractButton>("voice-iot-mic");
    ASSERT_TRUE(mic);
    QTest::mouseClick(mic, Qt::LeftButton, {}, mic->rect().center());
    settle();
  }
  QString answer() const { return find<QLabel>("voice-iot-answer")->text(); }
  QString status() const { return find<QLabel>("voice-iot-status")->text(); }
  QString heard() const { return find<QLabel>("voice-iot-heard")->text(); }
  // A final result is waited for until its answer is shown, unless the
  // test holds the command.
  void hear(const QString& words, bool final, bool untilAnswered = true) {
    ASSERT_TRUE(script->listener);
    script->listener(words, final);
    // The page must take the words before working() is read below, or a command that has not begun
    // would pass for one that is done.
    settle();
    if (final && untilAnswered) {
      ASSERT_TRUE(driveUntil(clock, [&] { return !page->controller()->working(); }, 8000, Millis(20)));
    }
    settle();
  }
  // Each command waits for its gate.
  void holdCommands() {
    // The command is recorded before it waits, so routed[i] belongs to gates[i]. Completing a gate
    // with true lets the command succeed, with false it throws.
    iot().setToggler([this](IotToggleRequest r) -> QCoro::Task<ToggleOutcome> {
      routed.append(commandText(r));
      const Completer<bool> gate;
      gates.append(gate);
      const bool released = co_await gate.future();
      if (!released) throw std::runtime_error("released as failed");
      co_return ToggleOutcome{ToggleRoute::lan};
    });
  }
  bool reached(int commands) {
    // Compares for equality, so one command too many also ends in false once the limit has passed.
    return driveUntil(clock, [&] { return routed.size() == commands; }, 8000, Millis(20));
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::unique_ptr<VoiceIotPage> page;
  QList<Completer<bool>> gates;
};

TEST_F(VoiceIotPageTest, ASpokenCommandIsHandledShownAndSpoken) {
  recordCommands();
  open();
  EXPECT_EQ(answer(), QString::fromUtf8("Tap the mic and say, for example, “turn on the living room lamp”."));
  EXPECT_EQ(status(), "Tap to speak");
  EXPECT_EQ(heard(), QString::fromUtf8("…"));
  // The read is a request to the backend: on a busy machine it lands after the first frames.
  EXPECT_TRUE(driveUntil(clock, [&] { return listReads() >= 1; }, 8000)) << "the devices are read on open";
  // The wait above accepts one read or more, so the exact count is checked separately.
  EXPECT_EQ(listReads(), 1);

  tap();
  EXPECT_TRUE(page->controller()->listening());
  EXPECT_EQ(status(), QString::fromUtf8("Listening…"));
  hear("turn on the", false);
  EXPECT_EQ(heard(), "turn on the");
  hear("turn on the kettle", true);
  EXPECT_FALSE(page->controller()->listening());
  EXPECT_EQ(heard(), "turn on the kettle");
  EXPECT_EQ(answer(), "Turned on Kettle.");
  EXPECT_EQ(script->spoken, QStringList{"Turned on Kettle."});
  EXPECT_EQ(routed, QStringList{"d3/s3 on"});

  // A tap while listening stops without handling what was heard.
  tap();
  hear("turn off the", false);
  tap();
  EXPECT_FALSE(page->controller()->listening());
  // Counted from the start of the test, so this also shows that the final result of the first
  // command did not call stop().
  EXPECT_EQ(script->stops, 1);
  EXPECT_EQ(routed.size(), 1);

  // A blank final result is shown as heard and not handled.
  tap();
  hear("   ", true);
  EXPECT_EQ(heard(), "   ");
  EXPECT_FALSE(page->controller()->working());
  EXPECT_EQ(answer(), "Turned on Kettle.");
  EXPECT_EQ(routed.size(), 1);

  // Device names from the account are plain text.
  EXPECT_EQ(find<QLabel>("voice-iot-answer")->textFormat(), Qt::PlainText);
}

TEST_F(VoiceIotPageTest, ATapWhileWorkingDoesNothingAndAClosedPageSaysNothing) {
  holdCommands();
  open();
  tap();
  // The toggler holds this command, so waiting for the answer here would run into the limit and
  // fail.
  hear("turn on the kettle", true, false);
  ASSERT_TRUE(page->controller()->working());
  EXPECT_EQ(status(), QString::fromUtf8("Working…"));
  tap();
  EXPECT_EQ(script->listens, 1) << "the button does nothing while working";
  // working() can be true before the toggler has been called. Without this wait gates[0] might not
  // exist yet.
  ASSERT_TRUE(reached(1));
  gates[0].complete(true);
  ASSERT_TRUE(driveUntil(clock, [&] { return !page->controller()->working(); }, 8000, Millis(20)));
  settle();
  EXPECT_EQ(answer(), "Turned on Kettle.");

  tap();
  hear("turn off the kettle", true, false);
  ASSERT_TRUE(page->controller()->working());
  ASSERT_TRUE(reached(2));
  // The page goes while the toggler is still waiting at its gate, so the command resumes with no
  // page left to show or speak the answer.
  page.reset();
  gates[1].complete(true);
  settle();
  EXPECT_EQ(routed, (QStringList{"d3/s3 on", "d3/s3 off"})) << "the command itself is carried out";
  EXPECT_EQ(script->spoken, QStringList{"Turned on Kettle."}) << "nothing said after closing";
  EXPECT_EQ(iot().devices()[0].sockets[0].status, false);
}

TEST_F(VoiceIotPageTest, AnAnswerThatCouldNotBeSpokenIsMarkedOnce) {
  recordCommands();
  open();
  script->speakResult = 0;
  tap();
  hear("turn on the kettle", true);
  EXPECT_EQ(answer(), QString::fromUtf8("🔇 Turned on Kettle."));
  script->speakResult = 1;
  tap();
  hear("turn off the kettle", true);
  EXPECT_EQ(answer(), "Turned off Kettle.");

  // A recogniser that cannot get ready says why, and the page stays idle.
  script->ready = false;
  // Destroyed first because open() builds the new page before it replaces the old one, and the two
  // would briefly exist together.
  page.reset();
  open();
  tap();
  EXPECT_FALSE(page->controller()->listening());
  EXPECT_EQ(answer(), "No microphone.");
}

TEST_F(VoiceIotPageTest, Shots) {
  recordCommands();
  open();
  // What was heard is the speaker's; the answer was given before the look changed language.
  const Shows shows{.parts = {"voice-iot-heard", "voice-iot-mic", "voice-iot-status", "voice-iot-answer-box"},
                  .ownTexts = {"turn on the living", "turn on the kettle", "turn off the kettle", "Turned on Kettle.",
                               QString::fromUtf8("🔇 Turned off Kettle.")}};
  LookShots shots(clock);
  shots.takeOf("voice_control", "idle", page.get(), shows);
  tap();
  hear("turn on the living", false);
  shots.takeOf("voice_control", "listening", page.get(), shows);
  hear("turn on the kettle", true);
  shots.takeOf("voice_control", "answer", page.get(), shows);
  script->speakResult = 0;
  tap();
  hear("turn off the kettle", true);
  // Checked before the picture is taken, so a missing mark fails the test and does not end up as a
  // wrong "muted" picture.
  ASSERT_TRUE(answer().startsWith(QString::fromUtf8("🔇")));
  shots.takeOf("voice_control", "muted", page.get(), shows);
}
