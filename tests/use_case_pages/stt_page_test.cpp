// The speech-to-text page over scripted engines and, for real, over
// pocketsphinx hearing espeak-ng's voice from a WAV file.

#include "l10n/keys/whisper.h"
#include "support/fake_whisper_cli.h"
#include "use_case_pages/use_case_support.h"
#include "voice_ai/speech_support.h"

#include "core/design_system/halvix_texts.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/voice_assist/stt/whisper_cli_setup.h"
#include "features/local_ai/presentation/use_cases/stt/stt_page.h"
#include "features/voice_ai/speech/whisper_cli_stt_engine.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

namespace localai {
namespace {

// Runs the page against engines made by a factory that the tests hand to its constructor. The
// scripted engine and the test share one EngineScript: the test sets its flags before activate or
// toggleListen, the engine reads them and leaves the page's listener there, and the test then
// calls that listener as if it were the recogniser. A page has to be activated before it can be
// told to listen, and settle lets it catch up before its widgets are read. The whisperCli kind
// gets the real engine, and the last test feeds the system engine from a WAV file.
struct EngineScript {
  bool ready = true;
  QString notReady = QStringLiteral("the scripted engine is not ready");
  bool listenFails = false;
  // Set by a listen that did not fail, so a test may call it after toggleListen has gone through.
  // The flag passed with the text is true for a final result and false for a partial one.
  SttResultListener listener;
  // The kinds in the order the factory was asked for them, noted even when the engine turns out to
  // be unavailable, so first() tells where a fallback began.
  QList<SttEngineKind> built;
  int stops = 0;
};

class ScriptedSttEngine final : public SttEngine {
public:
  ScriptedSttEngine(SttEngineKind kind, std::shared_ptr<EngineScript> script) : m_kind(kind), m_script(std::move(script)) {}
  SttEngineKind kind() const override { return m_kind; }
  // The flag is read at each call, so a test can change the answer between two activations. The
  // reason is empty when the engine is ready.
  QCoro::Task<SttReadiness> prepare(QString) override {
    const bool ready = m_script->ready;
    co_return SttReadiness{ready, ready ? QString() : m_script->notReady};
  }
  // Returns as soon as the listener is kept, which leaves the session open until the test ends it.
  // A throw inside a coroutine is held in its task and comes out where the caller awaits it.
  QCoro::Task<> listen(QString, QStringList, SttResultListener listener) override {
    if (m_script->listenFails) throw std::runtime_error("the microphone is gone");
    m_script->listener = std::move(listener);
    co_return;
  }
  void stop() override { ++m_script->stops; }

private:
  SttEngineKind m_kind;
  std::shared_ptr<EngineScript> m_script;
};

// Gives the whisperCli engine a recorder to own without touching a microphone: permission is
// granted, start does nothing and stop answers that there is no recording.
class Permitting final : public AudioRecorder {
public:
  QCoro::Task<bool> hasPermission() override { co_return true; }
  QCoro::Task<> start(QString, VoiceRecordingSettings) override { co_return; }
  QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

class SttPageTest : public UseCasePageTest {
protected:
  VoiceSttService::EngineFactory scripted() {
    // The factory captures its own shared pointer and not the fixture, so the script lives as long
    // as a page or an engine still holds it.
    auto s = script;
    return [s](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
      s->built << kind;
      if (kind == SttEngineKind::whisperCli) return std::make_unique<WhisperCliSttEngine>(std::make_unique<Permitting>());
      if (kind == SttEngineKind::system) return std::make_unique<ScriptedSttEngine>(kind, s);
      // The remaining kinds, whisper among them, get an engine that is unavailable, so activation
      // has to move past it to find a ready one.
      return createUnavailableSttEngine(kind);
    };
  }
  QString status(const SttPage& page) { return named<QLabel>(page, "stt-status")->text(); }
  std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
};

TEST_F(SttPageTest, ListeningShowsPartialsAndGathersFinalsLineByLine) {
  SttPage page(nullptr, scripted());
  page.show();
  // The entry's id picks the engine before anything is built: two ids have a kind of their own,
  // and whisper-base-en ends at the system engine.
  EXPECT_EQ(SttPage::engineKindForEntry(pageModel("whisper-cli", {})), SttEngineKind::whisperCli);
  EXPECT_EQ(SttPage::engineKindForEntry(pageModel("whisper-ffi", {})), SttEngineKind::whisper);
  EXPECT_EQ(SttPage::engineKindForEntry(pageModel("whisper-base-en", {})), SttEngineKind::system);
  ASSERT_TRUE(runTask(page.activate(pageModel("whisper-base-en", {ModelTask::stt}))));
  settle();
  ASSERT_TRUE(page.isReady());
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::enginePreference), std::optional<QString>("system"));
  EXPECT_TRUE(shows(page, "stt-view"));
  EXPECT_EQ(named<QLabel>(page, "stt-transcript")->text(), QStringLiteral("Tap the microphone and start speaking."));
  EXPECT_FALSE(named<QToolButton>(page, "stt-clear")->isEnabled());
  EXPECT_EQ(status(page), QStringLiteral("Tap to speak"));

