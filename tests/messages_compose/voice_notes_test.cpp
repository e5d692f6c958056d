// Recorded notes into the open thread: a voice note over the hub and its
// retry by hand when the hub was down, distinct ids within a millisecond,
// the recorded file gone on every path, and a round video note as a video
// attachment.

#include "messages_compose/compose_world.h"

#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "features/messages/presentation/controller/dm_voice_sender.h"

#include <QDataStream>
#include <QFile>
#include <QJsonDocument>

#include <cmath>

namespace {

class VoiceNotesTest : public ComposeWorld {
protected:
  void SetUp() override {
    ComposeWorld::SetUp();
    chatHub.onInvoke("SendVoice", HubAnswer::ok());
    chatHub.onInvoke("SendAttachment", HubAnswer::ok());
    backend.on("POST", "/DirectMessage/attachment", FakeReply::json(QJsonObject{{"url", "https://files.test/v"}}));
    attachments = std::make_unique<DmAttachmentSender>("me");
    voice = std::make_unique<DmVoiceSender>("me", *attachments);
    voice->setShowMessage([this](const QString& text) { snacks << text; });
    attachments->setPorts({[this](const QString& text) { snacks << text; }, {}});
  }
  void TearDown() override {
    voice.reset();
    attachments.reset();
    ComposeWorld::TearDown();
  }
  void openAll() {
    openPeer();
    attachments->openConversation("peer", &rows);
    voice->openConversation("peer", &rows);
  }
  QString take(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  std::unique_ptr<DmAttachmentSender> attachments;
  std::unique_ptr<DmVoiceSender> voice;
};

}  // namespace

TEST_F(VoiceNotesTest, ANoteSentWithoutAHubFailsAndItsRetryKeepsItsIdAndAudio) {
  openAll();
  chatHub.setHandshakeError("down");
  chatHub.dropAll();
  ASSERT_TRUE(waitFor([] { return !DMSSignalRService::instance().connected(); }));
  const QString path = take("voice_1.m4a", "tone");
  taskResult(voice->sendVoiceNote(path, QVariantMap{{"id", "m4"}, {"from", "peer"}, {"body", "q"}, {"type", "text"}}),
             Millis(15000));
  EXPECT_FALSE(QFile::exists(path)) << "the take leaves the temporary folder";
  ASSERT_EQ(rows.list.size(), 1);
  const QVariantMap row = rows.at(0);
  const QString id = value(row, "localId");
  EXPECT_TRUE(id.startsWith("voice-"));
  EXPECT_EQ(value(row, "id"), id);
  EXPECT_EQ(value(row, "sendStatus"), "failed");
  EXPECT_EQ(snacks, QStringList{"No connection — voice messages aren't queued offline. Tap retry when back online."});
  EXPECT_TRUE(calls("SendVoice").isEmpty());

  chatHub.setHandshakeError({});
  voice->retry(row);
  ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "sendStatus") == "sent"; }, 15000));
  ASSERT_EQ(calls("SendVoice").size(), 1);
  EXPECT_EQ(calls("SendVoice").first().arguments,
            (QJsonArray{"peer", QString::fromLatin1(QByteArray("tone").toBase64()), ""}))
      << "the retry goes without the reply";
  EXPECT_EQ(value(rows.at(0), "localId"), id);

  // The hub's voice echo confirms it.
  chatHub.sendEvent("DirectVoiceSent", QJsonArray{QJsonObject{{"id", "v9"}, {"from", "me"}, {"to", "peer"}}});
  ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "id") == "v9"; }));
}

TEST_F(VoiceNotesTest, AFiveMinuteNoteGoesWholeInOneInvocation) {
  openAll();
  // Five minutes of a 440 Hz tone, 16 kHz mono, as the recorder writes it.
  const int rate = 16000, seconds = 300;
  QByteArray wav;
  QDataStream out(&wav, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  const quint32 data = quint32(rate * seconds * 2);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + data);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << data;
  for (int i = 0; i < rate * seconds; ++i) out << qint16(std::lround(8000 * std::sin(2 * M_PI * 440 * i / rate)));
  const QString path = take("voice_long.wav", wav);
  taskResult(voice->sendVoiceNote(path, QVariant()), Millis(60000));
  ASSERT_TRUE(waitFor([&] { return !rows.list.isEmpty() && value(rows.at(0), "sendStatus") == "sent"; }, 60000));
  ASSERT_EQ(calls("SendVoice").size(), 1);
  EXPECT_EQ(QByteArray::fromBase64(calls("SendVoice").first().arguments[1].toString().toLatin1()), wav)
      << "every byte of the five minutes in the one call";
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(VoiceNotesTest, TwoNotesInOneMillisecondHaveIdsOfTheirOwn) {
  EXPECT_NE(voice->nextLocalId(), voice->nextLocalId());
}

TEST_F(VoiceNotesTest, ARoundVideoNoteGoesAsAVideoAttachment) {
  openAll();
  const QString path = take("round.mp4", QByteArray(2048, 'v'));
  taskResult(voice->sendVideoNote(path), Millis(15000));
  ASSERT_EQ(calls("SendAttachment").size(), 1);
  const QJsonObject sent = QJsonDocument::fromJson(calls("SendAttachment").first().arguments[1].toString().toUtf8()).object();
  EXPECT_EQ(sent.value("mimeType").toString(), "video/mp4");
  EXPECT_EQ(sent.value("type").toString(), "videoNote");
  EXPECT_TRUE(sent.value("fileName").toString().startsWith("video-note-"));
  EXPECT_TRUE(sent.value("fileName").toString().endsWith(".mp4"));
  EXPECT_EQ(value(rows.at(0), "sendStatus"), "sent");
  EXPECT_FALSE(QFile::exists(path)) << "no take is left once it went";
}
