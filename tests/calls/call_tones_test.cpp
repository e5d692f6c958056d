/*
 * Checks the call sounds on three levels: the bytes of the generated WAV clips, the rhythm in
 * which the chime and ringback players sound them, and real playback through GStreamer into the
 * shared output mixer. The CallTonesTest cases record what the players ask for and move a fake
 * clock by hand, so seconds of ringing take no real time. The GstreamerToneTest cases install no
 * recorder and wait in real time, and they skip where playback is not available. Stored ringtone
 * names and the tones' labels are checked along the way. The exact sizes and times rest on one
 * another: the 590 ms chime clip sets both the sample positions and the length of its cadence.
 */
#include "calls_fixture.h"

#include "features/calls/services/call_chime_player.h"
#include "features/calls/services/call_ringback_player.h"
#include "features/calls/services/call_ringtone_settings.h"
#include "features/calls/services/call_tone_clips.h"
#include "platform/webrtc/audio_output_mixer.h"
#include "support/recording_clip_player.h"

#include "l10n/keys/call.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// WAV fields are little-endian, so they are converted explicitly and read the same on any host.
// These readers do not check the offset against the size, so a test must settle the clip's length
// first.
quint32 u32At(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16At(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
// Samples follow the 44 header bytes, two bytes apiece. Sample 3199 of the ringback sits at 44 +
// 6398 = 6442, the last two bytes of its 6444.
qint16 sampleAt(const QByteArray& b, int index) { return qFromLittleEndian<qint16>(b.constData() + 44 + 2 * index); }

class CallTonesTest : public CallsFixture {
protected:
  void SetUp() override {
    CallsFixture::SetUp();
    players.install();
  }
  ClipPlayerLog players;
};

TEST_F(CallTonesTest, ClipsAreEightKilohertzMonoPcmOfTheirExactSize) {
  // The data sizes follow from the lengths at 16000 bytes a second: 6400 bytes are 3200 samples or
  // 0.4 s, and 9440 bytes are 4720 samples or 0.59 s.
  const QList<std::tuple<const char*, QByteArray, quint32>> cases = {
      {"ringback", CallToneClips::ringbackWav(), 6400},
      {"chime", CallToneClips::motifWav(ChimeTone::halvix), 9440},
  };
  for (const auto& [name, clip, dataSize] : cases) {
    SCOPED_TRACE(name);
    // An assertion rather than an expectation, because the header reads below would run past the
    // end of a shorter clip.
    ASSERT_EQ(clip.size(), 44 + static_cast<int>(dataSize));
    EXPECT_EQ(clip.left(4), "RIFF");
    // The RIFF size counts what follows its own field, so the first 8 of the 44 header bytes are
    // left out: 6436 for the ringback.
    EXPECT_EQ(u32At(clip, 4), 36 + dataSize);
    EXPECT_EQ(clip.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(clip, 16), 16u);
    EXPECT_EQ(u16At(clip, 20), 1);  // PCM
    EXPECT_EQ(u16At(clip, 22), 1);  // mono
    EXPECT_EQ(u32At(clip, 24), 8000u);
    // Bytes per second, which must agree with its neighbours: 8000 samples of one channel at 2
    // bytes.
    EXPECT_EQ(u32At(clip, 28), 16000u);
    EXPECT_EQ(u16At(clip, 32), 2);
    EXPECT_EQ(u16At(clip, 34), 16);
    EXPECT_EQ(clip.mid(36, 4), "data");
    EXPECT_EQ(u32At(clip, 40), dataSize);
  }
  EXPECT_EQ(CallToneClips::ringbackWav().size(), 6444);
  // Another tone changes the pitch and not the length: 9440 + 44 bytes, as for halvix.
  EXPECT_EQ(CallToneClips::motifWav(ChimeTone::calm).size(), 9484);
}

TEST_F(CallTonesTest, TheEdgesOfTheClipsAreFadedAndTheGapIsSilent) {
  const QByteArray ring = CallToneClips::ringbackWav();
  EXPECT_EQ(sampleAt(ring, 0), 0);
  // The time of the last of the 3200 samples, where the fade-out has almost reached silence.
  const double t = 3199.0 / 8000;
  const double unfaded =
      (std::sin(2 * std::numbers::pi * 400 * t) + std::sin(2 * std::numbers::pi * 450 * t)) / 2 * 0.8 * 32767;
  // The fade leaves a fortieth of the level here, cut towards zero and not rounded. The two sines
  // give about -8586.7 unfaded, and a fortieth of that is -214.67, so the sample is -214 where
  // rounding would give -215.
  EXPECT_EQ(sampleAt(ring, 3199), static_cast<qint16>(std::trunc(unfaded / 40)));
  EXPECT_NE(sampleAt(ring, 1001), 0);

  const QByteArray chime = CallToneClips::motifWav(ChimeTone::bright);
  // A motif is two notes of 2080 samples (0.26 s) with 560 silent samples (70 ms) between them, so
  // the second note covers 2640 to 4719. Both ends of both notes must be zero, or the sound would
  // click.
  for (int edge : {0, 2079, 2640, 4719}) EXPECT_EQ(sampleAt(chime, edge), 0) << edge;
  for (int i = 2080; i < 2640; ++i) ASSERT_EQ(sampleAt(chime, i), 0) << i;
  // Halfway through either note there must be sound, otherwise a clip of pure silence would pass
  // the checks above.
  EXPECT_NE(sampleAt(chime, 1040), 0);
  EXPECT_NE(sampleAt(chime, 2640 + 1040), 0);
}

TEST_F(CallTonesTest, EachToneHasItsNotesAndSystemSoundsLikeHalvix) {
  EXPECT_EQ(CallToneClips::motifWav(ChimeTone::system), CallToneClips::motifWav(ChimeTone::halvix));
  EXPECT_NE(CallToneClips::motifWav(ChimeTone::bright), CallToneClips::motifWav(ChimeTone::halvix));
  EXPECT_NE(CallToneClips::motifWav(ChimeTone::calm), CallToneClips::motifWav(ChimeTone::bright));
  // The first note's frequency read back from its zero crossings.
  const QList<std::pair<ChimeTone, int>> cases = {
      {ChimeTone::halvix, 660}, {ChimeTone::bright, 784}, {ChimeTone::calm, 523}};
  // A sine rises through zero once per cycle, so the count over the 0.26 s note gives its pitch.
  // 660 Hz makes about 171.6 cycles there. One crossing more or less shifts the result by 3.85 Hz,
  // so a tolerance of 8 allows for about two.
  for (const auto& [tone, hz] : cases) {
    const QByteArray clip = CallToneClips::motifWav(tone);
    int rising = 0;
    for (int i = 1; i < 2080; ++i) rising += sampleAt(clip, i - 1) < 0 && sampleAt(clip, i) >= 0 ? 1 : 0;
    EXPECT_NEAR(rising / 0.26, hz, 8) << chimeToneName(tone).toStdString();
  }
}

TEST_F(CallTonesTest, TheChimeRepeatsEveryFifteenNinetyUntilStopped) {
  CallChimePlayer chime;
  chime.start();
  // Starting a chime that already rings must change nothing: a second cadence would show up as
  // extra play times, a second loop or a second player below.
  chime.start();  // one cadence
  clock.advance(Millis(5000));
  // The period is the 590 ms clip plus one second of silence. The next ring would come at 6360,
  // beyond the 5000 ms advanced.
  EXPECT_EQ(players.playTimes("callChime"), (QList<qint64>{0, 1590, 3180, 4770}));
  EXPECT_EQ(players.count("callChime", "loop"), 1) << "one sound that loops, not a play per ring";
  EXPECT_EQ(players.created(), 1);
  ASSERT_FALSE(players.events().isEmpty());
  // The volume has to be set before the sound begins, or the ring would start at another level.
  EXPECT_EQ(players.events().first().what, "volume");
  EXPECT_EQ(players.events().first().volume, 1.0);
  EXPECT_EQ(players.events().last().clip, CallToneClips::motifWav(ChimeTone::halvix));

  chime.stop();
  // The number of events is kept so that a late ring or a second stop shows as growth, whatever
  // its kind.
  const int afterStop = players.events().size();
  clock.advance(Millis(5000));
  EXPECT_EQ(players.events().size(), afterStop);
  chime.stop();  // idle: nothing
  EXPECT_EQ(players.events().size(), afterStop);
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(CallTonesTest, TheRingbackRingsTwiceInEveryThreeSeconds) {
  CallRingbackPlayer ringback;
  ringback.start();
  clock.advance(Millis(6700));
  // Rings of 400 ms start 600 ms apart and the pair repeats after 3000 ms. Advancing to 6700
  // reaches just past the second ring of the third pair, and one loop call accounts for all six.
  EXPECT_EQ(players.playTimes("callRingback"), (QList<qint64>{0, 600, 3000, 3600, 6000, 6600}));
  EXPECT_EQ(players.count("callRingback", "loop"), 1);
  EXPECT_EQ(players.events().first().volume, 0.45);
  EXPECT_EQ(players.events().last().clip.size(), 6444);
  // Disposing while it rings must release the player and leave no timer behind on the clock.
  ringback.dispose();
  EXPECT_EQ(players.count("callRingback", "release"), 1);
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(CallTonesTest, AnotherToneDropsTheKeptClipAndPreviewPlaysOnce) {
  CallChimePlayer chime;
  chime.start();
  chime.stop();
  // The clip outlives a stop so that the next start need not build it again. Setting the tone it
  // already has keeps it, and a different tone must drop it, or the old motif would ring on.
  EXPECT_TRUE(chime.hasKeptClip());
  chime.setTone(ChimeTone::halvix);
  EXPECT_TRUE(chime.hasKeptClip());
  chime.setTone(ChimeTone::calm);
  EXPECT_FALSE(chime.hasKeptClip());
  chime.start();
  EXPECT_EQ(players.events().last().clip, CallToneClips::motifWav(ChimeTone::calm));
  chime.stop();

  CallChimePlayer preview;
  preview.setTone(ChimeTone::bright);
  preview.preview();
  clock.advance(Millis(5000));
  // The preview plays under its own player name and does not repeat, though the clock runs past
  // three chime periods.
  EXPECT_EQ(players.playTimes("callChimePreview"), QList<qint64>{0});
  EXPECT_FALSE(preview.isPlaying());
}

TEST_F(CallTonesTest, ATonePlayerThatFailsIsSimplyNotHeard) {
  // Creating a player now throws, as on a machine without sound. The chime has to absorb that in
  // start, preview and dispose, because a call must go on without its ring.
  AudioClipPlayers::setFactory([](const QString&) -> std::unique_ptr<AudioClipPlayer> {
    throw std::runtime_error("no sound server");
  });
  CallChimePlayer chime;
  EXPECT_NO_THROW(chime.start());
  EXPECT_NO_THROW(chime.preview());
  EXPECT_NO_THROW(chime.dispose());
}

TEST_F(CallTonesTest, TheStoredRingtoneIsReadOnceAndUnknownNamesAreHalvix) {
  const QList<std::pair<QString, ChimeTone>> cases = {{"system", ChimeTone::system},
                                                      {"bright", ChimeTone::bright},
                                                      {"calm", ChimeTone::calm},
                                                      {"halvix", ChimeTone::halvix},
                                                      {"", ChimeTone::halvix},
                                                      {"Calm", ChimeTone::halvix}};
  for (const auto& [stored, tone] : cases) {
    SCOPED_TRACE(stored.toStdString());
    // The setting is answered from memory after its first read, so without a restart the later
    // rounds would still get the first round's tone.
    restartApp();
    Preferences::instance().setString(CallRingtoneSettings::key, stored);
    EXPECT_EQ(CallRingtoneSettings::load(), tone);
    Preferences::instance().setString(CallRingtoneSettings::key, "bright");
    EXPECT_EQ(CallRingtoneSettings::load(), tone);  // served from memory
  }
  // Going through setTone writes the name to the preferences, unlike the direct writes above,
  // which the loaded value does not notice.
  CallRingtoneSettings::setTone(ChimeTone::calm);
  EXPECT_EQ(Preferences::instance().getString(CallRingtoneSettings::key), "calm");
  EXPECT_EQ(CallRingtoneSettings::playable(ChimeTone::system), ChimeTone::halvix);
}

TEST_F(CallTonesTest, EveryToneHasItsOwnLabelAndDescription) {
  QObject context;
  const AppLocalizations& texts = AppLocalizations::of(&context);
  EXPECT_EQ(ChimeToneL10n::localizedLabel(ChimeTone::bright, texts), texts.text(tx::callToneBrightLabel));
  EXPECT_EQ(ChimeToneL10n::localizedDescription(ChimeTone::system, texts), texts.text(tx::callToneSystemDesc));
  QStringList labels;
  for (ChimeTone tone : {ChimeTone::system, ChimeTone::halvix, ChimeTone::bright, ChimeTone::calm})
    labels << ChimeToneL10n::localizedLabel(tone, texts);
  // Four labels are left only when no two tones share one.
  labels.removeDuplicates();
  EXPECT_EQ(labels.size(), 4);
}

}  // namespace

namespace {

class GstreamerToneTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}}; }
};