  ASSERT_TRUE(runTask(page.toggleListen()));
  settle();
  EXPECT_TRUE(page.isListening());
  EXPECT_EQ(status(page), QStringLiteral("Listening… tap to stop"));
  // A partial has its own label. With no final text yet the transcript is hidden and the copy
  // button does not exist, but there is already something to clear.
  script->listener(QStringLiteral("turn on"), false);
  settle();
  EXPECT_TRUE(shows(page, "stt-partial"));
  EXPECT_FALSE(shows(page, "stt-transcript"));
  EXPECT_EQ(named(page, "stt-copy"), nullptr);
  EXPECT_TRUE(named<QToolButton>(page, "stt-clear")->isEnabled());
  // Each final is added on a new line and empties the partial, and the session goes on after it:
  // two finals give "turn on the light\ngo back" while the page still listens.
  script->listener(QStringLiteral("turn on the light"), true);
  script->listener(QStringLiteral("go back"), true);
  settle();
  EXPECT_EQ(page.finalText(), QStringLiteral("turn on the light\ngo back"));
  EXPECT_EQ(page.partialText(), QString());
  EXPECT_TRUE(page.isListening());
  EXPECT_NE(named(page, "stt-copy"), nullptr);

  ASSERT_TRUE(runTask(page.toggleListen()));
  settle();
  EXPECT_FALSE(page.isListening());
  EXPECT_FALSE(page.isTranscribing());
  // At least one, since the test does not fix how often the engine is told to stop while a session
  // closes.
  EXPECT_GE(script->stops, 1);
  EXPECT_EQ(status(page), QStringLiteral("Tap to speak"));
  named<QToolButton>(page, "stt-clear")->click();
  settle();
  EXPECT_EQ(page.finalText(), QString());
  EXPECT_FALSE(named<QToolButton>(page, "stt-clear")->isEnabled());
}

TEST_F(SttPageTest, AListenThatCannotStartLeavesThePageIdleWithTheNotAvailableText) {
  // Only listen fails; prepare still answers ready, so activation succeeds and the error comes
  // from the start of listening. The page has to catch it and show it, with page and service both
  // idle afterwards.
  script->listenFails = true;
  SttPage page(nullptr, scripted());
  page.show();
  ASSERT_TRUE(runTask(page.activate(pageModel("whisper-base-en", {ModelTask::stt}))));
  ASSERT_TRUE(runTask(page.toggleListen()));
  settle();
  EXPECT_FALSE(page.isListening());
  EXPECT_FALSE(page.service().isListening());
  ASSERT_TRUE(page.error());
  EXPECT_TRUE(page.error()->startsWith("Speech recognition is not available on this computer"));
  EXPECT_TRUE(shows(page, "stt-error"));
  EXPECT_EQ(status(page), QStringLiteral("Tap to speak"));
}

TEST_F(SttPageTest, WhisperCliIsReadyOnlyWithTheUsersOwnProgramAndModel) {
  // The system engine is made unready too, so a fallback to it could not make the page ready and
  // hide what whisperCli answered.
  script->ready = false;
  SttPage page(nullptr, scripted());
  page.show();
  ASSERT_TRUE(runTask(page.activate(pageModel("whisper-cli", {ModelTask::stt}))));
  settle();
  EXPECT_FALSE(page.isReady());
  // The choice is stored although the activation did not succeed.
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::enginePreference), std::optional<QString>("whisperCli"));
  ASSERT_FALSE(presenter.shown.empty());
  EXPECT_EQ(presenter.shown.back().duration, SttPage::notAvailableSnack);
  EXPECT_TRUE(presenter.lastText().contains(HalvixTexts::current().text(tx::whisperCliNotConfigured))) << presenter.lastText().toStdString();
  EXPECT_TRUE(shows(page, "use-case-model-list"));

  // The user's own build, and a model file, recorded.
  QTemporaryDir own;
  const QString program = own.filePath("whisper-cli");
  {
    // The inner scope flushes and closes the file before it is used as a program; Linux refuses to
    // execute a file that is still open for writing.
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(FakeWhisperCli::kScriptHead) + FakeWhisperCli::kHelpLines + FakeWhisperCli::kScriptTail);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QFile model(own.filePath("ggml-base.en.bin"));
  ASSERT_TRUE(model.open(QIODevice::WriteOnly));
  // Gives the file its length without any model data. One byte above the minimum keeps its size
  // from being the reason for a refusal.
  ASSERT_TRUE(model.resize(WhisperCliSetup::kMinModelBytes + 1));
  model.close();
  ASSERT_TRUE(taskResult(WhisperCliSetup::chooseLocalProgram(program), Millis(10000)));
  ASSERT_TRUE(runTask(WhisperCliSetup::setModelPath(model.fileName())));
  // The same page is activated again, so readiness must be asked afresh. The script is still not
  // ready, which leaves the real whisperCli engine as the one that answers.
  ASSERT_TRUE(runTask(page.activate(pageModel("whisper-cli", {ModelTask::stt}))));
  settle();
  EXPECT_TRUE(page.isReady());
  EXPECT_EQ(page.service().engineKind(), SttEngineKind::whisperCli);
}

