// The audio attachment's player in a bubble, over a fake media player: its
// length before and after the player knows it, the end of a clip, which
// sources it plays, and a backend that refuses to play.

#include "features/messages/presentation/widgets/audio_attachment_player.h"
#include "platform/media_player.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

namespace {

// The tests drive a real AudioAttachmentPlayer by clicks or toggle() and answer it through a fake
// that stores the sources it is given and emits its signals directly, so the widget reacts before
// the call returns. The fixture's factory points `last` at the newest fake, and the tests use it
// to inject positions, clip ends and refusals. Downloads go through the fake backend under the
// test clock. The final test empties the factory and waits in real time instead.
class FakeMediaPlayer : public MediaPlayer {
public:
  QList<QUrl> played;
  bool refuse = false;
  State current = State::stopped;
  Millis at{0}, length{0};

  void play(const QUrl& source) override {
    // Thrown before anything is recorded, so a refused call leaves both `played` and the state
    // untouched.
    if (refuse) throw std::runtime_error("no audio device");
    played << source;
    current = State::playing;
    Q_EMIT stateChanged();
  }
  void pause() override {
    current = State::paused;
    Q_EMIT stateChanged();
  }
  void seek(Millis p) override {
    at = p;
    Q_EMIT positionChanged();
  }
  void setVolume(double) override {}
  State state() const override { return current; }
  Millis position() const override { return at; }
  Millis duration() const override { return length; }

  void report(Millis position, Millis total) {
    // Both values are set before either signal goes out, so a slot that reads position and length
    // together never sees a half-updated pair.
    at = position;
    length = total;
    Q_EMIT durationChanged();
    Q_EMIT positionChanged();
  }
  void end() {
    // `at` is not reset here, so a time text back at 00:00 after the end has to come from the
    // widget's own handling.
    current = State::stopped;
    Q_EMIT stateChanged();
    Q_EMIT finished();
  }
};

}  // namespace

class AudioPlayer : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    MediaPlayer::setFactory([this] {
      auto p = std::make_unique<FakeMediaPlayer>();
      // Ownership goes to whoever asked the factory; `last` only borrows the player and is valid
      // no longer than that owner keeps it.
      last = p.get();
      return p;
    });
    clip = dir.filePath("voice.wav");
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Not playable audio: the fake never opens its source, so the file only has to exist.
    f.write("RIFF....WAVE");
  }
  ChatAttachment audio(std::optional<qint64> durationMs, std::optional<QString> localPath, QString url = {}) const {
    ChatAttachment a;
    a.kind = ChatAttachmentKind::audio;
    a.url = url;
    a.durationMs = durationMs;
    a.localPath = localPath;
    return a;
  }
  FakeMediaPlayer* last = nullptr;
  QString clip;
};