TEST_F(GstreamerToneTest, AChimeClipPlaysThroughGstreamerToItsEnd) {
  std::unique_ptr<AudioClipPlayer> player = AudioClipPlayers::create("callChime");
  ASSERT_TRUE(player);
  player->setVolume(0.5);
  try {
    // Playback that cannot start is reported by an exception, which skips the test here instead of
    // failing it.
    player->play(CallToneClips::motifWav(ChimeTone::halvix));
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no GStreamer playback here: " << e.what();
  }
  // 0.59 s of sound played in real time into the fake sink.
  EXPECT_TRUE(QTest::qWaitFor([&] { return player->hasFinished(); }, 5000));
  player->stop();
  // Finished means heard to the end, so a stop clears it. A release is final, and playing after it
  // throws.
  EXPECT_FALSE(player->hasFinished());
  player->release();
  EXPECT_THROW(player->play(CallToneClips::ringbackWav()), std::runtime_error);
}

TEST_F(GstreamerToneTest, PlayersShareTheOneOutputMixerAndEachPlaysInRealTimeUntilItsOwnStop) {
  const std::shared_ptr<AudioOutputMixer> mixer = AudioOutputMixer::shared();
  if (!mixer) GTEST_SKIP() << "no GStreamer audio output here";
  std::unique_ptr<AudioClipPlayer> chime = AudioClipPlayers::create("callChime");
  std::unique_ptr<AudioClipPlayer> ringback = AudioClipPlayers::create("callRingback");
  QElapsedTimer played;
  // Started before the first play so that the measured time covers the whole clip. The 500 ms
  // bound below leaves some slack under its 590.
  played.start();
  chime->play(CallToneClips::motifWav(ChimeTone::halvix));
  ringback->play(CallToneClips::ringbackWav());
  EXPECT_EQ(mixer->inputs(), 2);
  // One player's stop leaves the other sounding.
  ringback->stop();
  EXPECT_EQ(mixer->inputs(), 1);
  EXPECT_FALSE(ringback->hasFinished());
  ASSERT_TRUE(QTest::qWaitFor([&] { return chime->hasFinished(); }, 5000));
  // 0.59 s of sound, paced by the mixer's clock rather than dropped as late.
  EXPECT_GE(played.elapsed(), 500);
  // Played again, from its start.
  chime->play(CallToneClips::motifWav(ChimeTone::halvix));
  EXPECT_FALSE(chime->hasFinished());
  // Playing again reuses the place of the finished sound and does not add a second input beside
  // it.
  EXPECT_EQ(mixer->inputs(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return chime->hasFinished(); }, 5000));
  chime->release();
  ringback->release();
  EXPECT_EQ(mixer->inputs(), 0);
}

