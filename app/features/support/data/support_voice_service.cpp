/*
 * Holds the spoken conversation with the support service, one recorded file per turn.
 * startRecording creates the file and starts the recorder; stopAndSend stops it, posts the audio
 * and turns the JSON answer into a transcript, a reply text and, when the answer holds sound, a
 * reply file for play. The conversation id of the last readable answer goes out with the next
 * turn. m_files lists the files made here: play accepts no others and dispose deletes them. The
 * service can go while a method waits, so the methods ask a watch before they touch members again.
 */
#include "features/support/data/support_voice_service.h"

#include "core/config/app_paths.h"
#include "core/observability/redact_sensitive.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/services/voice/take_folder.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/voice_assist/client_actions_consumer.h"
#include "features/support/data/support_ai_service.h"
#include "platform/audio_clip_player.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QVariantMap>

namespace {

// The sweep and the creation of takes both use this description, so they agree on the folder and
// the prefixes. A new kind of file needs its prefix added here.
TakeFolder voiceTakes() {
  return TakeFolder(SupportVoiceService::folder(), {QStringLiteral("call_"), QStringLiteral("reply_")});
}

// 18 random bytes give 24 base64 characters without padding, 31 with the prefix, which is within
// the 70 that MIME allows for a boundary. The URL alphabet keeps out "+", "/" and "=", so the
// header needs no quotes around it. The randomness makes it practically impossible for the audio
// to contain the boundary.
QByteArray voiceBoundary() {
  QByteArray random(18, Qt::Uninitialized);
  for (char& c : random) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return "halvix-" + random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray voiceMultipart(const QByteArray& boundary, const std::optional<QString>& conversationId,
                          const QByteArray& audio) {
  QByteArray body;
  // Left out on the first turn, before the service has named a conversation.
  if (conversationId) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"conversation_id\"\r\n\r\n";
    body += conversationId->toUtf8() + "\r\n";
  }
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"audio\"; filename=\"turn.wav\"\r\n";
  body += "Content-Type: audio/wav\r\n\r\n";
  // The line break before a boundary belongs to the delimiter, so the receiver gets the audio
  // bytes without it.
  body += audio + "\r\n";
  // The two extra dashes at the end mark the last boundary; without them the form is incomplete.
  body += "--" + boundary + "--\r\n";
  return body;
}

// A text key of the answer: missing or null reads as none, any other
// value that is not text fails the answer.
bool voiceText(const QJsonObject& answer, const char* key, std::optional<QString>& out) {
  const QJsonValue v = answer.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return true;
  if (!v.isString()) return false;
  out = v.toString();
  return true;
}

}  // namespace

SupportVoiceService::SupportVoiceService(std::unique_ptr<AudioRecorder> recorder, std::unique_ptr<AudioClipPlayer> player)
    : m_recorder(recorder ? std::move(recorder) : createGstreamerRecorder()),
      m_player(player ? std::move(player) : AudioClipPlayers::create(QStringLiteral("support_voice"))) {
  // dispose deletes the files of its own visit, but a process that ended without it leaves them
  // behind. They are dealt with here, before this service makes any.
  voiceTakes().sweepLeftovers();
}

SupportVoiceService::~SupportVoiceService() { dispose(); }

QString SupportVoiceService::folder() { return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("support_voice")); }

// Used for the log only; stopAndSend builds its own URL. Without a usable base just the path is
// left, so the entry can still be written.
QString SupportVoiceService::endpoint() {
  const std::optional<QUrl> base = SupportAiService::baseUrl();
  return (base ? base->toString() : QString()) + QStringLiteral("/voice/turn");
}

void SupportVoiceService::dispose() {
  // The destructor calls this as well, so a second call must find nothing left to do.
  if (m_disposed) return;
  m_disposed = true;
  if (m_player) {
    try {
      m_player->stop();
      m_player->release();
    } catch (...) {
      // The visit is over; a player that cannot stop has nothing left to play.
    }
  }
  m_player.reset();
  if (m_recorder && m_recording) {
    // A recording in progress is not sent; the recorder goes with the
    // service and the file with the visit.
    m_recording.reset();
  }
  // From here on the other methods see an empty recorder and refuse: hasPermission answers false,
  // startRecording throws and stopAndSend returns none.
  m_recorder.reset();
  // This includes the files named in replies already handed out, so their paths are of no use once
  // the service is disposed.
  for (const QString& file : std::as_const(m_files)) QFile::remove(file);
  m_files.clear();
}

QCoro::Task<bool> SupportVoiceService::hasPermission() {
  if (!m_recorder) co_return false;
  const AliveToken::Watch alive = m_alive.watch();
  const bool allowed = co_await m_recorder->hasPermission();
  // A permission granted after the service has gone counts as a no.
  co_return alive && allowed;
}

