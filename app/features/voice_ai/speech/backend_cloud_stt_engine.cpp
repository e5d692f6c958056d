/*
 * Records one take at a time into a private WAV file, posts it to the backend and hands the
 * transcript to the listener. listen() creates the file and starts the recorder; from there
 * finish() leads to transcribe(), which uploads, and stop() leads to dropRecording(), which only
 * deletes. m_recording and m_transcribing keep a second take from starting meanwhile. The tasks
 * may outlive the engine, so they hold the recorder and the shared State themselves and look at
 * State::alive before they touch members after a wait. The sign-in answer is kept per process and
 * tied to the account session's number.
 */
#include "features/voice_ai/speech/backend_cloud_stt_engine.h"

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/design_system/halvix_texts.h"
#include "core/runtime/async.h"
#include "core/services/voice/take_folder.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/voice_ai/voice_ai_process_state.h"
#include "l10n/keys/cloud.h"
#include "l10n/keys/whisper.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <stdexcept>
#include <utility>

// Shared by the engine and its running tasks. A task that resumes after the engine is gone can
// still read alive here, where a member would no longer exist.
struct BackendCloudSttEngine::State {
  std::optional<QString> wav;
  SttResultListener listener;
  bool alive = true;
};

// Whether the account of one session is signed in: it holds for that session
// alone, so the next account is not taken as signed in before it is read.
struct CloudSttSignIn {
  quint64 session = 0;
  bool signedIn = false;
};

namespace {

CloudSttSignIn& cloudSttSignIn() { return VoiceAiProcessState::instance().cloudSttSignedIn.get(); }

const QString& cloudTakePrefix() {
  static const QString prefix = QStringLiteral("cloud_stt_");
  return prefix;
}

TakeFolder cloudTakes() { return TakeFolder(VoiceRecorderService::clipFolder(), {cloudTakePrefix()}); }

QCoro::Task<HttpAnswer> postCloudWav(QByteArray wav, QString token) {
  QUrl url(AppEnv::apiBaseUrl());
  // Keeps the path of the base address and appends the endpoint: a base path of "/api/" becomes
  // "/api/Speech/azure/stt". Trailing slashes go first, as kPath brings its own.
  QString base = url.path();
  while (base.endsWith(u'/')) base.chop(1);
  url.setPath(base + QString::fromLatin1(BackendCloudSttEngine::kPath));
  url.setQuery(QString());
  url.setFragment(QString());
  HttpOutgoing outgoing;
  outgoing.url = url;
  outgoing.method = "POST";
  outgoing.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "audio/wav"}};
  outgoing.body = wav;
  outgoing.timeout = BackendCloudSttEngine::kRequestLimit;
  const std::unique_ptr<PinnedHttpClient> client = CertPinning::createPinnedClient();
  HttpAnswer answer = co_await client->send(std::move(outgoing));
  client->close();
  co_return answer;
}

std::optional<QString> cloudTextField(const QJsonObject& object) {
  for (const char* key : {"text", "Text"}) {
    // Only a string counts, so a null or a number under "text" lets "Text" be tried. An empty
    // string is an answer too.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString()) return value.toString();
  }
  return std::nullopt;
}

}  // namespace

BackendCloudSttEngine::BackendCloudSttEngine(RecorderFactory makeRecorder)
    : m_makeRecorder(makeRecorder ? std::move(makeRecorder) : RecorderFactory([] { return createGstreamerRecorder(); })),
      m_state(std::make_shared<State>()) {}

BackendCloudSttEngine::~BackendCloudSttEngine() {
  // The task that stop() starts runs at once up to its first wait, so it has taken the recorder
  // and the file before the members are destroyed.
  stop();
  m_state->alive = false;
}

QCoro::Task<bool> BackendCloudSttEngine::refreshSignedIn() {
  bool signedIn = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    // A missing token and an empty one both mean signed out.
    signedIn = !session.token.value_or(QString()).isEmpty();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[BackendCloudSttEngine] reading the session failed:" << e.what();
  }
  cloudSttSignIn() = CloudSttSignIn{AccountSession::current().number(), signedIn};
  co_return signedIn;
}

