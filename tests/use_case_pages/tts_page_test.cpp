// The text-to-speech page over a scripted synthesizer and, for real, over
// espeak-ng playing into a fake output with a level meter.

#include "use_case_pages/use_case_support.h"
#include "voice_ai/speech_support.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "features/local_ai/presentation/use_cases/tts/tts_page.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>

namespace localai {
namespace {

// Drives the text-to-speech page through a synthesizer handle that the page owns, while the test
// keeps hold of the script behind it. Calls that matter are written to the log as short strings,
// so a test can check what was sent and in what order. The answers to speak and getVoices come
// from the script, and playback events are played by calling the stored listener, since the
// scripted synthesizer sends none itself. The last two tests use the real system voice and need
// GStreamer's espeak element, or they are skipped.
struct SynthScript {
  QStringList log;
  // Untyped like the answer of getVoices, so a test can put entries in it that are not proper
  // voices. The default is an empty list, which means no voices.
  QVariant voices = QVariantList();
  bool voicesFail = false;
  bool speakThrows = false;
  // What speak answers: with 1 the page counts as speaking, with 0 it reports that the engine
  // refused.
  std::optional<int> answer = 1;
  SystemSpeechListener listener;
};

class ScriptedSynth final : public SystemSpeechHandle {
public:
  explicit ScriptedSynth(std::shared_ptr<SynthScript> s) : m_s(std::move(s)) {}
  QCoro::Task<> setLanguage(QString) override { co_return; }
  // Logs the name, the locale and then the keys of the map, so an extra entry would show.
  // QVariantMap keeps its keys sorted: Zed in de becomes "voice Zed/de locale,name".
  QCoro::Task<> setVoice(QVariantMap voice) override {
    QStringList keys = voice.keys();
    m_s->log << "voice " + voice.value("name").toString() + "/" + voice.value("locale").toString() + " " + keys.join(',');
    co_return;
  }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> setPitch(double pitch) override {
    m_s->log << "pitch " + QString::number(pitch);
    co_return;
  }
  QCoro::Task<> setSpeechRate(double rate) override {
    m_s->log << "rate " + QString::number(rate);
    co_return;
  }
  // Throws before it logs, so a speak that broke leaves no entry.
  QCoro::Task<std::optional<int>> speak(QString text) override {
    if (m_s->speakThrows) throw SystemSpeechError(std::string("the synthesizer broke"));
    m_s->log << "speak " + text;
    const std::optional<int> answer = m_s->answer;
    co_return answer;
  }
  QCoro::Task<> stop() override {
    m_s->log << "stop";
    co_return;
  }
  QCoro::Task<QVariant> getVoices() override {
    if (m_s->voicesFail) throw SystemSpeechError(std::string("no voice list"));
    const QVariant voices = m_s->voices;
    co_return voices;
  }
  QCoro::Task<> awaitSpeakCompletion(bool) override { co_return; }
  void setListener(SystemSpeechListener listener) override { m_s->listener = std::move(listener); }

private:
  std::shared_ptr<SynthScript> m_s;
};

// Values are QVariants, so a voice can be given a locale that is a number.
QVariantMap voiceMap(std::initializer_list<std::pair<const char*, QVariant>> items) {
  QVariantMap map;
  for (const auto& [k, v] : items) map.insert(QString::fromLatin1(k), v);
  return map;
}

class TtsPageTest : public UseCasePageTest {
protected:
  // The page takes over the synthesizer, and the test goes on steering it through the shared
  // script.
  std::unique_ptr<TtsPage> scriptedPage() {
    auto page = std::make_unique<TtsPage>(nullptr, std::make_unique<ScriptedSynth>(s));
    page->show();
    return page;
  }
  QPushButton* button(const TtsPage& page) { return named<QPushButton>(page, "tts-speak"); }
  std::shared_ptr<SynthScript> s = std::make_shared<SynthScript>();
};

TEST_F(TtsPageTest, VoicesAreSortedByPlainComparisonAndOnlyCompleteOnesAreSent) {
  // Six entries, of which five survive: the plain string is dropped, the number 7 becomes the text
  // "7", and voices lacking a name or a locale are kept in the list.
  s->voices = QVariantList{voiceMap({{"name", "bella"}, {"locale", "en-GB"}}), voiceMap({{"name", "Zed"}, {"locale", "de"}}),
                           QVariant(QStringLiteral("not a map")), voiceMap({{"name", "Anna"}, {"locale", 7}}),
                           voiceMap({{"locale", "fr"}}), voiceMap({{"name", "Bare"}})};
  auto page = scriptedPage();
  ASSERT_TRUE(runTask(page->activate(pageModel("system-tts", {ModelTask::tts}))));
  settle();
  QStringList names;
  for (const TtsPage::Voice& v : page->voices()) names << v.value("name", "-");
  // A missing name sorts as empty and so comes first, shown here as "-". Capitals come before
  // small letters in code order, which puts Zed ahead of bella.
  EXPECT_EQ(names, (QStringList{"-", "Anna", "Bare", "Zed", "bella"}));
  EXPECT_EQ(page->voices().at(1).value("locale"), QStringLiteral("7"));
  auto* picker = named<QComboBox>(*page, "tts-voice");
  EXPECT_EQ(picker->currentIndex(), 0);
  EXPECT_EQ(picker->itemText(0), QStringLiteral("(no name) — fr"));
  EXPECT_EQ(picker->itemText(2), QStringLiteral("Bare — "));

  // A voice without a name is never sent; speech uses the one in force.
  ASSERT_TRUE(runTask(page->speak()));
  EXPECT_FALSE(s->log.join('|').contains("voice "));
  // Bare has a name but no locale, so it is not sent either.
  page->selectVoice(2);
  ASSERT_TRUE(runTask(page->speak()));
  EXPECT_FALSE(s->log.join('|').contains("voice "));
  page->selectVoice(3);
  // Cleared after the voice is selected, so the voice entry below comes from speak itself. No
  // completed event arrived since the earlier speaks, and the exact log shows that speaking again
  // sends no stop first.
  s->log.clear();
  ASSERT_TRUE(runTask(page->speak()));
  EXPECT_EQ(s->log, (QStringList{"voice Zed/de locale,name", "rate 0.5", "pitch 1",
                                 "speak Hello — this is a test of the device text-to-speech engine."}));

  // Without voices the picker is hidden.
  s->voices = QVariantList();
  ASSERT_TRUE(runTask(page->activate(pageModel("system-tts", {ModelTask::tts}))));
  settle();
  EXPECT_FALSE(page->selectedVoice());
  EXPECT_FALSE(named<QComboBox>(*page, "tts-voice")->isVisibleTo(page.get()));
}

TEST_F(TtsPageTest, RateAndPitchStayInTheirRangesAndGoOutBeforeEverySpeak) {
  auto page = scriptedPage();
  EXPECT_EQ(page->rate(), 0.5);
  EXPECT_EQ(page->pitch(), 1.0);
  ASSERT_TRUE(runTask(page->activate(pageModel("system-tts", {ModelTask::tts}))));
  // One number is asked of both settings, and each is held to its own range: 0.1 to 1.0 for the
  // rate, 0.5 to 2.0 for the pitch. Asking for 3.0 gives 1.0 and 2.0, asking for 0.0 gives 0.1 and
  // 0.5.
  const struct {
    double asked, rate, pitch;
  } ends[] = {{0.0, 0.1, 0.5}, {0.1, 0.1, 0.5}, {1.0, 1.0, 1.0}, {2.0, 1.0, 2.0}, {3.0, 1.0, 2.0}};
  for (const auto& c : ends) {
    page->setRate(c.asked);
    page->setPitch(c.asked);
    s->log.clear();
    ASSERT_TRUE(runTask(page->speak()));
    // The first two entries are rate and pitch because this script has no voices, so no voice
    // entry precedes them.
    EXPECT_EQ(s->log.mid(0, 2), (QStringList{"rate " + QString::number(c.rate), "pitch " + QString::number(c.pitch)})) << c.asked;
  }
  // Nothing but whitespace is not spoken.
  ASSERT_TRUE(runTask(page->stop()));
  page->setText(QStringLiteral("  \n\t "));
  s->log.clear();
  ASSERT_TRUE(runTask(page->speak()));
  EXPECT_TRUE(s->log.isEmpty());
  EXPECT_FALSE(page->isSpeaking());
}

// Rate and pitch are read by their labels and their values as shown; an
// arrow key moves the rate, and the slider's knob and words with it.
TEST_F(TtsPageTest, TheSlidersSayWhatTheySetAndMoveByKey) {
  auto page = scriptedPage();
  ASSERT_TRUE(runTask(page->activate(pageModel("system-tts", {ModelTask::tts}))));
  settle();
  auto* rate = named<HalvixSlider>(*page, "tts-rate-slider");
  auto* pitch = named<HalvixSlider>(*page, "tts-pitch-slider");
  // Qt keeps the interface and owns it. It is fetched once and asked again after the key press, so
  // it must report the value of that moment.
  QAccessibleInterface* rateReader = QAccessible::queryAccessibleInterface(rate);
  EXPECT_EQ(rateReader->text(QAccessible::Name), QStringLiteral("Rate"));
  EXPECT_EQ(rateReader->text(QAccessible::Value), QStringLiteral("0.50"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pitch)->text(QAccessible::Name), QStringLiteral("Pitch"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pitch)->text(QAccessible::Value), QStringLiteral("1.00"));
  rate->setFocus();
  QTest::keyClick(rate, Qt::Key_Right);
  EXPECT_GT(page->rate(), 0.5);
  // Compared with the page's own rate, which leaves the size of one key step open.
  EXPECT_EQ(rateReader->text(QAccessible::Value), QString::number(page->rate(), 'f', 2));
  EXPECT_EQ(named<QLabel>(*page, "tts-rate-value")->text(), QString::number(page->rate(), 'f', 2));
}

TEST_F(TtsPageTest, TheButtonFollowsThePlaybackAndEveryFailureFreesIt) {
  auto page = scriptedPage();
  ASSERT_TRUE(runTask(page->activate(pageModel("system-tts", {ModelTask::tts}))));
  settle();
  EXPECT_EQ(button(*page)->text(), QStringLiteral("Speak"));
  ASSERT_TRUE(runTask(page->speak()));
  settle();
  EXPECT_TRUE(page->isSpeaking());
  EXPECT_EQ(button(*page)->text(), QStringLiteral("Stop"));
  EXPECT_EQ(button(*page)->property("fill").value<QColor>(), QColor(0xC6, 0x28, 0x28));
  s->listener(SystemSpeechEvent::completed, {});
  settle();
  EXPECT_FALSE(page->isSpeaking());
  // The event alone sets the state, without a call to speak, so the button follows what the
  // synthesizer reports.
  s->listener(SystemSpeechEvent::started, {});
  settle();
  EXPECT_TRUE(page->isSpeaking());
  ASSERT_TRUE(runTask(page->stop()));
  EXPECT_FALSE(page->isSpeaking());
  // An error is taken even when the page is no longer speaking.
  s->listener(SystemSpeechEvent::error, QStringLiteral("the output went away"));
  settle();
  EXPECT_EQ(page->error(), std::optional<QString>("the output went away"));
  EXPECT_TRUE(named<QWidget>(*page, "tts-error")->isVisibleTo(page.get()));

  // The call itself succeeds here; it is the answer 0 that must free the button, and the number
  // appears in the message.
  s->answer = 0;
  ASSERT_TRUE(runTask(page->speak()));
  EXPECT_FALSE(page->isSpeaking());
  EXPECT_EQ(page->error(), std::optional<QString>(QStringLiteral(
                               "Engine refused to speak (returned 0). Check that the device volume is up and a voice is installed.")));
  // Now speak throws before it reaches the answer, and the exception's text becomes the error word
  // for word.
  s->speakThrows = true;
  ASSERT_TRUE(runTask(page->speak()));
  settle();
  EXPECT_FALSE(page->isSpeaking());
  EXPECT_EQ(page->error(), std::optional<QString>("the synthesizer broke"));
  EXPECT_EQ(button(*page)->text(), QStringLiteral("Speak"));

  // A voice list that cannot be read: the 8 s snack; the page stays active.
  s->voicesFail = true;
  ASSERT_TRUE(runTask(page->activate(pageModel("system-tts", {ModelTask::tts}))));
  // One failure is worded twice: the snack puts the reason on a second line, error() puts it after
  // a colon.
  EXPECT_EQ(presenter.lastText(), QStringLiteral("Could not start TTS engine\nno voice list"));
  EXPECT_EQ(presenter.shown.back().duration, Millis(8000));
  EXPECT_EQ(page->error(), std::optional<QString>("Could not start TTS engine: no voice list"));
  EXPECT_TRUE(page->isReady());
}

TEST_F(TtsPageTest, EspeakSpeaksIntoTheOutputAndReportsStartCompletionAndCancel) {
  if (!SpeechSupport::hasGstElement("espeak")) GTEST_SKIP() << "GStreamer's espeak element is not installed";
  if (!SpeechSupport::hasEspeakProgram()) GTEST_SKIP() << "espeak-ng is not installed";
  // Starts below every level, so the first one measured replaces it. The callback shares ownership
  // and can still write while the handle keeps it.
  auto loudest = std::make_shared<double>(-INFINITY);
  // With sync=true the fakesink takes the sound at clock speed. Without it the speech would run
  // through at once, and there would be no time to see it playing or to cancel it.
  TtsPage page(nullptr, createSystemSpeechHandle(QStringLiteral("fakesink sync=true"), [loudest](double dbfs, Millis) {
                 *loudest = std::max(*loudest, dbfs);
               }));
  page.show();
  ASSERT_TRUE(runTask(page.activate(pageModel("system-tts", {ModelTask::tts})), Millis(15000)));
  ASSERT_TRUE(page.isReady());
  ASSERT_FALSE(page.voices().isEmpty());
  // Neighbours are compared from the second voice on; equal names are allowed.
  for (qsizetype i = 1; i < page.voices().size(); ++i)
    EXPECT_LE(page.voices().at(i - 1).value("name"), page.voices().at(i).value("name"));
  EXPECT_EQ(page.selectedVoice(), page.voices().first());
  // English, so the sentence is heard as words.
  for (int i = 0; i < page.voices().size(); ++i)
    if (page.voices().at(i).value("name") == QLatin1String("English_(America)")) page.selectVoice(i);

  page.setText(QStringLiteral("The kitchen light is on."));
  ASSERT_TRUE(runTask(page.speak()));
  EXPECT_TRUE(page.isSpeaking());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isSpeaking(); }, 15000)) << "the speech never completed";
  EXPECT_FALSE(page.error()) << page.error()->toStdString();
  // Levels are in dBFS, where 0 is full scale and quieter sound is more negative.
  EXPECT_GT(*loudest, -50.0) << "nothing but silence reached the output";

  page.setText(QStringLiteral("Here is the weather for the whole week ahead, starting with Monday, which will be sunny and warm."));
  ASSERT_TRUE(runTask(page.speak()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return *loudest > -50.0; }, 5000));
  QTest::qWait(300);
  ASSERT_TRUE(page.isSpeaking());
  ASSERT_TRUE(runTask(page.stop()));
  EXPECT_FALSE(page.isSpeaking());
  // Gives a late event time to arrive: a started event after the stop would set the page speaking
  // again.
  QTest::qWait(200);
  EXPECT_FALSE(page.isSpeaking()) << "a cancel turned into speech";
}