QCoro::Task<> SupportVoiceService::startRecording() {
  // One recording at a time: a start while another one runs throws and leaves the running one
  // alone.
  if (!m_recorder || m_recording) throw SupportVoiceException(SupportFailure::unavailable);
  const std::optional<QString> path = voiceTakes().createTake(QStringLiteral("call_"), QStringLiteral(".wav"));
  if (!path) throw SupportVoiceException(SupportFailure::unavailable);
  // Listed before the recorder starts, so the file is deleted on dispose even when the start
  // fails.
  m_files.append(*path);
  VoiceRecordingSettings settings;
  settings.bitRate = 128000;
  const AliveToken::Watch alive = m_alive.watch();
  const QString target = *path;
  co_await m_recorder->start(target, settings);
  if (!alive) co_return;
  // Set only once the recorder has started. Until then, or after a start that threw, stopAndSend
  // finds nothing to send.
  m_recording = target;
}

QCoro::Task<std::optional<SupportVoiceReply>> SupportVoiceService::stopAndSend() {
  // None means that there was nothing to send or nobody left to answer, while a turn that went
  // wrong throws.
  if (!m_recorder || !m_recording) co_return std::nullopt;
  const QString path = *m_recording;
  // Cleared before the first wait, so a second call during the stop returns none instead of
  // sending the same take twice.
  m_recording.reset();
  const AliveToken::Watch alive = m_alive.watch();
  const std::optional<QString> stopped = co_await m_recorder->stop();
  if (!alive || !stopped) co_return std::nullopt;

  QFile file(path);
  const QByteArray audio = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  // A file that cannot be opened and one without content look the same here, and neither causes a
  // request.
  if (audio.isEmpty()) co_return std::nullopt;

  const AuthSession stored = co_await AuthStorage::read();
  if (!alive) co_return std::nullopt;
  const QString token = stored.token.value_or(QString());
  // Without a token nothing goes out: a bare "Bearer " would only be refused.
  if (token.isEmpty()) throw SupportVoiceException(SupportFailure::signIn);
  const std::optional<QUrl> base = SupportAiService::baseUrl();
  if (!base) {
    SupportVoiceException e = co_await logFailure(QStringLiteral("voice/turn refused"), SupportFailure::unavailable,
                                                  std::nullopt, std::nullopt,
                                                  QStringLiteral("the support-AI address is not an https address"));
    throw e;
  }

  const QByteArray boundary = voiceBoundary();
  HttpOutgoing outgoing;
  outgoing.url = *base;
  outgoing.url.setPath(base->path(QUrl::FullyEncoded) + QStringLiteral("/voice/turn"), QUrl::TolerantMode);
  outgoing.method = "POST";
  outgoing.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                      {"Content-Type", "multipart/form-data; boundary=" + boundary}};
  outgoing.body = voiceMultipart(boundary, m_conversationId, audio);
  // The answer can carry a whole sound clip, so one fixed time for everything would cut off slow
  // lines. This limit runs until the headers arrive; after that the body is held to an idle limit
  // and a maximum size.
  outgoing.timeout = headLimit;
  outgoing.deadlineUntilHeaders = true;
  outgoing.bodyInactivityLimit = bodyIdleLimit;
  outgoing.maxBodyBytes = maxAnswerBytes;
  outgoing.followRedirects = false;
  outgoing.withoutCookies = true;

  PinnedHttpClient client;
  HttpAnswer answer;
  std::optional<QString> sendFailure;
  try {
    answer = co_await client.send(std::move(outgoing));
  } catch (const std::exception& e) {
    sendFailure = QString::fromUtf8(e.what());
  }
  // Asked before the failure is looked at: once the service has gone, a transport error is neither
  // logged nor thrown.
  if (!alive) co_return std::nullopt;
  if (sendFailure) {
    SupportVoiceException e = co_await logFailure(QStringLiteral("voice/turn transport error"),
                                                  SupportFailure::network, std::nullopt, std::nullopt, sendFailure);
    throw e;
  }
  const QString body = supportDecodeBody(answer.body, answer.header("content-type"));
  if (answer.status != 200) {
    SupportVoiceException e =
        co_await logFailure(QStringLiteral("voice/turn failed (HTTP ") + QString::number(answer.status) + QLatin1Char(')'),
                            failureFor(answer.status, body), answer.status, body, std::nullopt);
    throw e;
  }

  QJsonParseError parseError{};
  // The body was decoded by its own charset, and the JSON parser takes UTF-8, so the text is
  // encoded again.
  const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &parseError);
  std::optional<QString> conversationId, transcript, replyText, language, gate, audioText;
  bool readable = parseError.error == QJsonParseError::NoError && doc.isObject();
  const QJsonObject object = doc.object();
  // One value of the wrong type spoils the whole answer: {"transcript": 5} is unreadable, while an
  // answer without a transcript is accepted and gives an empty one.
  if (readable)
    readable = voiceText(object, "conversation_id", conversationId) && voiceText(object, "transcript", transcript) &&
               voiceText(object, "reply_text", replyText) && voiceText(object, "detected_language", language) &&
               voiceText(object, "gate_action", gate) && voiceText(object, "audio_base64", audioText);
  QByteArray spoken;
  // Missing or empty audio is a valid reply in text only. Audio that is present has to decode to
  // at least one byte, and a character outside the base64 alphabet fails it instead of being
  // skipped.
  if (readable && audioText && !audioText->isEmpty()) {
    auto decoded = QByteArray::fromBase64Encoding(audioText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    readable = static_cast<bool>(decoded) && !decoded.decoded.isEmpty();
    if (readable) spoken = decoded.decoded;
  }
  if (!readable) {
    SupportVoiceException e = co_await logFailure(QStringLiteral("voice/turn unreadable answer"),
                                                  SupportFailure::unavailable, 200, body, std::nullopt);
    throw e;
  }
  if (!alive) co_return std::nullopt;

  // Stored only after the whole answer was read, so a failed turn leaves the earlier id in place
  // for the next attempt.
  m_conversationId = conversationId;
  SupportVoiceReply reply;
  reply.transcript = transcript.value_or(QString());
  reply.replyText = replyText.value_or(QString());
  reply.recordingPath = path;
  if (!spoken.isEmpty()) {
    const std::optional<QString> replyPath = voiceTakes().createTake(QStringLiteral("reply_"), QStringLiteral(".wav"));
    // From here on nothing fails the turn. If the clip cannot be stored, the reply goes out
    // without an audio path and its text can still be shown.
    if (replyPath) {
      m_files.append(*replyPath);
      QFile out(*replyPath);
      // The path is handed out only when all bytes were written; a partly written file stays in
      // m_files and is deleted on dispose.
      if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(spoken) == spoken.size()) reply.replyAudioPath = *replyPath;
    }
  }
  reply.clientActions = ClientActionsConsumer::extract(object);
  co_return reply;
}