bool BackendCloudSttEngine::signedIn() {
  const CloudSttSignIn& known = cloudSttSignIn();
  // An answer stored for an earlier account session counts as signed out until refreshSignedIn()
  // has run for the current one.
  return known.signedIn && known.session == AccountSession::current().number();
}

QString BackendCloudSttEngine::parseTranscript(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error == QJsonParseError::NoError && doc.isObject()) {
    const QJsonObject root = doc.object();
    const QJsonValue data = root.value(QStringLiteral("data"));
    std::optional<QString> text;
    // The nested object goes first: {"data":{"text":null},"text":" hi "} finds no string inside
    // data, falls back to the root and gives "hi".
    if (data.isObject()) text = cloudTextField(data.toObject());
    if (!text) text = cloudTextField(root);
    if (text) return text->trimmed();
  }
  throw std::runtime_error(HalvixTexts::current().text(tx::cloudSttUnexpectedAnswer).toStdString());
}

QCoro::Task<QString> BackendCloudSttEngine::transcribeWavBytes(QByteArray wav) {
  QString token = co_await ApiClient::freshAccessToken();
  if (token.isEmpty()) throw std::runtime_error(HalvixTexts::current().text(tx::cloudSttSignIn).toStdString());
  // The bytes are copied, not moved, because the retry below sends them again.
  HttpAnswer answer = co_await postCloudWav(wav, token);
  if (answer.status == 401) {
    // One refresh, and one more try only with the token it stored.
    const RefreshOutcome outcome = co_await ApiClient::tryRefreshToken();
    // With the token emptied, a refresh that did not succeed skips the second post. The first 401
    // then stays in answer and ends in the retry message below.
    token.clear();
    if (outcome == RefreshOutcome::refreshed) token = co_await ApiClient::freshAccessToken();
    if (!token.isEmpty()) answer = co_await postCloudWav(wav, token);
  }
  if (answer.status == 401) throw std::runtime_error(HalvixTexts::current().text(tx::cloudSttRetry).toStdString());
  if (answer.status != 200)
    throw std::runtime_error(HalvixTexts::current().text(tx::cloudSttHttpStatus, answer.status).toStdString());
  co_return parseTranscript(answer.body);
}

QCoro::Task<SttReadiness> BackendCloudSttEngine::prepare(QString) {
  if (m_ready) co_return SttReadiness{true, QString()};
  const auto state = m_state;
  try {
    const bool signedIn = co_await refreshSignedIn();
    if (!state->alive) co_return SttReadiness{};
    if (!signedIn) co_return SttReadiness{false, HalvixTexts::current().text(tx::cloudSttSignIn)};
    // Made once and kept for later takes. A factory that gives nothing is turned into a readiness
    // error by the catch below.
    if (!m_recorder) m_recorder = std::shared_ptr<AudioRecorder>(m_makeRecorder());
    if (!m_recorder) throw std::runtime_error("no recorder");
    // The local pointer keeps the recorder alive during the wait, even if the engine is destroyed.
    const std::shared_ptr<AudioRecorder> recorder = m_recorder;
    const bool allowed = co_await recorder->hasPermission();
    if (!state->alive) co_return SttReadiness{};
    if (!allowed) co_return SttReadiness{false, HalvixTexts::current().text(tx::whisperCliMicrophoneDenied)};
  } catch (const std::exception& e) {
    if (!state->alive) co_return SttReadiness{};
    qDebug().noquote() << "[BackendCloudSttEngine] ensureReady:" << e.what();
    co_return SttReadiness{false, HalvixTexts::current().text(tx::cloudSttCouldNotInitialise, QString::fromUtf8(e.what()))};
  }
  // Set only after both the sign-in and the microphone check passed, so a refusal is checked
  // afresh by the next prepare().
  m_ready = true;
  co_return SttReadiness{true, QString()};
}

