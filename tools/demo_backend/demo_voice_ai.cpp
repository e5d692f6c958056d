/*
 * Plays a short script of questions and spoken replies: each voice turn answers with the next
 * reply as a WAV, each recognition request with the next question as text. The replies are spoken
 * while the demo is set up, by espeak-ng or as a chime when that fails, and then served from
 * memory. The two routes share the script but count their own place in it.
 */
#include "demo_voice_ai.h"

#include "demo_made_cache.h"

#include "core/runtime/child_process.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

struct VoiceTurnDemo {
  QString heard;
  QString reply;
  QByteArray wav;
};

// 16-bit mono PCM in a WAV container.
QByteArray wavOf(const QByteArray& pcm, int rate) {
  QByteArray out;
  // WAV numbers are little-endian whatever the machine's own byte order.
  const auto u32 = [&out](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
  };
  const auto u16 = [&out](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
  };
  out.append("RIFF");
  // This size counts what follows it: the 36 remaining header bytes and the samples. The whole
  // header is 44 bytes.
  u32(quint32(36 + pcm.size()));
  out.append("WAVEfmt ");
  u32(16);
  // Format 1 is plain PCM; the next field is the single channel.
  u16(1);
  u16(1);
  u32(quint32(rate));
  // Bytes per second: one channel of two-byte samples, so 16000 Hz gives 32000.
  u32(quint32(rate * 2));
  u16(2);
  u16(16);
  out.append("data");
  u32(quint32(pcm.size()));
  out.append(pcm);
  return out;
}

// A soft two-note chime, for machines without espeak-ng.
QByteArray chime() {
  const int rate = 16000;
  QByteArray pcm;
  for (int i = 0; i < rate; ++i) {
    const double t = double(i) / rate;
    const double f = t < 0.5 ? 660.0 : 880.0;
    // Each half-second note swells and fades along half a sine: 0 at its start, 1 at 0.25 s, 0
    // again at 0.5 s. The pitch changes while the sound is silent, so it does not click.
    const double fade = std::sin(std::numbers::pi * std::fmod(t, 0.5) / 0.5);
    const auto sample = qint16(6000 * fade * std::sin(2 * std::numbers::pi * f * t));
    char b[2];
    qToLittleEndian(sample, b);
    pcm.append(b, 2);
  }
  return wavOf(pcm, rate);
}

}  // namespace

// Each way this can fail, from a missing program to an unreadable file, ends in the chime, so
// callers get a playable WAV.
QByteArray demoSpokenWav(const QString& text) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
  // The folder is deleted on return, so the file has to be read into memory before that.
  QTemporaryDir dir;
  if (program.isEmpty() || !dir.isValid()) return chime();
  const QString path = dir.filePath(QStringLiteral("reply.wav"));
  const QByteArray recipe = "spoken en-gb\n" + DemoMadeCache::programStamp(program) + text.toUtf8();
  const bool said = DemoMadeCache::filled(recipe, dir.path(), {QStringLiteral("reply.wav")}, [&] {
    return ChildProcess::run({program, QStringLiteral("-v"), QStringLiteral("en-gb"), QStringLiteral("-w"), path, text},
                             Millis(20000))
        .succeeded();
  });
  if (!said) return chime();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return chime();
  const QByteArray wav = file.readAll();
  // A file of 44 bytes or less is at most a bare header without samples.
  return wav.size() > 44 ? wav : chime();
}


void addDemoVoiceAi(FakeBackend& backend) {
  auto turns = std::make_shared<QList<VoiceTurnDemo>>();
  const QList<QPair<QString, QString>> script = {
      {QStringLiteral("Is the front door locked?"), QStringLiteral("Yes, the front door is locked and the porch light is off.")},
      {QStringLiteral("How warm is the living room?"), QStringLiteral("The living room is at twenty two degrees.")},
      {QStringLiteral("Turn on the kitchen light"), QStringLiteral("Done. The kitchen light is on.")},
  };
  // Speaking can take up to 20 seconds a line, so it is done here and not while a request waits.
  for (const auto& [heard, reply] : script) turns->append({heard, reply, demoSpokenWav(reply)});
  auto next = std::make_shared<int>(0);
  backend.on("POST", "/Speech/voiceTurn", [turns, next](const RecordedRequest& request) {
    // A window with nothing in it: nothing was heard.
    if (request.body.size() < 4096) return FakeReply::raw(204);
    // The script repeats: with three turns, the fourth request gets 3 % 3 = 0, the first again.
    // Near-empty windows return earlier and use up no turn.
    const VoiceTurnDemo& turn = turns->at((*next)++ % turns->size());
    // The texts are percent-encoded because header values cannot carry arbitrary Unicode.
    return FakeReply::raw(200, turn.wav, "audio/wav")
        .withHeader("x-transcript", QUrl::toPercentEncoding(turn.heard))
        .withHeader("x-reply", QUrl::toPercentEncoding(turn.reply));
  });
  // Cloud speech recognition: each recording that holds sound is heard as
  // the next line of the script; a near-empty one as silence.
  auto nextHeard = std::make_shared<int>(0);
  backend.on("POST", "/Speech/azure/stt", [script, nextHeard](const RecordedRequest& request) {
    // Checked before the size, so a short body of another type gets 415 and not silence.
    if (request.header("Content-Type") != "audio/wav") return FakeReply::json(QJsonObject{{"message", "audio/wav only"}}, 415);
    if (request.body.size() < 4096) return FakeReply::json(QJsonObject{{"data", QJsonObject{{"text", ""}}}});
    const QString heard = script.at((*nextHeard)++ % script.size()).first;
    return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"text", heard}}}});
  });
}