// A loop is one input from its start to its stop: the sound, the silence
// of its gap, the sound again; its stop lets the device go.
TEST_F(GstreamerToneTest, ALoopSoundsAgainAfterItsGapFromOneInputUntilStopped) {
  const std::shared_ptr<AudioOutputMixer> mixer = AudioOutputMixer::shared();
  if (!mixer) GTEST_SKIP() << "no GStreamer audio output here";
  std::unique_ptr<AudioClipPlayer> chime = AudioClipPlayers::create("callChime");
  // The 0.59 s motif, then 0.41 s of silence (its notes are 70 ms apart).
  chime->loop(CallToneClips::motifWav(ChimeTone::halvix), {Millis(1000)});
  EXPECT_EQ(mixer->inputs(), 1);
  QElapsedTimer clockTime;
  clockTime.start();
  bool heard = false;
  bool heardAgain = false;
  // The time at which the present quiet began, or -1 while there is sound or before the first
  // sound.
  qint64 quietSince = -1;
  qint64 longestQuiet = 0;
  while (clockTime.elapsed() < 3000 && !heardAgain) {
    QTest::qWait(10);
    const bool loud = mixer->outputLevelDb() > -60;
    if (loud) {
      if (quietSince >= 0) longestQuiet = std::max(longestQuiet, clockTime.elapsed() - quietSince);
      // Only a quiet of at least 250 ms counts as the loop's gap. The 70 ms between the two notes
      // is too short, while the 410 ms after the motif is long enough, so the loud reading at
      // about 1000 ms ends the wait.
      heardAgain = heard && longestQuiet >= 250;
      heard = true;
      quietSince = -1;
    } else if (heard && quietSince < 0) {
      // Quiet is timed only once something has been heard, so the output's start-up is not taken
      // for the gap.
      quietSince = clockTime.elapsed();
    }
    EXPECT_EQ(mixer->inputs(), 1);
  }
  EXPECT_TRUE(heardAgain) << "the longest quiet between sounds: " << longestQuiet << " ms";
  EXPECT_FALSE(chime->hasFinished());
  chime->stop();
  EXPECT_EQ(mixer->inputs(), 0);
  // The output may close some time after its last input has gone, so this is waited for and not
  // read at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !mixer->running(); }, 10000));
  chime->release();
}