void SupportVoiceService::play(const QString& path) {
  // Only files this service made are played, and after dispose the list is empty.
  if (!m_player || !m_files.contains(path)) return;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    m_player->play(file.readAll());
  } catch (...) {
    // Playback is a courtesy: the line stays readable and can be played again.
  }
}

// Differs from the text service's rules: what is not recognized is unavailable here, not failed,
// and "busy right now" counts as a sign too. A plain 500 is unavailable; a 500 whose body says
// "Experiencing high demand" is busy.
SupportFailure SupportVoiceService::failureFor(int status, const QString& body) {
  if (status == 401 || status == 403) return SupportFailure::signInFailed;
  if (status == 503) return SupportFailure::busy;
  const QString lower = body.toLower();
  for (const char* sign : {"all providers failed", "experiencing high demand", "busy right now", "\"code\": 503",
                           "\"code\": 429"})
    if (lower.contains(QLatin1String(sign))) return SupportFailure::busy;
  return SupportFailure::unavailable;
}

// Returns the exception instead of throwing it, so the caller throws once the entry has been dealt
// with. The detail is the cause when there is one, else the body.
QCoro::Task<SupportVoiceException> SupportVoiceService::logFailure(QString what, SupportFailure failure,
                                                                   std::optional<int> status,
                                                                   std::optional<QString> body,
                                                                   std::optional<QString> cause) {
  SupportVoiceException exception(failure, cause.value_or(body.value_or(QString())));
  try {
    QVariantMap extra;
    extra.insert(QStringLiteral("endpoint"), redactSensitive(endpoint()));
    if (status) extra.insert(QStringLiteral("statusCode"), QString::number(*status));
    if (body) extra.insert(QStringLiteral("responseBody"), redactSensitive(body->left(SupportAiService::bodyLogLimit)));
    // A refused token is an error; any other status, or none after a transport failure, is a
    // warning.
    const QString level = status && (*status == 401 || *status == 403) ? QStringLiteral("error") : QStringLiteral("warn");
    co_await DiagnosticLogService::instance().log(level, QStringLiteral("Support AI voice: ") + what, std::nullopt,
                                                  QLatin1String(logTag), cause, extra);
  } catch (...) {
    // The member's sentence matters more than its record; a log that
    // cannot take the entry must not replace it.
  }
  co_return exception;
}
