/*
 * Runs one voice command from button press to spoken reply. toggleListen() silences the voice,
 * readies the recogniser and listens; the final text goes through onFinal() to handle(), whose
 * result say() stores, announces with changed() and passes to speak(). The flags for listening,
 * working and closed decide which steps may proceed. Since the controller can be closed or deleted
 * during a co_await, the steps that touch members afterwards check a QPointer first and m_closed
 * second.
 */
#include "features/edge_ai/voice_iot/voice_iot_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/tts_voice_standard.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "l10n/keys/voice.h"

#include <QDebug>
#include <QPointer>

VoiceIotParts VoiceIotParts::defaults() {
  VoiceIotParts parts;
  parts.stt = [] { return std::make_unique<VoiceSttService>(); };
  parts.voice = [] { return createSystemSpeechHandle(); };
  return parts;
}

VoiceIotController::VoiceIotController(VoiceIotParts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)) {
  // A part left empty falls back to the same service that defaults() would create.
  m_stt = m_parts.stt ? m_parts.stt() : std::make_unique<VoiceSttService>();
  // Shared, because the coroutines that use the voice keep their own copy of the pointer and may
  // finish after this object is gone.
  m_voice = std::shared_ptr<SystemSpeechHandle>(m_parts.voice ? m_parts.voice() : createSystemSpeechHandle());
}

VoiceIotController::~VoiceIotController() { close(); }

void VoiceIotController::open() {
  // Loaded now, so the first command usually finds the list ready.
  fireAndForget(IotCommandService::instance().loadDevices(false), QStringLiteral("voice_iot.preload"));
  fireAndForget(prepareVoice(), QStringLiteral("voice_iot.initTts"));
}

QCoro::Task<> VoiceIotController::prepareVoice() {
  const std::shared_ptr<SystemSpeechHandle> voice = m_voice;
  try {
    // Speaking answers once the sentence has been heard to its end, so a
    // voice that did not speak says so.
    co_await voice->awaitSpeakCompletion(true);
  } catch (...) {
    // A failure here is reported and initTts() still runs.
    AppErrors::reportCaught(QStringLiteral("voice_iot.awaitCompletion"));
  }
  co_await TtsVoiceStandard::initTts(*voice);
}

QCoro::Task<> VoiceIotController::stopSpeaking() {
  const std::shared_ptr<SystemSpeechHandle> voice = m_voice;
  try {
    co_await voice->stop();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("voice_iot.stopSpeaking"));
  }
}

QCoro::Task<> VoiceIotController::toggleListen() {
  if (m_working || m_closed) co_return;
  if (m_listening) {
    m_stt->stop();
    m_listening = false;
    emit changed();
    co_return;
  }
  const QPointer<VoiceIotController> self(this);
  co_await stopSpeaking();
  // The order matters: self tells whether this object still exists, and only then may m_closed be
  // read.
  if (!self || m_closed) co_return;
  QString failure;
  const VoiceSttService::ErrorListener onError = [&failure](const QString& error) { failure = error; };
  const bool ready = co_await m_stt->ensureReady(onError);
  if (!self || m_closed) co_return;
  if (!ready) {
    if (!failure.isEmpty()) co_await say(failure);
    co_return;
  }
  // Set before listen() is awaited: the partial listener drops texts while this is false.
  m_listening = true;
  m_heard.clear();
  emit changed();
  QString listenFailure;
  const VoiceSttService::TextListener onFinalText = [self](const QString& text) {
    if (self) self->onFinal(text);
  };
  const VoiceSttService::TextListener onPartialText = [self](const QString& text) {
    // After a stop m_listening is false, so late partial texts no longer change what is shown; a
    // late final text is still taken by onFinal().
    if (!self || self->m_closed || !self->m_listening) return;
    self->m_heard = text;
    emit self->changed();
  };
  try {
    co_await m_stt->listen(onFinalText, onPartialText);
  } catch (const std::exception& e) {
    // Shown and spoken as the answer below, in the user's words; what the
    // recogniser said is the log's.
    qWarning().noquote() << "[VoiceIotController] listening failed:" << e.what();
    listenFailure = AppLocalizations::of(nullptr).text(tx::voiceSttListenFailed);
  }
  if (listenFailure.isEmpty() || !self || m_closed) co_return;
  m_listening = false;
  emit changed();
  co_await say(listenFailure);
}

void VoiceIotController::onFinal(const QString& text) {
  if (m_closed) return;
  m_listening = false;
  m_heard = text;
  emit changed();
  fireAndForget(handle(text), QStringLiteral("voice_iot.handle"));
}

QCoro::Task<> VoiceIotController::handle(QString sentence) {
  if (sentence.trimmed().isEmpty() || m_closed) co_return;
  const QPointer<VoiceIotController> self(this);
  m_working = true;
  emit changed();
  const IotCommandResult result = co_await IotCommandService::instance().handleUtterance(sentence);
  // Closed meanwhile: the command was carried out, nothing more is said.
  if (!self || m_closed) co_return;
  m_working = false;
  emit changed();
  co_await say(result.spoken);
}

QCoro::Task<> VoiceIotController::say(QString text) {
  if (m_closed) co_return;
  m_answer = text;
  emit changed();
  co_await speak(text);
}

QCoro::Task<> VoiceIotController::speak(QString text) {
  const QPointer<VoiceIotController> self(this);
  const std::shared_ptr<SystemSpeechHandle> voice = m_voice;
  bool spoken = false;
  try {
    co_await voice->stop();
    if (!self || m_closed) co_return;
    const std::optional<QString> locale = m_stt->preferredLocale();
    const QString words = co_await TtsVoiceStandard::conversational(text, locale);
    if (!self || m_closed) co_return;
    const std::optional<int> result = co_await voice->speak(words);
    // No result counts as spoken, as does 1; another number, or an exception above, leaves spoken
    // false and the answer gets the muted prefix.
    spoken = !result || *result == 1;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("voice_iot.speak"));
  }
  if (spoken || !self || m_closed) co_return;
  // Only the answer it was for: a newer answer keeps its own text.
  if (m_answer != text) co_return;
  m_answer = QString::fromUtf8(mutedPrefix) + text;
  emit changed();
}

void VoiceIotController::close() {
  if (m_closed) return;
  // Set first, so a final text delivered while the recogniser is being disposed is dropped by
  // onFinal().
  m_closed = true;
  m_listening = false;
  m_working = false;
  m_stt->dispose();
  // The task copies the voice pointer before its first wait, so this also works when called from
  // the destructor.
  fireAndForget(stopSpeaking(), QStringLiteral("voice_iot.close"));
}