TEST_F(GstreamerToneTest, TheOutputClosesOnceAClipIsHeardOutAndOpensAgainForTheNext) {
  const std::shared_ptr<AudioOutputMixer> mixer = AudioOutputMixer::shared();
  if (!mixer) GTEST_SKIP() << "no GStreamer audio output here";
  std::unique_ptr<AudioClipPlayer> chime = AudioClipPlayers::create("callChime");
  chime->play(CallToneClips::motifWav(ChimeTone::halvix));
  EXPECT_TRUE(mixer->running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return chime->hasFinished(); }, 5000));
  // Its end takes the clip out without a stop, and with nothing left the
  // output lets the device go.
  EXPECT_TRUE(QTest::qWaitFor([&] { return mixer->inputs() == 0 && !mixer->running(); }, 10000));
  EXPECT_TRUE(chime->hasFinished());
  // The level read from a closed output, far below the -60 that counts as heard.
  EXPECT_EQ(mixer->outputLevelDb(), -200);
  // The next sound opens it again and is heard.
  chime->play(CallToneClips::motifWav(ChimeTone::halvix));
  EXPECT_TRUE(mixer->running());
  // A running output could still be silent, so the level is what shows that the reopened device
  // carries sound.
  EXPECT_TRUE(QTest::qWaitFor([&] { return mixer->outputLevelDb() > -60; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return chime->hasFinished(); }, 5000));
  // A stop closes it as well.
  chime->play(CallToneClips::motifWav(ChimeTone::halvix));
  chime->stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !mixer->running(); }, 10000));
  chime->release();
}

}  // namespace
