/*
 * Runs a separate fake service for text and voice turns. A text turn is stored as a job and
 * answered with its id; the result route counts the polls, builds the reply from the stored
 * message on the third one and then drops the job. The job table and the id counter are shared by
 * the handlers and live as long as they do. A voice turn is answered at once with a fixed text and
 * a generated clip.
 */
#include "demo_support.h"

#include <QHash>
#include <QJsonArray>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

struct SupportJob {
  QString message;
  QString conversation;
  int polls = 0;
};

// Half a second of a soft 440 Hz tone, 16 kHz mono.
QByteArray demoSupportClip() {
  // 8000 samples at 16000 per second make half a second, at two bytes each.
  const int samples = 8000;
  QByteArray pcm(samples * 2, '\0');
  for (int i = 0; i < samples; ++i) {
    // The peak of 3000 out of 32767 keeps the tone quiet.
    const auto v = static_cast<qint16>(3000 * std::sin(2 * M_PI * 440 * i / 16000.0));
    qToLittleEndian<qint16>(v, pcm.data() + 2 * i);
  }
  QByteArray head(44, '\0');
  char* h = head.data();
  memcpy(h, "RIFF", 4);
  // Counts everything after the first 8 bytes: 36 of header and 16000 of samples, 16036 in all.
  qToLittleEndian<quint32>(36 + pcm.size(), h + 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  qToLittleEndian<quint32>(16, h + 16);
  qToLittleEndian<quint16>(1, h + 20);
  qToLittleEndian<quint16>(1, h + 22);
  qToLittleEndian<quint32>(16000, h + 24);
  // Bytes per second: 16000 samples of 2 bytes.
  qToLittleEndian<quint32>(32000, h + 28);
  qToLittleEndian<quint16>(2, h + 32);
  qToLittleEndian<quint16>(16, h + 34);
  memcpy(h + 36, "data", 4);
  qToLittleEndian<quint32>(pcm.size(), h + 40);
  return head + pcm;
}

// Matches anywhere in the message, ignoring case. A message with both words gets both actions,
// dark first, and the text for light, as the later mode overwrites it.
QJsonObject demoSupportReply(const SupportJob& job) {
  const QString lower = job.message.toLower();
  QJsonArray actions;
  QString text = QStringLiteral("Thanks — I'm looking into that. Could you tell me the device's name?");
  for (const char* mode : {"dark", "light"}) {
    if (lower.contains(QLatin1String(mode))) {
      actions.append(QJsonObject{{"action", "set_theme_mode"}, {"args", QJsonObject{{"mode", mode}}}});
      text = QStringLiteral("Done — I switched the app to %1 mode.").arg(QLatin1String(mode));
    }
  }
  return QJsonObject{{"conversation_id", job.conversation}, {"text", text}, {"client_actions", actions}};
}

}  // namespace

std::unique_ptr<FakeBackend> addDemoSupportAi(QJsonObject& settings) {
  auto service = std::make_unique<FakeBackend>();
  settings.insert("supportAiBaseUrl", service->baseUrl().toString());
  auto jobs = std::make_shared<QHash<QString, SupportJob>>();
  auto next = std::make_shared<int>(0);
  service->on("POST", "/conversation/turn-async", [jobs, next](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    const QString id = QStringLiteral("demo-job-%1").arg(++*next);
    SupportJob job;
    job.message = body.value("message").toString();
    // The default applies when the client sends no conversation id or one that isn't a string.
    job.conversation = body.value("conversation_id").toString(QStringLiteral("demo-conversation"));
    jobs->insert(id, job);
    return FakeReply::json(QJsonObject{{"job_id", id}});
  });
  service->on("GET", "/conversation/result/*", [jobs](const RecordedRequest& r) {
    const QString id = r.path.section(QLatin1Char('/'), -1);
    auto it = jobs->find(id);
    if (it == jobs->end()) return FakeReply::json(QJsonObject{{"detail", "Unknown job"}}, 404);
    // Polls one and two report running, and the third falls through to the answer.
    if (++it->polls <= 2) return FakeReply::json(QJsonObject{{"status", "running"}});
    // Must be built before the erase, which invalidates the iterator. Asking for the job again
    // then gives 404.
    const QJsonObject reply = demoSupportReply(*it);
    jobs->erase(it);
    return FakeReply::json(QJsonObject{{"status", "done"}, {"reply", reply}});
  });
  // Generated and encoded once, then reused by each voice turn.
  const QByteArray clip = demoSupportClip().toBase64();
  service->on("POST", "/voice/turn", [clip](const RecordedRequest&) {
    return FakeReply::json(QJsonObject{{"conversation_id", "demo-voice"},
                                       {"transcript", "My plug won't connect."},
                                       {"reply_text", "Let's re-pair it: hold its button for five seconds."},
                                       {"detected_language", "en"},
                                       {"gate_action", "answer"},
                                       {"audio_base64", QString::fromLatin1(clip)}});
  });
  return service;
}