QCoro::Task<> BackendCloudSttEngine::listen(QString localeId, QStringList, SttResultListener listener) {
  if (m_recording || m_transcribing) throw std::runtime_error("cloud speech is busy with the last recording");
  const auto state = m_state;
  if (!m_ready) {
    const SttReadiness readiness = co_await prepare(localeId);
    if (!state->alive) co_return;
    if (!readiness.ready) throw std::runtime_error(readiness.error.toStdString());
  }
  // Asked again because prepare() may have waited, and another listen() may have started a take in
  // that time.
  if (m_recording || m_transcribing) throw std::runtime_error("cloud speech is busy with the last recording");
  const TakeFolder folder = cloudTakes();
  const std::optional<QString> wav = folder.createTake(cloudTakePrefix(), QStringLiteral(".wav"));
  if (!wav) throw std::runtime_error(HalvixTexts::current().text(tx::whisperCliRecordingFailed, folder.path()).toStdString());
  // File, listener and flag are set before the recorder starts, so that a stop() during the start
  // finds a take to drop.
  state->wav = wav;
  state->listener = std::move(listener);
  m_recording = true;
  const std::shared_ptr<AudioRecorder> recorder = m_recorder;
  try {
    const VoiceRecordingSettings settings;
    co_await recorder->start(*wav, settings);
  } catch (const std::exception& e) {
    // The engine's destructor has already handed the file to dropRecording(), so only the error is
    // passed on and no member is touched.
    if (!state->alive) throw;
    qDebug().noquote() << "[BackendCloudSttEngine] listen start failed:" << e.what();
    m_recording = false;
    state->listener = {};
    m_lastError = HalvixTexts::current().text(tx::whisperCliRecordingFailed, QString::fromUtf8(e.what()));
    // The exchange gives the file to whoever comes first: if stop() took it during the start,
    // nothing is left here to delete.
    if (const std::optional<QString> left = std::exchange(state->wav, std::nullopt)) QFile::remove(*left);
    throw std::runtime_error(m_lastError.toStdString());
  }
}

void BackendCloudSttEngine::stop() {
  if (!m_recording) return;
  m_recording = false;
  // The listener is released now and not in the task, so it cannot be called for this take.
  m_state->listener = {};
  fireAndForget(dropRecording(), QStringLiteral("cloudStt.cancel"));
}

QCoro::Task<> BackendCloudSttEngine::dropRecording() {
  // The recorder and the take are the task's own: the engine may go first.
  const std::shared_ptr<AudioRecorder> recorder = m_recorder;
  const std::optional<QString> wav = std::exchange(m_state->wav, std::nullopt);
  try {
    if (recorder) (void)co_await recorder->stop();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[BackendCloudSttEngine] cancel recorder.stop failed:" << e.what();
  }
  // Deleted only after the recorder was told to stop, also when that failed.
  if (wav) QFile::remove(*wav);
}

void BackendCloudSttEngine::finish() {
  if (!m_recording || m_transcribing) return;
  fireAndForget(transcribe(), QStringLiteral("cloudStt.transcribe"));
}

QCoro::Task<> BackendCloudSttEngine::transcribe() {
  const auto state = m_state;
  const std::shared_ptr<AudioRecorder> recorder = m_recorder;
  // Both flags change before the first wait, so a second finish() or a listen() during the upload
  // is turned away.
  m_recording = false;
  m_transcribing = true;
  try {
    (void)co_await recorder->stop();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[BackendCloudSttEngine] stop recorder.stop failed:" << e.what();
  }
  // The take this engine made is what is sent, whatever path the recorder
  // names: nothing outside the private folder is read.
  const std::optional<QString> wav = std::exchange(state->wav, std::nullopt);
  const QString path = wav.value_or(QString());
  QByteArray bytes;
  {
    // The inner block closes the file before it is removed.
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  }
  // Removed before the upload, so no recording stays on disk whether the request succeeds or
  // fails.
  if (!path.isEmpty()) QFile::remove(path);
  std::optional<QString> transcript;
  QString failure;
  try {
    transcript = co_await transcribeWavBytes(bytes);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!state->alive) co_return;
  m_transcribing = false;
  // The listener is taken out and m_transcribing is cleared before the call below, so the listener
  // may start the next listen() from inside it.
  const SttResultListener listener = std::exchange(state->listener, {});
  if (!transcript) {
    qDebug().noquote() << "[BackendCloudSttEngine] transcribe failed:" << failure;
    m_lastError = HalvixTexts::current().text(tx::cloudSttTranscriptionFailed, failure);
    reportError(m_lastError);
    co_return;
  }
  m_lastError.clear();
  if (listener) listener(*transcript, true);
}
