// A relayed voice message names its clip by an address another user chose:
// the clip comes through the peer check into a private file, and the player
// is handed that file, never the address.

#include "relay_world.h"

#include "features/agent_relay/presentation/widgets/relay_conversation_view.h"
#include "platform/media_player.h"
#include "support/peer_addresses.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Makes no sound: it notes each source it is told to play and reports playing at once. It never
// ends by itself, so the state changes only when the button calls it. The list belongs to the
// fixture and must outlive the player.
class RecordingPlayer : public MediaPlayer {
public:
  explicit RecordingPlayer(QList<QUrl>& played) : m_played(played) {}
  void play(const QUrl& source) override {
    m_played.append(source);
    m_state = State::playing;
  }
  void pause() override { m_state = State::paused; }
  void seek(Millis) override {}
  void setVolume(double) override {}
  State state() const override { return m_state; }
  Millis position() const override { return Millis(0); }
  Millis duration() const override { return Millis(0); }

private:
  QList<QUrl>& m_played;
  State m_state = State::stopped;
};

class RelayVoiceClip : public RelayWorld {
protected:
  void SetUp() override {
    RelayWorld::SetUp();
    // The players made here all write into the fixture's list. The factory holds this, so
    // TearDown() has to clear it before the fixture goes.
    MediaPlayer::setFactory([this] { return std::make_unique<RecordingPlayer>(played); });
  }
  void TearDown() override {
    MediaPlayer::setFactory({});
    RelayWorld::TearDown();
  }
  static void press(RelayVoicePlayButton& button) {
    // The button is rebuilt at each change; the one it let go of goes first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* inner = button.findChild<QWidget*>("relay-play-button");
    ASSERT_TRUE(inner);
    QTest::mouseClick(inner, Qt::LeftButton, {}, inner->rect().center());
  }

  QList<QUrl> played;
};

}  // namespace

TEST_F(RelayVoiceClip, PlaysOnlyWhatThePeerCheckFetchedAndFromAPrivateFile) {
  PeerAddresses::Rig rig(backend);
  const QByteArray clip = "OggS clip of a relayed voice";
  int n = 0;
  // Each case gets its own path, reply and button, and the list is emptied, so the counts below
  // belong to one case alone.
  for (const PeerAddresses::Case& c : PeerAddresses::cases(rig.lan.port())) {
    SCOPED_TRACE(c.name);
    const QString at = QStringLiteral("/voice/%1.ogg").arg(++n);
    rig.arrange(c, backend, at, FakeReply::raw(200, clip, "audio/ogg"));
    played.clear();
    RelayVoicePlayButton button(rig.link(at));
    button.resize(40, 40);
    button.show();
    // True in the refused cases too: the address looks right by its form, and the refusal can come
    // only when the clip is fetched.
    ASSERT_TRUE(button.playable());
    ASSERT_NO_FATAL_FAILURE(press(button));
    ASSERT_TRUE(driveUntil(clock, [&] { return !button.fetching(); }));
    EXPECT_EQ(button.playing(), c.reached);
    EXPECT_EQ(rig.lookups(), 1) << "the name was looked up again";
    EXPECT_TRUE(rig.lan.requests().isEmpty()) << "the user's network was reached";
    // A refused clip must never get to the player, not even as an address.
    if (!c.reached) {
      EXPECT_TRUE(played.isEmpty());
      continue;
    }
    ASSERT_EQ(played.size(), 1);
    ASSERT_TRUE(played[0].isLocalFile()) << played[0].toString().toStdString();
    QFile file(played[0].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), clip);
    // Masks out the read bits for the group and for others and expects none of them, so only the
    // owner can read the clip.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // The folder is held to the same rule: without the execute bit a directory cannot be entered,
    // so other accounts cannot reach the file through it.
    EXPECT_EQ(QFileInfo(QFileInfo(file).absolutePath()).permissions() & (QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());

    // Played again, the clip is not fetched again.
    press(button);
    // The first press pauses, which the player does not note, and the second plays again. That
    // makes two entries with the same file and still one request.
    press(button);
    ASSERT_TRUE(driveUntil(clock, [&] { return button.playing(); }));
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(played[1], played[0]);
    EXPECT_EQ(backend.requestsTo(at).size(), 1);
  }
}