TEST_F(TtsPageTest, TheSystemVoiceTellsStartedThenCompletedAndAStopAsCancelled) {
  if (!SpeechSupport::hasGstElement("espeak")) GTEST_SKIP() << "GStreamer's espeak element is not installed";
  std::unique_ptr<SystemSpeechHandle> voice = createSystemSpeechHandle(QStringLiteral("fakesink sync=true"));
  QList<SystemSpeechEvent> events;
  voice->setListener([&](SystemSpeechEvent e, const QString&) { events << e; });
  ASSERT_EQ(taskResult(voice->speak(QStringLiteral("Good morning."))), std::optional<int>(1));
  // qWaitFor runs the event loop while it waits, so events can be delivered during it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, 15000));
  EXPECT_EQ(events, (QList<SystemSpeechEvent>{SystemSpeechEvent::started, SystemSpeechEvent::completed}));
  events.clear();
  ASSERT_TRUE(runTask(voice->speak(QStringLiteral("A much longer sentence that keeps going for a good few seconds yet."))));
  // The stop waits for the first event, so the speech has begun and the pair has to be started and
  // then cancelled, with no completed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 10000));
  ASSERT_TRUE(runTask(voice->stop()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, 5000));
  EXPECT_EQ(events, (QList<SystemSpeechEvent>{SystemSpeechEvent::started, SystemSpeechEvent::cancelled}));
}

}  // namespace
}  // namespace localai