TEST(AudioPlayerTime, MinutesAndSecondsWithHoursDropped) {
  struct Case {
    qint64 ms;
    const char* text;
  };
  // Part seconds are cut, not rounded: 59999 ms stays 00:59. 3723000 ms is 1 h 2 min 3 s and shows
  // 02:03, and a negative time shows as zero.
  const Case cases[] = {{0, "00:00"}, {999, "00:00"}, {59999, "00:59"}, {65000, "01:05"},
                        {3723000, "02:03"}, {-5000, "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(AudioAttachmentPlayer::formatTime(Millis(c.ms)), c.text) << c.ms;
}

TEST_F(AudioPlayer, LengthBeforeAndAfterThePlayerKnowsIt) {
  AudioAttachmentPlayer known(audio(7000, clip), false);
  EXPECT_EQ(known.timeText(), "00:00 / 00:07");
  // The helper sets no fileName, so the label falls back to a general word.
  EXPECT_EQ(known.findChild<QLabel*>("audio-player-name")->toolTip(), "Audio");

  AudioAttachmentPlayer unknown(audio(std::nullopt, clip), true);
  EXPECT_EQ(unknown.timeText(), "00:00 / --:--");
  // No toggle came first, so this relies on the widget having created its player while it was
  // constructed.
  last->report(Millis(0), Millis(65000));
  EXPECT_EQ(unknown.timeText(), "00:00 / 01:05");
}

TEST_F(AudioPlayer, PlaysPausesAndComesBackToTheStart) {
  AudioAttachmentPlayer view(audio(4000, clip), false);
  view.show();
  auto* button = view.findChild<QToolButton*>("audio-player-toggle");
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(view.isPlaying());
  ASSERT_EQ(last->played.size(), 1);
  EXPECT_EQ(last->played[0], QUrl::fromLocalFile(clip));
  // 2500 ms reads as 00:02, and the position is left above zero so that the return to 00:00 below
  // proves something.
  last->report(Millis(2500), Millis(4000));
  EXPECT_EQ(view.timeText(), "00:02 / 00:04");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(view.isPlaying());
  QTest::mouseClick(button, Qt::LeftButton);
  last->end();
  EXPECT_FALSE(view.isPlaying());
  EXPECT_EQ(view.timeText(), "00:00 / 00:04");
}

TEST_F(AudioPlayer, SourcesItPlaysAndARefusingBackend) {
  backend.on("GET", "/media/v.wav", FakeReply::raw(200, "RIFF....WAVE", "audio/wav"));
  struct Case {
    const char* name;
    std::optional<QString> localPath;
    QString url;
    bool plays;
    int fetched;  // requests for the clip
  };
  const QString api = backend.url("/media/v.wav").toString();
  // The order matters: the second row's download leaves the copy that lets the third row play with
  // no request. The last row names a file that does exist, so it is refused for its address, not
  // for being absent.
  const Case cases[] = {
      {"the local copy", clip, api, true, 0},
      {"a vanished copy: fetched, then played from the copy", dir.filePath("gone.wav"), api, true, 1},
      {"the copy fetched before", std::nullopt, api, true, 0},
      {"a file address", std::nullopt, QUrl::fromLocalFile(clip).toString(), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests are counted per row, so the log of the row before must go.
    backend.clearLog();
    AudioAttachmentPlayer view(audio(1000, c.localPath, c.url), false);
    view.toggle();
    ASSERT_TRUE(driveUntil(clock, [&] { return !view.isFetching(); }));
    EXPECT_EQ(view.isPlaying(), c.plays);
    ASSERT_EQ(last->played.size(), c.plays ? 1 : 0);
    if (c.plays) {
      EXPECT_TRUE(last->played[0].isLocalFile()) << "the player is only ever given a file";
    }
    EXPECT_EQ(backend.requestsTo("/media/v.wav").size(), c.fetched);
  }
  AudioAttachmentPlayer refused(audio(1000, clip), false);
  // Set after construction because `last` points at this view's player only from then on.
  last->refuse = true;
  refused.toggle();  // caught at the action
  EXPECT_FALSE(refused.isPlaying());
}

// A clip made by GStreamer's test source, served by the backend, fetched
// and played through the desktop player on a computer without a sound device.
TEST_F(AudioPlayer, ARealClipFromTheBackendPlaysPausesAndEndsBackAtTheStart) {
  const QString made = dir.filePath("tone.wav");
  // 40 buffers of 1024 samples at 44100 Hz give 40960 / 44100, about 0.93 s, which is where the
  // 800 to 1200 ms bounds below come from.
  const int rc = QProcess::execute(QStringLiteral("gst-launch-1.0"),
                                   {"-q", "audiotestsrc", "num-buffers=40", "samplesperbuffer=1024", "volume=0.2", "!",
                                    "audio/x-raw,rate=44100,channels=1", "!", "wavenc", "!", "filesink", "location=" + made});
  QFile file(made);
  if (rc != 0 || !file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no GStreamer test source here";
  backend.on("GET", "/media/tone.wav", FakeReply::raw(200, file.readAll(), "audio/wav"));
  // An empty factory takes the fake out, so `last` must not be used in this test.
  MediaPlayer::setFactory({});
  ChatAttachment a = audio(std::nullopt, std::nullopt, backend.url("/media/tone.wav").toString());
  a.fileName = "tone.wav";
  AudioAttachmentPlayer view(a, false);
  view.show();
  EXPECT_EQ(view.timeText(), "00:00 / --:--");
  view.toggle();
  ASSERT_TRUE(driveUntil(clock, [&] { return !view.isFetching(); }));
  EXPECT_EQ(backend.requestsTo("/media/tone.wav").size(), 1);
  // The desktop player runs on its own threads and timers, not the app clock.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.isPlaying() && view.position() > Millis(0) && view.duration() > Millis(0); }, 10000));
  EXPECT_GT(view.duration(), Millis(800));
  EXPECT_LT(view.duration(), Millis(1200));
  view.toggle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isPlaying(); }, 3000)) << "a second tap pauses";
  const Millis pausedAt = view.position();
  QTest::qWait(300);
  EXPECT_EQ(view.position(), pausedAt) << "paused stays put";
  view.toggle();
  // Playing has to be seen first; otherwise the wait for the end could succeed at once on the
  // state left by the pause.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.isPlaying(); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isPlaying(); }, 5000)) << "the clip ends";
  EXPECT_EQ(view.position(), Millis(0));
  EXPECT_TRUE(view.timeText().startsWith("00:00 / ")) << view.timeText().toStdString();
  EXPECT_EQ(backend.requestsTo("/media/tone.wav").size(), 1) << "played again from the same copy";
}