TEST_F(SttPageTest, TheRemovedWhisperFallsBackAlongTheEngineOrder) {
  SttPage page(nullptr, scripted());
  page.show();
  ASSERT_TRUE(runTask(page.activate(pageModel("whisper-ffi", {ModelTask::stt}))));
  settle();
  EXPECT_TRUE(page.isReady());
  EXPECT_EQ(script->built.first(), SttEngineKind::whisper);
  EXPECT_EQ(page.service().engineKind(), SttEngineKind::system);

  // A second page over the same script: now the system engine refuses as well, the fallback finds
  // nothing, and the scripted reason has to reach the user.
  script->ready = false;
  SttPage none(nullptr, scripted());
  none.show();
  ASSERT_TRUE(runTask(none.activate(pageModel("whisper-ffi", {ModelTask::stt}))));
  settle();
  EXPECT_FALSE(none.isReady());
  EXPECT_TRUE(presenter.lastText().contains(script->notReady)) << presenter.lastText().toStdString();
}

TEST_F(SttPageTest, PocketsphinxHearsEspeakAndTheTranscriptTakesEachResult) {
  if (!SpeechSupport::hasGstElement("pocketsphinx")) GTEST_SKIP() << "GStreamer's pocketsphinx element is not installed";
  if (!SpeechSupport::hasEspeakProgram()) GTEST_SKIP() << "espeak-ng is not installed";
  QTemporaryDir voices;
  const QString wav = voices.filePath(QStringLiteral("said.wav"));
  ASSERT_TRUE(SpeechSupport::speakToWav(QStringLiteral("go back"), wav));
  // Set before the page is activated, so the recogniser works in the language of the recording.
  Preferences::instance().setString(VoiceSttService::localePreference, QStringLiteral("en-US"));
  SttPage page(nullptr, [wav](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
    if (kind == SttEngineKind::system) return createSystemSttEngine(SpeechSupport::wavSource(wav));
    return createUnavailableSttEngine(kind);
  });
  page.show();
  ASSERT_TRUE(runTask(page.activate(pageModel("whisper-base-en", {ModelTask::stt})), Millis(15000)));
  ASSERT_TRUE(page.isReady());
  // The same recording is heard twice, and each round waits for as many lines as rounds so far:
  // one, then two. A session may have ended by itself; toggling then would start a new one, hence
  // the check before the second toggle.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(runTask(page.toggleListen(), Millis(15000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.finalText().split(u'\n', Qt::SkipEmptyParts).size() == round; }, 20000))
        << "heard: " << page.finalText().toStdString();
    if (page.isListening()) {
      ASSERT_TRUE(runTask(page.toggleListen()));
    }
  }
  // Split without skipping empty parts, so a stray blank line would raise the count above two and
  // fail here.
  const QStringList lines = page.finalText().split(u'\n');
  ASSERT_EQ(lines.size(), 2);
  // Free dictation, not a command list: the words are the recogniser's
  // best guess, the same for the same recording.
  EXPECT_FALSE(lines.first().trimmed().isEmpty());
  EXPECT_EQ(lines.first(), lines.last());
}

}  // namespace
}  // namespace localai
